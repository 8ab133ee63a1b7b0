/*
 * Keeps M-Pesa STK prompts between runs. Reading the list first deletes every prompt whose
 * checkoutRequestId already appears as the reference of an 'MPESA STK' sale payment. Saving with
 * id 0 inserts a new prompt; any other id updates that row.
 */
#include "services/database/database_service.h"

std::vector<Json> DatabaseService::keptMpesaPrompts() {
    SqliteDb& db = database();
    db.execute(
        "DELETE FROM mpesa_prompts WHERE checkoutRequestId IS NOT NULL AND EXISTS (SELECT 1 FROM sale_payments "
        "WHERE sale_payments.reference = mpesa_prompts.checkoutRequestId AND sale_payments.method = 'MPESA STK')");
    return db.query("SELECT * FROM mpesa_prompts ORDER BY id");
}

qint64 DatabaseService::keepMpesaPrompt(qint64 id, const Json& row) {
    SqliteDb& db = database();
    if (id == 0) return db.insert("mpesa_prompts", row);
    db.update("mpesa_prompts", row, "id = ?", {id});
    return id;
}

void DatabaseService::dropMpesaPrompt(qint64 id) { database().execute("DELETE FROM mpesa_prompts WHERE id = ?", {id}); }
