#pragma once
#include <QString>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "services/database/sqlite_db.h"

// Readers of a store file's layout, for the schema and upgrade tests.
namespace dbtest {

// Columns as "name:TYPE" plus "!" for NOT NULL, "=default" and "*" for the primary key.
inline std::vector<std::string> columns(SqliteDb& db, const std::string& table) {
    std::vector<std::string> out;
    for (const auto& c : db.query("SELECT * FROM pragma_table_info(?) ORDER BY cid", {table})) {
        std::string d = c["name"].get<std::string>() + ":" + c["type"].get<std::string>();
        if (c["notnull"].get<qint64>() != 0) d += "!";
        if (!c["dflt_value"].is_null()) d += "=" + c["dflt_value"].get<std::string>();
        if (c["pk"].get<qint64>() != 0) d += "*";
        out.push_back(d);
    }
    return out;
}

inline std::vector<std::string> columnNames(SqliteDb& db, const std::string& table) { return db.columnNames(table); }

// Foreign keys as "from>table.to:ON DELETE action", sorted.
inline std::vector<std::string> foreignKeys(SqliteDb& db, const std::string& table) {
    std::vector<std::string> out;
    for (const auto& f : db.query("SELECT * FROM pragma_foreign_key_list(?)", {table})) {
        out.push_back(f["from"].get<std::string>() + ">" + f["table"].get<std::string>() + "." +
                      f["to"].get<std::string>() + ":" + f["on_delete"].get<std::string>());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The store's tables, without the item search index and its shadow tables.
inline std::vector<std::string> tables(SqliteDb& db) {
    std::vector<std::string> out;
    for (const auto& r : db.query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                                  "AND name NOT LIKE 'items_search%' ORDER BY name"))
        out.push_back(r["name"].get<std::string>());
    return out;
}

// Our own indexes as "name table(column)", sorted by name.
inline std::vector<std::string> indexes(SqliteDb& db) {
    std::vector<std::string> out;
    for (const auto& r :
         db.query("SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%' ORDER BY name")) {
        const std::string name = r["name"].get<std::string>();
        std::string cols;
        for (const auto& c : db.query("SELECT name FROM pragma_index_info(?) ORDER BY seqno", {name}))
            cols += (cols.empty() ? "" : ",") + c["name"].get<std::string>();
        out.push_back(name + " " + r["tbl_name"].get<std::string>() + "(" + cols + ")");
    }
    return out;
}

}  // namespace dbtest
