/*
 * Wraps the SQLite C API in four cooperating types. SqlValue turns C++ and Json values into
 * bindable parameters. SqliteStatement owns or borrows one prepared statement and turns result
 * columns into Json rows. SqliteDb holds a connection and a cache of prepared statements keyed by
 * exact SQL text; every query helper borrows a statement from that cache, binds it, steps it and
 * hands it back when the local statement object is destroyed. SqliteTransaction opens BEGIN
 * IMMEDIATE on the outermost level and numbered savepoints when nested, tracked through the
 * connection's savepointDepth_, and rolls back unless commit() ran.
 */
#include "services/database/sqlite_db.h"

#include <sqlite3.h>

#include "support/number_text.h"

// ---- SqliteError ----

SqliteError::SqliteError(const QString& message, int extendedCode, std::string sql)
    : AppError(message), extendedCode_(extendedCode), sql_(std::move(sql)) {}

// code() keeps only the low byte, so every extended constraint code (foreign key, unique, not
// null, check) counts as a constraint here.
bool SqliteError::isConstraint() const noexcept { return code() == SQLITE_CONSTRAINT; }
bool SqliteError::isForeignKey() const noexcept { return extendedCode_ == SQLITE_CONSTRAINT_FOREIGNKEY; }
bool SqliteError::isUnique() const noexcept {
    return extendedCode_ == SQLITE_CONSTRAINT_UNIQUE || extendedCode_ == SQLITE_CONSTRAINT_PRIMARYKEY;
}

// ---- SqlValue ----

SqlValue::SqlValue(const Json& j) : v_(nullptr) {
    // Discarded values bind as NULL, the same as null.
    switch (j.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded: break;
    case Json::value_t::boolean: v_ = qint64(j.get<bool>() ? 1 : 0); break;
    case Json::value_t::number_integer: v_ = j.get<qint64>(); break;
    case Json::value_t::number_unsigned: v_ = static_cast<qint64>(j.get<quint64>()); break;
    case Json::value_t::number_float: v_ = j.get<double>(); break;
    case Json::value_t::string: v_ = j.get<std::string>(); break;
    case Json::value_t::binary: {
        const auto& b = j.get_binary();
        v_ = Blob{QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()))};
        break;
    }
    case Json::value_t::array:
    // Arrays and objects are stored as their compact JSON text, so they read back as text, not as
    // structures.
    case Json::value_t::object: v_ = j.dump(); break;
    }
}

QString SqlValue::toText() const {
    struct Visitor {
        QString operator()(std::nullptr_t) const { return QStringLiteral("null"); }
        QString operator()(qint64 i) const { return QString::number(i); }
        // Doubles go through numberText, so a log shows the short form of the number.
        QString operator()(double d) const { return numberText(d); }
        QString operator()(const std::string& s) const { return QString::fromStdString(s); }
        QString operator()(const Blob& b) const { return QStringLiteral("<blob of %1 bytes>").arg(b.bytes.size()); }
    };
    return std::visit(Visitor{}, v_);
}

// A JSON array gives one parameter per element, e.g. [7, "a"] gives two. Any other value, null
// included, becomes a single parameter.
SqlParams sqlParams(const Json& values) {
    SqlParams out;
    if (!values.is_array()) {
        out.emplace_back(values);
        return out;
    }
    out.reserve(values.size());
    for (const auto& v : values) out.emplace_back(v);
    return out;
}

// ---- SqliteStatement ----

SqliteStatement::SqliteStatement(SqliteDb* db, sqlite3_stmt* stmt, std::string sql, bool cached)
    : db_(db), stmt_(stmt), sql_(std::move(sql)), cached_(cached) {}

// The source is left with no statement and no connection, so its destructor does nothing.
SqliteStatement::SqliteStatement(SqliteStatement&& o) noexcept
    : db_(o.db_), stmt_(o.stmt_), sql_(std::move(o.sql_)), cached_(o.cached_) {
    o.stmt_ = nullptr;
    o.db_ = nullptr;
}

// The statement held so far is released first, returned to the cache or finalized, before the
// other's is taken over.
SqliteStatement& SqliteStatement::operator=(SqliteStatement&& o) noexcept {
    if (this != &o) {
        release();
        db_ = o.db_;
        stmt_ = o.stmt_;
        sql_ = std::move(o.sql_);
        cached_ = o.cached_;
        o.stmt_ = nullptr;
        o.db_ = nullptr;
    }
    return *this;
}

SqliteStatement::~SqliteStatement() { release(); }

// A cached statement goes back to its connection through giveBack. An owned one, or one whose
// connection pointer was cleared by a move, is finalized. Clearing stmt_ makes a second call a
// no-op.
void SqliteStatement::release() noexcept {
    if (!stmt_) return;
    if (cached_ && db_) {
        db_->giveBack(sql_, stmt_);
    } else {
        sqlite3_finalize(stmt_);
    }
    stmt_ = nullptr;
}

// Prefers the connection's extended code and message. An extended code of 0 falls back to rc, so
// the thrown error always carries some code.
void SqliteStatement::fail(int rc) const {
    sqlite3* h = sqlite3_db_handle(stmt_);
    const int ext = h ? sqlite3_extended_errcode(h) : rc;
    const char* msg = h ? sqlite3_errmsg(h) : sqlite3_errstr(rc);
    throw SqliteError(QString::fromUtf8(msg), ext ? ext : rc, sql_);
}

// SQLITE_TRANSIENT makes SQLite copy text and blob bytes, so the SqlValue may be destroyed right
// after binding.
SqliteStatement& SqliteStatement::bind(int index, const SqlValue& value) {
    struct Visitor {
        sqlite3_stmt* s;
        int i;
        int operator()(std::nullptr_t) const { return sqlite3_bind_null(s, i); }
        int operator()(qint64 v) const { return sqlite3_bind_int64(s, i, v); }
        int operator()(double v) const { return sqlite3_bind_double(s, i, v); }
        int operator()(const std::string& v) const {
            return sqlite3_bind_text64(s, i, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        int operator()(const SqlValue::Blob& b) const {
            return sqlite3_bind_blob64(s, i, b.bytes.constData(), static_cast<sqlite3_uint64>(b.bytes.size()),
                                       SQLITE_TRANSIENT);
        }
    };
    const int rc = std::visit(Visitor{stmt_, index}, value.storage());
    if (rc != SQLITE_OK) fail(rc);
    return *this;
}

// The count must match exactly, and it is checked before anything is bound. For example, "WHERE id
// = ?" with no values throws "0 given, 1 expected" with code SQLITE_RANGE.
SqliteStatement& SqliteStatement::bindAll(const SqlParams& params) {
    const int expected = parameterCount();
    if (static_cast<int>(params.size()) != expected) {
        throw SqliteError(QStringLiteral("Wrong number of arguments: %1 given, %2 expected")
                              .arg(params.size())
                              .arg(expected),
                          SQLITE_RANGE, sql_);
    }
    for (int i = 0; i < expected; ++i) bind(i + 1, params[static_cast<size_t>(i)]);
    return *this;
}

int SqliteStatement::parameterCount() const { return sqlite3_bind_parameter_count(stmt_); }

// fail never returns, so every code other than a row or done ends in a thrown SqliteError.
bool SqliteStatement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(rc);
}

// Steps until SQLITE_DONE and discards any rows, so a statement that returns rows also runs to its
// end.
void SqliteStatement::run() {
    while (step()) {
    }
}

// Clearing also sets every parameter back to NULL, so a reuse must bind everything again.
void SqliteStatement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int SqliteStatement::columnCount() const { return sqlite3_column_count(stmt_); }
QString SqliteStatement::columnName(int i) const { return QString::fromUtf8(sqlite3_column_name(stmt_, i)); }
bool SqliteStatement::isNull(int i) const { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }
qint64 SqliteStatement::columnInt(int i) const { return sqlite3_column_int64(stmt_, i); }
double SqliteStatement::columnDouble(int i) const { return sqlite3_column_double(stmt_, i); }

// A NULL column gives a null QString. The byte count is passed, so text with embedded NUL
// characters is kept whole.
QString SqliteStatement::columnText(int i) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(stmt_, i)) : QString();
}

std::string_view SqliteStatement::columnUtf8(int i) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
    return p ? std::string_view(p, size_t(sqlite3_column_bytes(stmt_, i))) : std::string_view();
}

QByteArray SqliteStatement::columnBlob(int i) const {
    const void* p = sqlite3_column_blob(stmt_, i);
    return p ? QByteArray(static_cast<const char*>(p), sqlite3_column_bytes(stmt_, i)) : QByteArray();
}

// Integer and real keep their storage class, text becomes a string, a blob becomes Json binary,
// and NULL (the default case) becomes Json null.
Json SqliteStatement::columnValue(int i) const {
    switch (sqlite3_column_type(stmt_, i)) {
    case SQLITE_INTEGER: return Json(static_cast<qint64>(sqlite3_column_int64(stmt_, i)));
    case SQLITE_FLOAT: return Json(sqlite3_column_double(stmt_, i));
    case SQLITE_TEXT: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
        return Json(std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, i))));
    }
    case SQLITE_BLOB: {
        const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, i));
        const int n = sqlite3_column_bytes(stmt_, i);
        return Json::binary(std::vector<std::uint8_t>(p, p + n));
    }
    default: return Json(nullptr);
    }
}

Json SqliteStatement::row() const {
    Json obj = Json::object();
    const int n = sqlite3_column_count(stmt_);
    for (int i = 0; i < n; ++i) {
        // A repeated name (joins) keeps its first position and takes the later value.
        obj[sqlite3_column_name(stmt_, i)] = columnValue(i);
    }
    return obj;
}

// ---- SqliteDb ----

namespace {
// When the cache holds this many statements, all idle ones are finalized at once before the next
// one is added.
constexpr size_t kCacheLimit = 256;

// Conflict::None falls to the default, a plain INSERT.
const char* conflictClause(SqliteDb::Conflict c) {
    switch (c) {
    case SqliteDb::Conflict::Replace: return "INSERT OR REPLACE INTO ";
    case SqliteDb::Conflict::Ignore: return "INSERT OR IGNORE INTO ";
    default: return "INSERT INTO ";
    }
}
}  // namespace

// NOMUTEX leaves SQLite's own locking of the connection off, which is why a connection stays on
// one thread. Extended result codes are switched on so that isForeignKey and isUnique can tell
// constraint kinds apart. The busy timeout makes a locked file wait up to 5000 ms before
// SQLITE_BUSY is reported.
SqliteDb::SqliteDb(const QString& path, OpenMode mode) : path_(path) {
    int flags = SQLITE_OPEN_NOMUTEX;
    switch (mode) {
    case OpenMode::ReadOnly: flags |= SQLITE_OPEN_READONLY; break;
    case OpenMode::ReadWrite: flags |= SQLITE_OPEN_READWRITE; break;
    case OpenMode::ReadWriteCreate: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    }
    sqlite3* h = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &h, flags, nullptr);
    // A failed open can still return a handle. The message and code are read from it before it is
    // closed, and the path is appended to the message.
    if (rc != SQLITE_OK) {
        const QString msg = h ? QString::fromUtf8(sqlite3_errmsg(h)) : QString::fromUtf8(sqlite3_errstr(rc));
        const int ext = h ? sqlite3_extended_errcode(h) : rc;
        sqlite3_close_v2(h);
        throw SqliteError(msg + QStringLiteral(": ") + path, ext);
    }
    db_ = h;
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 5000);
}

SqliteDb::~SqliteDb() { close(); }

// sqlite3_close_v2 defers the real close until lent statements are finalized. When their holders
// let go, giveBack no longer finds them in the emptied cache and finalizes them. The savepoint
// depth restarts at 0 for any later use.
void SqliteDb::close() {
    if (!db_) return;
    for (auto& [sql, entry] : cache_) {
        // A statement still lent out finalizes itself when its holder lets go.
        if (!entry.lent) sqlite3_finalize(entry.stmt);
    }
    cache_.clear();
    sqlite3_close_v2(db_);
    db_ = nullptr;
    savepointDepth_ = 0;
}

void SqliteDb::fail(int rc, std::string_view sql) const {
    const int ext = db_ ? sqlite3_extended_errcode(db_) : rc;
    const QString msg = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(rc));
    throw SqliteError(msg, ext ? ext : rc, std::string(sql));
}

// Copies the script because sqlite3_exec needs NUL-terminated text. The error text it allocates is
// freed with sqlite3_free before the throw.
void SqliteDb::exec(std::string_view script) {
    if (!db_) throw SqliteError(QStringLiteral("database_closed"), SQLITE_MISUSE, std::string(script));
    const std::string s(script);
    char* err = nullptr;
    const int rc = sqlite3_exec(db_, s.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString msg = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(err);
        throw SqliteError(msg, sqlite3_extended_errcode(db_), s);
    }
}

// Only the first statement of sql is prepared, and any text after it is ignored. SQL that is empty
// or holds only comments yields no statement and throws "Empty statement".
SqliteStatement SqliteDb::prepare(std::string_view sql) {
    if (!db_) throw SqliteError(QStringLiteral("database_closed"), SQLITE_MISUSE, std::string(sql));
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        fail(rc, sql);
    }
    if (!stmt) throw SqliteError(QStringLiteral("Empty statement"), SQLITE_MISUSE, std::string(sql));
    return SqliteStatement(this, stmt, std::string(sql), false);
}

// The key is the exact SQL text, so two spellings of the same query are separate entries. A
// statement borrowed twice, as in a query run inside the loop of the same query, comes back as an
// uncached fresh one the second time.
SqliteStatement SqliteDb::cached(std::string_view sql) {
    if (!db_) throw SqliteError(QStringLiteral("database_closed"), SQLITE_MISUSE, std::string(sql));
    std::string key(sql);
    auto it = cache_.find(key);
    if (it != cache_.end()) {
        if (it->second.lent) return prepare(sql);
        it->second.lent = true;
        return SqliteStatement(this, it->second.stmt, std::move(key), true);
    }
    SqliteStatement fresh = prepare(sql);
    // Trimming skips lent entries, so the cache can stay above the limit while many statements are
    // out.
    if (cache_.size() >= kCacheLimit) {
        for (auto e = cache_.begin(); e != cache_.end();) {
            if (e->second.lent) {
                ++e;
            } else {
                sqlite3_finalize(e->second.stmt);
                e = cache_.erase(e);
            }
        }
    }
    // The new entry starts as lent and shares the handle with fresh. Marking fresh as cached makes
    // its release hand the handle back instead of finalizing it.
    cache_.emplace(key, CacheEntry{fresh.stmt_, true});
    fresh.cached_ = true;
    return fresh;
}

void SqliteDb::giveBack(const std::string& key, sqlite3_stmt* stmt) noexcept {
    auto it = cache_.find(key);
    if (it == cache_.end() || it->second.stmt != stmt) {
        // The cache let go of it meanwhile (closed or trimmed).
        sqlite3_finalize(stmt);
        return;
    }
    // Reset and cleared bindings let the next borrower start from a clean statement.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    it->second.lent = false;
}

// All rows are collected before returning. The statement goes back to the cache when st leaves
// scope, even on a throw.
std::vector<Json> SqliteDb::query(std::string_view sql, const SqlParams& params) {
    SqliteStatement st = cached(sql);
    st.bindAll(params);
    std::vector<Json> rows;
    while (st.step()) rows.push_back(st.row());
    return rows;
}

std::optional<Json> SqliteDb::queryOne(std::string_view sql, const SqlParams& params) {
    SqliteStatement st = cached(sql);
    st.bindAll(params);
    if (!st.step()) return std::nullopt;
    return st.row();
}

// Returns Json null when there is no row. userVersion and the sync counts call get on this result
// directly.
Json SqliteDb::queryValue(std::string_view sql, const SqlParams& params) {
    SqliteStatement st = cached(sql);
    st.bindAll(params);
    if (!st.step() || st.columnCount() == 0) return nullptr;
    return st.columnValue(0);
}

// The change count and the last rowid are read from the connection right after the run, so they
// belong to this statement.
ExecResult SqliteDb::execute(std::string_view sql, const SqlParams& params) {
    SqliteStatement st = cached(sql);
    st.bindAll(params);
    st.run();
    return ExecResult{sqlite3_changes64(db_), sqlite3_last_insert_rowid(db_)};
}

// Returns the name in double quotes, e.g. stock_requests gives "stock_requests". An empty name, a
// leading digit as in 1abc, or any other character as in a-b throws SqliteError.
std::string SqliteDb::identifier(std::string_view name) {
    bool ok = !name.empty();
    for (size_t i = 0; ok && i < name.size(); ++i) {
        const char c = name[i];
        const bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        ok = alpha || (i > 0 && c >= '0' && c <= '9');
    }
    if (!ok) {
        throw SqliteError(QStringLiteral("Invalid name: ") + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
                          SQLITE_MISUSE);
    }
    return std::string("\"") + std::string(name) + "\"";
}

// Only the table name is checked; where is used as written and its values are bound.
std::vector<Json> SqliteDb::queryTable(std::string_view table, std::string_view where, const SqlParams& whereArgs) {
    std::string sql = "SELECT * FROM " + identifier(table);
    if (!where.empty()) sql += std::string(" WHERE ") + std::string(where);
    return query(sql, whereArgs);
}

// A non-object or empty object inserts a row of defaults. Otherwise each key becomes a checked
// column with one bound value, in the object's iteration order. The result is the new rowid, or 0
// when nothing was inserted.
qint64 SqliteDb::insert(std::string_view table, const Json& values, Conflict conflict) {
    std::string sql = std::string(conflictClause(conflict)) + identifier(table);
    SqlParams params;
    if (!values.is_object() || values.empty()) {
        sql += " DEFAULT VALUES";
    } else {
        std::string cols, marks;
        for (auto it = values.begin(); it != values.end(); ++it) {
            if (!cols.empty()) {
                cols += ", ";
                marks += ", ";
            }
            cols += identifier(it.key());
            marks += "?";
            params.emplace_back(it.value());
        }
        sql += " (" + cols + ") VALUES (" + marks + ")";
    }
    execute(sql, params);
    // An INSERT OR IGNORE that inserted nothing leaves no new row.
    return sqlite3_changes64(db_) > 0 ? sqlite3_last_insert_rowid(db_) : 0;
}

// The SET values are bound first and the where arguments after them, matching the order of the
// placeholders. For example, {"a": 1} with "id = ?" and {7} binds [1, 7]. An empty where updates
// every row. Returns the number of changed rows.
qint64 SqliteDb::update(std::string_view table, const Json& values, std::string_view where, const SqlParams& whereArgs) {
    if (!values.is_object() || values.empty()) {
        throw SqliteError(QStringLiteral("Empty values for update"), SQLITE_MISUSE);
    }
    std::string sql = "UPDATE " + identifier(table) + " SET ";
    SqlParams params;
    bool first = true;
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (!first) sql += ", ";
        first = false;
        sql += identifier(it.key()) + " = ?";
        params.emplace_back(it.value());
    }
    if (!where.empty()) sql += std::string(" WHERE ") + std::string(where);
    params.insert(params.end(), whereArgs.begin(), whereArgs.end());
    return execute(sql, params).changes;
}

// An empty where deletes every row of the table.
qint64 SqliteDb::remove(std::string_view table, std::string_view where, const SqlParams& whereArgs) {
    std::string sql = "DELETE FROM " + identifier(table);
    if (!where.empty()) sql += std::string(" WHERE ") + std::string(where);
    return execute(sql, whereArgs).changes;
}

int SqliteDb::userVersion() { return static_cast<int>(queryValue("PRAGMA user_version").get<qint64>()); }

void SqliteDb::setUserVersion(int version) { exec("PRAGMA user_version = " + std::to_string(version)); }

// Autocommit off means a transaction or savepoint is open on this connection.
bool SqliteDb::inTransaction() const { return db_ && sqlite3_get_autocommit(db_) == 0; }

bool SqliteDb::tableExists(std::string_view table) {
    return queryOne("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", {std::string(table)}).has_value();
}

std::vector<std::string> SqliteDb::columnNames(std::string_view table) {
    std::vector<std::string> out;
    for (const auto& r : query("SELECT name FROM pragma_table_info(?) ORDER BY cid", {std::string(table)}))
        out.push_back(r["name"].get<std::string>());
    return out;
}

qint64 SqliteDb::lastInsertId() const { return db_ ? sqlite3_last_insert_rowid(db_) : 0; }
qint64 SqliteDb::changes() const { return db_ ? sqlite3_changes64(db_) : 0; }

// ---- SqliteTransaction ----

SqliteTransaction::SqliteTransaction(SqliteDb& db) : db_(db) {
    // Inside an open transaction each nested level gets the next numbered savepoint, e.g.
    // kalvoro_sp1, then kalvoro_sp2. If SAVEPOINT fails the depth is restored, so the name is used
    // again next time. BEGIN IMMEDIATE takes the write lock at once, so contention shows up here,
    // after the busy timeout, rather than at the first write.
    if (db.inTransaction()) {
        savepoint_ = "kalvoro_sp" + std::to_string(++db.savepointDepth_);
        try {
            db.exec("SAVEPOINT " + savepoint_);
        } catch (...) {
            --db.savepointDepth_;
            throw;
        }
    } else {
        db.exec("BEGIN IMMEDIATE");
    }
}

// ROLLBACK TO undoes the savepoint's work and RELEASE removes it, leaving the outer transaction
// open. Errors are swallowed because a destructor must not throw; the depth is still lowered for a
// savepoint.
SqliteTransaction::~SqliteTransaction() {
    if (done_ || !db_.isOpen()) return;
    try {
        if (savepoint_.empty()) {
            // SQLite may already have rolled back after some errors; that is fine.
            if (db_.inTransaction()) db_.exec("ROLLBACK");
        } else {
            db_.exec("ROLLBACK TO " + savepoint_ + "; RELEASE " + savepoint_);
            --db_.savepointDepth_;
        }
    } catch (...) {
        if (!savepoint_.empty()) --db_.savepointDepth_;
    }
}

// RELEASE folds the savepoint's work into the enclosing transaction. done_ is set only after
// success, so a failing COMMIT or RELEASE leaves the destructor to roll back.
void SqliteTransaction::commit() {
    if (done_) return;
    if (savepoint_.empty()) {
        db_.exec("COMMIT");
    } else {
        db_.exec("RELEASE " + savepoint_);
        --db_.savepointDepth_;
    }
    done_ = true;
}
