// The catalogue: item search and paging, single look-ups, writes, item codes, categories
// and the component lists of auto-build items.
#include <QDebug>

#include "models/category.h"
#include "models/item.h"
#include "models/item_component.h"
#include "services/database/database_schema.h"
#include "services/database/database_service.h"
#include "support/search_text.h"

namespace {

// Ties on count and name are broken by the unique code, so that pages never overlap or skip
// an item; the count index holds the items in exactly this order.
constexpr const char* kItemOrder = " ORDER BY items.selectionCount DESC, items.name ASC, items.code ASC";
constexpr const char* kAnyColumnFilter = "items.name LIKE ? OR items.code LIKE ? OR items.barcode LIKE ?";
constexpr const char* kNameInCategoryFilter = "items.name LIKE ? AND items.categoryId = ?";

// Below this many trigram hits the search reads just those rows and sorts them; from it on
// the text is common enough that walking an order index (testing the LIKE on the index
// entries) fills a page sooner.
constexpr qint64 kCandidateLimit = 2000;

constexpr qint64 kLastItemNumber = 1000000;

// The pieces of a LIKE text between its wildcards that are long enough for a trigram look-up.
QStringList literalRuns(const QString& text) {
    QStringList runs;
    QString run;
    const auto flush = [&] {
        if (run.toUcs4().size() >= 3) runs << run;
        run.clear();
    };
    for (const QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_')) {
            flush();
        } else {
            run += c;
        }
    }
    flush();
    return runs;
}

// A full-text expression requiring every run as a quoted phrase (case folded by the index).
// Rows it finds are a superset of the LIKE matches; the LIKE filter still decides.
QString searchExpression(const QStringList& runs, bool nameOnly) {
    QStringList parts;
    for (QString run : runs) {
        run.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        parts << (nameOnly ? QStringLiteral("name : ") : QString()) + QLatin1Char('"') + run + QLatin1Char('"');
    }
    return parts.join(QStringLiteral(" AND "));
}

std::vector<Item> itemsOf(const std::vector<Json>& rows) {
    std::vector<Item> items;
    items.reserve(rows.size());
    for (const auto& row : rows) items.push_back(Item::fromMap(row));
    return items;
}

Json unsynced(Json map) {
    map["isSynced"] = 0;
    return map;
}

}  // namespace

namespace {

// The triggers that keep the trigram index in step with every write of "items", whoever
// writes it. Stored in the file (so other connections keep it in step too) with exactly
// this text, which is how a restore tells them from code it must refuse.
struct SearchTrigger {
    const char* name;
    const char* sql;
};
constexpr SearchTrigger kSearchTriggers[] = {
    {"items_search_insert", R"(CREATE TRIGGER items_search_insert AFTER INSERT ON items BEGIN
  DELETE FROM items_search WHERE rowid = new.id;
  INSERT INTO items_search (rowid, name, code, barcode) VALUES (new.id, new.name, new.code, new.barcode);
END)"},
    {"items_search_update", R"(CREATE TRIGGER items_search_update AFTER UPDATE OF id, name, code, barcode ON items BEGIN
  DELETE FROM items_search WHERE rowid = old.id;
  INSERT INTO items_search (rowid, name, code, barcode) VALUES (new.id, new.name, new.code, new.barcode);
END)"},
    {"items_search_delete", R"(CREATE TRIGGER items_search_delete AFTER DELETE ON items BEGIN
  DELETE FROM items_search WHERE rowid = old.id;
END)"},
};

}  // namespace

bool DatabaseService::isItemSearchTrigger(const std::string& name, const std::string& sql) {
    for (const auto& t : kSearchTriggers)
        if (name == t.name && sql == t.sql) return true;
    return false;
}

bool DatabaseService::ensureItemSearch(SqliteDb& db) {
    try {
        // The page order is the count index, widened so that the LIKE on name, code and barcode
        // and the category are tested on its entries. Stores made before held the order in
        // two more indexes, which every sale had to rewrite as well.
        db.exec("DROP INDEX IF EXISTS items_search_by_count");
        db.exec("DROP INDEX IF EXISTS items_search_by_category");
        if (db.query("PRAGMA index_info(idx_items_selection)").size() < 5) {
            db.exec("DROP INDEX IF EXISTS idx_items_selection");
            db.exec(schema::createIndexStatement("idx_items_selection"));
        }

        const bool hasTable = db.tableExists("items_search");
        int ours = 0;
        for (const auto& row : db.query("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'items'")) {
            if (isItemSearchTrigger(row["name"].get<std::string>(), row["sql"].is_string() ? row["sql"].get<std::string>() : ""))
                ++ours;
        }
        if (hasTable && ours == 3) return true;

        // New store, a store written by an older program, or items rebuilt without the triggers:
        // (re)make them and fill the index from the table.
        SqliteTransaction tx(db);
        if (!hasTable) {
            db.exec("CREATE VIRTUAL TABLE items_search USING fts5(name, code, barcode, tokenize = 'trigram')");
        }
        for (const auto& t : kSearchTriggers) {
            db.exec(std::string("DROP TRIGGER IF EXISTS ") + t.name);
            db.exec(t.sql);
        }
        db.exec("DELETE FROM items_search");
        db.exec("INSERT INTO items_search (rowid, name, code, barcode) SELECT id, name, code, barcode FROM items");
        tx.commit();
        return true;
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("Item search index unavailable, searching the table alone: ") +
                                    errorText(e);
        return false;
    }
}

std::vector<Item> DatabaseService::getItems(qint64 limit, const ItemQuery& filter) {
    SqliteDb& db = database();
    const qint64 offset = filter.offset.value_or(0);

    // One page of the rows of `from` that pass `where` (both with their own parameters).
    const auto page = [&](const std::string& from, const std::string& where, const SqlParams& params) {
        const std::string head = "SELECT items.* FROM " + from + " WHERE " + (where.empty() ? "" : "(" + where + ") AND ");
        if (!filter.after) {
            SqlParams all = params;
            all.insert(all.end(), {limit, offset});
            return itemsOf(db.query(head + "1" + kItemOrder + " LIMIT ? OFFSET ?", all));
        }
        // The rest of the key's count after its name and code, then the lower counts: two
        // range scans of the page-order index.
        const ItemPageKey& key = *filter.after;
        SqlParams same = params;
        same.insert(same.end(), {key.selectionCount, key.name, key.code, limit});
        auto rows = itemsOf(db.query(
            head + "items.selectionCount = ? AND (items.name, items.code) > (?, ?)" + kItemOrder + " LIMIT ?", same));
        if (qint64(rows.size()) < limit) {
            SqlParams lower = params;
            lower.insert(lower.end(), {key.selectionCount, limit - qint64(rows.size())});
            auto more = itemsOf(db.query(head + "items.selectionCount < ?" + kItemOrder + " LIMIT ?", lower));
            rows.insert(rows.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
        }
        return rows;
    };

    if (!filter.query) return page("items", "", {});

    const QString text = searchTextOf(*filter.query);
    const QString pattern = QLatin1Char('%') + text + QLatin1Char('%');
    const bool inCategory = filter.categoryId.has_value();
    const std::string where = inCategory ? kNameInCategoryFilter : kAnyColumnFilter;
    const SqlParams params = inCategory ? SqlParams{pattern, *filter.categoryId} : SqlParams{pattern, pattern, pattern};

    // A text with a long enough literal piece is looked up in the trigram index first; when
    // it has few hits, only those rows are read. Both ways apply the same filter and order.
    const QStringList runs = itemSearchReady_ ? literalRuns(text) : QStringList();
    if (!runs.isEmpty()) {
        const QString expression = searchExpression(runs, inCategory);
        const qint64 hits =
            db.queryValue("SELECT COUNT(*) FROM (SELECT 1 FROM items_search WHERE items_search MATCH ? LIMIT ?)",
                          {expression, kCandidateLimit})
                .get<qint64>();
        if (hits < kCandidateLimit) {
            SqlParams withExpression{expression};
            withExpression.insert(withExpression.end(), params.begin(), params.end());
            return page("(SELECT rowid AS hit FROM items_search WHERE items_search MATCH ?) AS hits "
                        "CROSS JOIN items ON items.id = hits.hit",
                        where, withExpression);
        }
    }
    return page("items", where, params);
}

std::optional<Item> DatabaseService::getItemByExactCodeOrBarcode(const QString& text) {
    const auto row = database().queryOne("SELECT * FROM items WHERE code = ? OR barcode = ? LIMIT 1", {text, text});
    if (!row) return std::nullopt;
    return Item::fromMap(*row);
}

qint64 DatabaseService::insertItem(const Item& item) {
    return safeInsert(QStringLiteral("items"), unsynced(item.toMap()));
}

qint64 DatabaseService::updateItem(const Item& item) {
    const Json id = item.id ? Json(*item.id) : Json(nullptr);
    return safeUpdate(QStringLiteral("items"), unsynced(item.toMap()), QStringLiteral("id = ?"), Json::array({id}));
}

qint64 DatabaseService::updateItemDetails(const Item& item) {
    Json values = unsynced(item.toMap());
    for (const char* kept : {"stockQuantity", "reservedQuantity", "selectionCount"}) values.erase(kept);
    const Json id = item.id ? Json(*item.id) : Json(nullptr);
    return safeUpdate(QStringLiteral("items"), values, QStringLiteral("id = ?"), Json::array({id}));
}

qint64 DatabaseService::deleteItem(qint64 id) { return safeDelete(QStringLiteral("items"), Json::array({id})); }

bool DatabaseService::checkItemCodeExists(const QString& code, std::optional<qint64> excludeId) {
    std::string sql = "SELECT COUNT(*) as cnt FROM items WHERE code = ?";
    SqlParams params{code};
    if (excludeId) {
        sql += " AND id != ?";
        params.emplace_back(*excludeId);
    }
    return database().queryValue(sql, params).get<qint64>() > 0;
}

QString DatabaseService::generateNextItemCode() {
    QString suffix;
    try {
        const QString id = getSystemConfig(QStringLiteral("app_instance_id")).value_or(QString());
        const qsizetype underscore = id.lastIndexOf(QLatin1Char('_'));
        if (underscore >= 0) {
            suffix = id.mid(underscore + 1).toUpper();
        } else if (id.size() >= 4) {
            suffix = id.right(4).toUpper();
        }
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("Error fetching suffix: ") + errorText(e);
    }

    SqliteDb& db = database();
    const Json last = db.queryValue("SELECT MAX(id) as last_id FROM items");
    qint64 number = last.is_number_integer() ? last.get<qint64>() + 1 : 1;

    const auto candidateFor = [&suffix](qint64 n) {
        QString code = QStringLiteral("ITM-") + QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
        if (!suffix.isEmpty()) code += QLatin1Char('-') + suffix;
        return code;
    };
    // Codes are not reserved: a second caller may get the same one and then fails on the unique code.
    while (true) {
        const QString candidate = candidateFor(number);
        if (!db.queryOne("SELECT id FROM items WHERE code = ? LIMIT 1", {candidate})) return candidate;
        if (++number > kLastItemNumber) return candidate;
    }
}

std::vector<Category> DatabaseService::getCategories() {
    std::vector<Category> out;
    for (const auto& row : safeQuery(QStringLiteral("categories"))) out.push_back(Category::fromMap(row));
    return out;
}

qint64 DatabaseService::insertCategory(const Category& category) {
    return safeInsert(QStringLiteral("categories"), unsynced(category.toMap()));
}

qint64 DatabaseService::deleteCategory(qint64 id) {
    if (id == 1) {
        throw AppError(QStringLiteral("Category 1 cannot be deleted: it takes the items of deleted categories."));
    }
    return transaction([&](SqliteDb&) {
        safeUpdate(QStringLiteral("items"), Json{{"categoryId", 1}, {"isSynced", 0}}, QStringLiteral("categoryId = ?"),
                   Json::array({id}));
        return safeDelete(QStringLiteral("categories"), Json::array({id}));
    });
}

std::vector<ItemComponent> DatabaseService::getItemComponents(qint64 childItemId) {
    std::vector<ItemComponent> out;
    for (const auto& row : database().query("SELECT ic.*, i.name AS componentName FROM item_components ic "
                                            "INNER JOIN items i ON ic.componentItemId = i.id WHERE ic.childItemId = ?",
                                            {childItemId}))
        out.push_back(ItemComponent::fromMap(row));
    return out;
}

qint64 DatabaseService::addItemComponent(const ItemComponent& component) {
    return database().insert("item_components", unsynced(component.toMap()));
}

void DatabaseService::clearItemComponents(qint64 childItemId) {
    database().execute("DELETE FROM item_components WHERE childItemId = ?", {childItemId});
}
