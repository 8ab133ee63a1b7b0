#pragma once
#include <QByteArray>
#include <QString>
#include <concepts>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "support/app_error.h"
#include "support/json.h"

struct sqlite3;
struct sqlite3_stmt;

// A failure reported by SQLite: its message, its (extended) result code and the statement.
class SqliteError : public AppError {
public:
    SqliteError(const QString& message, int extendedCode, std::string sql = {});
    int code() const noexcept { return extendedCode_ & 0xff; }
    int extendedCode() const noexcept { return extendedCode_; }
    const std::string& sql() const noexcept { return sql_; }

    bool isConstraint() const noexcept;
    bool isForeignKey() const noexcept;  // a missing parent, or a parent that still has children
    bool isUnique() const noexcept;      // a UNIQUE or PRIMARY KEY clash

private:
    int extendedCode_;
    std::string sql_;
};

// One value bound to a statement parameter: integer, real, text, blob or NULL.
// Built implicitly from C++ values, so parameter lists read as {id, name, price}.
class SqlValue {
public:
    struct Blob {
        QByteArray bytes;
    };
    using Storage = std::variant<std::nullptr_t, qint64, double, std::string, Blob>;

    SqlValue() : v_(nullptr) {}
    SqlValue(std::nullptr_t) : v_(nullptr) {}
    SqlValue(std::nullopt_t) : v_(nullptr) {}
    SqlValue(bool b) : v_(qint64(b ? 1 : 0)) {}
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    SqlValue(T i) : v_(static_cast<qint64>(i)) {}
    SqlValue(double d) : v_(d) {}
    SqlValue(const QString& s) : v_(s.toStdString()) {}
    SqlValue(std::string s) : v_(std::move(s)) {}
    SqlValue(const char* s) : v_(std::string(s)) {}
    // null -> NULL, booleans -> 0/1, numbers keep integer/real, strings -> text,
    // binary -> blob, arrays and objects -> their JSON text.
    SqlValue(const Json& j);
    template <typename T>
    SqlValue(const std::optional<T>& o) : v_(nullptr) {
        if (o) v_ = SqlValue(*o).v_;
    }

    static SqlValue blob(QByteArray bytes) {
        SqlValue v;
        v.v_ = Blob{std::move(bytes)};
        return v;
    }

    const Storage& storage() const { return v_; }
    bool isNull() const { return std::holds_alternative<std::nullptr_t>(v_); }
    // For log texts: NULL as "null", texts as they are, numbers as their shortest text.
    QString toText() const;

private:
    Storage v_;
};

using SqlParams = std::vector<SqlValue>;
// The items of a JSON array as parameters (a non-array gives one parameter).
SqlParams sqlParams(const Json& values);

class SqliteDb;

// A prepared statement. Owned ones are finalized on destruction; ones lent by the
// connection's cache are reset and handed back.
class SqliteStatement {
public:
    SqliteStatement() = default;
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    ~SqliteStatement();

    // Parameters count from 1, as in SQLite.
    SqliteStatement& bind(int index, const SqlValue& value);
    SqliteStatement& bindAll(const SqlParams& params);
    int parameterCount() const;

    // Runs to the next row; false when the statement has finished.
    bool step();
    // Runs a statement that yields no rows (or ignores them).
    void run();
    void reset();

    int columnCount() const;
    QString columnName(int i) const;
    bool isNull(int i) const;
    qint64 columnInt(int i) const;
    double columnDouble(int i) const;
    QString columnText(int i) const;
    // The text as stored, without a copy: valid until the next step or reset.
    std::string_view columnUtf8(int i) const;
    QByteArray columnBlob(int i) const;
    // The value with its storage class: integer, real, text, null (blob -> binary).
    Json columnValue(int i) const;
    // The current row as an object in column order.
    Json row() const;

    const std::string& sql() const { return sql_; }
    sqlite3_stmt* handle() const { return stmt_; }

private:
    friend class SqliteDb;
    SqliteStatement(SqliteDb* db, sqlite3_stmt* stmt, std::string sql, bool cached);
    [[noreturn]] void fail(int rc) const;
    void release() noexcept;

    SqliteDb* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    std::string sql_;
    bool cached_ = false;
};

// Result of a writing statement.
struct ExecResult {
    qint64 changes = 0;
    qint64 lastInsertId = 0;
};

// One SQLite connection. Single-threaded: use it only from the thread that opened it.
class SqliteDb {
public:
    enum class OpenMode { ReadOnly, ReadWrite, ReadWriteCreate };
    enum class Conflict { None, Replace, Ignore };

    SqliteDb() = default;
    // Opens (and with ReadWriteCreate creates) the file; throws SqliteError.
    explicit SqliteDb(const QString& path, OpenMode mode = OpenMode::ReadWriteCreate);
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;
    ~SqliteDb();

    bool isOpen() const { return db_ != nullptr; }
    const QString& path() const { return path_; }
    void close();

    // Runs a script of one or more statements without parameters.
    void exec(std::string_view script);
    // A new statement owned by the caller.
    SqliteStatement prepare(std::string_view sql);
    // A statement from the connection's cache, prepared once and reused; for hot paths.
    // A statement already lent out (nested use) comes as a fresh one instead.
    SqliteStatement cached(std::string_view sql);

    // The helpers below run through the cache.
    std::vector<Json> query(std::string_view sql, const SqlParams& params = {});
    std::optional<Json> queryOne(std::string_view sql, const SqlParams& params = {});
    // First column of the first row; null when there is no row.
    Json queryValue(std::string_view sql, const SqlParams& params = {});
    ExecResult execute(std::string_view sql, const SqlParams& params = {});

    // Table helpers: table and column names must be plain identifiers (checked), values bound.
    // where is SQL text of the caller's code; its arguments are bound.
    std::vector<Json> queryTable(std::string_view table, std::string_view where = {}, const SqlParams& whereArgs = {});
    qint64 insert(std::string_view table, const Json& values, Conflict conflict = Conflict::None);
    qint64 update(std::string_view table, const Json& values, std::string_view where = {},
                  const SqlParams& whereArgs = {});
    qint64 remove(std::string_view table, std::string_view where = {}, const SqlParams& whereArgs = {});

    int userVersion();
    void setUserVersion(int version);
    bool inTransaction() const;
    bool tableExists(std::string_view table);
    std::vector<std::string> columnNames(std::string_view table);  // in table order; empty when missing

    qint64 lastInsertId() const;
    qint64 changes() const;
    sqlite3* handle() const { return db_; }

    // Throws SqliteError for a name that is not [A-Za-z_][A-Za-z0-9_]*.
    static std::string identifier(std::string_view name);

private:
    friend class SqliteStatement;
    friend class SqliteTransaction;
    [[noreturn]] void fail(int rc, std::string_view sql = {}) const;
    void giveBack(const std::string& key, sqlite3_stmt* stmt) noexcept;

    struct CacheEntry {
        sqlite3_stmt* stmt = nullptr;
        bool lent = false;
    };
    sqlite3* db_ = nullptr;
    QString path_;
    std::unordered_map<std::string, CacheEntry> cache_;
    int savepointDepth_ = 0;
};

// One transaction: BEGIN IMMEDIATE, or a savepoint when one is already open on the
// connection. commit() makes it last; otherwise the destructor rolls it back, so an
// exception leaves nothing behind.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteDb& db);
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;
    ~SqliteTransaction();

    void commit();
    SqliteDb& db() { return db_; }

private:
    SqliteDb& db_;
    std::string savepoint_;  // empty for the outermost transaction
    bool done_ = false;
};
