#pragma once
#include "services/database/value_addition_db_helper.h"
#include "services/database/store_fixture.h"

// The shared store fixture with the production tables, a fixed clock and a few readers.
struct ProductionTest : StoreTest {
    ProductionTest() {
        env.clock().set(DateTime::local(2024, 3, 5, 10, 0, 0));
        ValueAdditionDbHelper::ensureTablesCreated();
    }
    qint64 addCashier(const QString& name) {
        return db().insert("cashiers", Json{{"name", str(name)}, {"pin", "9999"}, {"role", 2}});
    }
    Json item(qint64 id) { return *db().queryOne("SELECT * FROM items WHERE id = ?", {id}); }
    double reserved(qint64 id) { return item(id)["reservedQuantity"].get<double>(); }
};
