// Every record reader meets hostile maps (extreme numbers, wrong kinds, keys missing or added):
// it reads them or fails with its own error, never with anything else.
#include <gtest/gtest.h>

#include <functional>

#include "models/audit_log.h"
#include "models/barcode_rule.h"
#include "models/breakdown_template.h"
#include "models/cashier.h"
#include "models/category.h"
#include "models/conversion.h"
#include "models/expense.h"
#include "models/item.h"
#include "models/item_component.h"
#include "models/member.h"
#include "models/payment_method.h"
#include "models/pre_order.h"
#include "models/recipe.h"
#include "models/sale.h"
#include "models/stock_adjustment.h"
#include "models/stock_request.h"
#include "models/supplier.h"
#include "models/value_addition.h"
#include "testlib/fuzz.h"

namespace {

// Assigns each top-level key of from into into, replacing keys already present, so later merges
// win on shared keys.
void merge(Json& into, const Json& from) {
    for (auto it = from.begin(); it != from.end(); ++it) into[it.key()] = it.value();
}

// One map holding the keys of every record, with plausible values; each reader takes its own.
Json seedRow() {
    // Starts from an empty object and merges the default rows of every record, which gives each
    // reader its key names with default values.
    Json row = Json::object();
    merge(row, Item().toMap());
    merge(row, Member().toMap());
    merge(row, MemberTransaction().toMap());
    merge(row, Expense().toMap());
    merge(row, AuditLog().toMap());
    merge(row, StockAdjustment().toMap());
    merge(row, StockRequest().toMap());
    merge(row, Conversion().toMap());
    merge(row, ValueAddition().toMap());
    merge(row, Recipe().toMap());
    merge(row, BreakdownTemplate().toMap());
    merge(row, PreOrder().toMap());
    merge(row, Cashier().toMap());
    merge(row, PaymentMethod().toMap());
    merge(row, Supplier().toMap());
    merge(row, ItemComponent().toMap());
    merge(row, Category().toMap());
    // Merged last, so its filled values replace the defaults on shared keys such as id, name,
    // dateTime and type. It also adds keys that only line records and barcode rules read, such as
    // saleId, method and segments.
    merge(row, Json::parse(R"({"id":202403051001,"saleId":5,"itemId":7,"itemName":"Beef","price":800,
        "costPrice":600.5,"qty":1.25,"total":1000,"margin":249.375,"isDiscounted":1,"originalPrice":850,
        "isWeighted":1,"uom":"kg","dateTime":"2024-03-05T14:07:09.250","paymentMode":"Cash","method":"Cash",
        "amount":10,"requestId":3,"requestedQty":2,"receivedQty":1,"conversionId":4,"quantity":2.5,
        "valueAdditionId":6,"recipeId":8,"templateId":9,"preOrderId":2,"name":"x","type":"fixed","length":5,
        "decimals":2,"key":"price","value":"20","segments":[{"type":"fixed","value":"20","length":2}]})"));
    return row;
}

}  // namespace

TEST(RecordFuzz, ReadersFailOnlyWithTheirOwnErrors) {
    // Each entry pairs a name for failure messages with a call to that record's reader, discarding
    // the result. PreOrder uses fromMapWithItems, so its nested items key is read too.
    const std::vector<std::pair<const char*, std::function<void(const Json&)>>> readers = {
        {"Item", [](const Json& m) { (void)Item::fromMap(m); }},
        {"Sale", [](const Json& m) { (void)Sale::fromMap(m); }},
        {"SaleItem", [](const Json& m) { (void)SaleItem::fromMap(m); }},
        {"SalePayment", [](const Json& m) { (void)SalePayment::fromMap(m); }},
        {"Member", [](const Json& m) { (void)Member::fromMap(m); }},
        {"MemberTransaction", [](const Json& m) { (void)MemberTransaction::fromMap(m); }},
        {"InductionChannel", [](const Json& m) { (void)InductionChannel::fromMap(m); }},
        {"Expense", [](const Json& m) { (void)Expense::fromMap(m); }},
        {"AuditLog", [](const Json& m) { (void)AuditLog::fromMap(m); }},
        {"StockAdjustment", [](const Json& m) { (void)StockAdjustment::fromMap(m); }},
        {"StockRequest", [](const Json& m) { (void)StockRequest::fromMap(m); }},
        {"StockRequestItem", [](const Json& m) { (void)StockRequestItem::fromMap(m); }},
        {"Conversion", [](const Json& m) { (void)Conversion::fromMap(m); }},
        {"ConversionOutput", [](const Json& m) { (void)ConversionOutput::fromMap(m); }},
        {"ValueAddition", [](const Json& m) { (void)ValueAddition::fromMap(m); }},
        {"ValueAdditionInput", [](const Json& m) { (void)ValueAdditionInput::fromMap(m); }},
        {"Recipe", [](const Json& m) { (void)Recipe::fromMap(m); }},
        {"RecipeInput", [](const Json& m) { (void)RecipeInput::fromMap(m); }},
        {"BreakdownTemplate", [](const Json& m) { (void)BreakdownTemplate::fromMap(m); }},
        {"BreakdownTemplateOutput", [](const Json& m) { (void)BreakdownTemplateOutput::fromMap(m); }},
        {"PreOrder", [](const Json& m) { (void)PreOrder::fromMapWithItems(m); }},
        {"PreOrderItem", [](const Json& m) { (void)PreOrderItem::fromMap(m); }},
        {"Cashier", [](const Json& m) { (void)Cashier::fromMap(m); }},
        {"PaymentMethod", [](const Json& m) { (void)PaymentMethod::fromMap(m); }},
        {"Supplier", [](const Json& m) { (void)Supplier::fromMap(m); }},
        {"ItemComponent", [](const Json& m) { (void)ItemComponent::fromMap(m); }},
        {"Category", [](const Json& m) { (void)Category::fromMap(m); }},
        {"BarcodeRule", [](const Json& m) { (void)BarcodeRule::fromJson(m); }},
        {"BarcodeSegment", [](const Json& m) { (void)BarcodeSegment::fromJson(m); }},
    };
    const Json seed = seedRow();
    Fuzz fuzz;
    int reads = 0;  // the shared seed does not suit every reader; most read some maps
    for (const auto& [name, read] : readers) {
        for (int i = 0; i < 400; ++i) {
            // Map 0 is the seed itself. Maps 50, 100 and so on up to 350, seven in all, come from
            // fuzz.value(), and the other 392 are mutations of the seed.
            const Json map = i == 0 ? seed : i % 50 == 0 ? fuzz.value() : fuzz.mutateMap(seed);
            try {
                read(map);
                ++reads;
            } catch (const AppError&) {
            } catch (const std::exception& e) {
                ADD_FAILURE() << name << ": " << e.what() << "\n" << map.dump();
            }
        }
    }
    // The 29 readers make 11600 attempts, and more than 1000 of them must read successfully.
    EXPECT_GT(reads, 1000);
}
