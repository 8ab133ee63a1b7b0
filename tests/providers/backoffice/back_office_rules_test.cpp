/*
 * Tests the back-office rules that stand between the forms and the store. The stock adjustment and
 * bulk purchase forms turn typed text into a record or a refusal, ItemFormState checks and saves
 * items, and StockReports builds date ranges, CSV text and printable tables. Fixture tests seed
 * rows with SQL, start the provider in unified or isolated mode, hand a form's outcome to the
 * provider and read the tables back. A form is confirmed or checked first, and only a record
 * outcome is passed on, so refused input never reaches the database. The rights, number and
 * printing tests run without a store.
 */
#include "providers/backoffice/back_office_printing.h"
#include "providers/backoffice/back_office_rights.h"
#include "providers/backoffice/bulk_purchase_form.h"
#include "providers/backoffice/item_form_state.h"
#include "providers/backoffice/stock_adjustment_form.h"
#include "providers/backoffice/stock_reports.h"
#include "providers/backoffice/template_editor_state.h"
#include "providers/store/backoffice_fixture.h"
#include "providers/store/item_picker_search.h"
#include "support/app_error.h"
#include "support/number_text.h"

namespace {

// Helpers that write rows straight into the database and read them back, going around the provider
// under test.
struct StockRulesTest : BackOfficeTest {
    qint64 addSupplier(const QString& name) {
        return db().insert("suppliers", Json{{"name", str(name)}, {"isSynced", 1}});
    }
    // Opens a batch whose initial and remaining quantities are equal, as a fresh purchase leaves
    // it.
    void addBatch(qint64 itemId, double qty, double cost, const char* when = "2024-03-01T08:00:00.000") {
        db().insert("stock_batches", Json{{"itemId", itemId}, {"initialQuantity", qty}, {"quantity", qty},
                                          {"costPrice", cost}, {"dateTime", when}});
    }
    // Dereferences without a check; the tests call it only for ids they have just inserted.
    Item item(qint64 id) { return *provider->findItemById(id); }
    Supplier supplier(qint64 id, const QString& name) {
        Supplier s;
        s.id = id;
        s.name = name;
        return s;
    }
    // Ordered by id, so index 0 is the oldest batch.
    std::vector<Json> batches(qint64 itemId) {
        return rows("SELECT quantity, initialQuantity, costPrice FROM stock_batches WHERE itemId = ? ORDER BY id",
                    {itemId});
    }
    // Reads the item's stored cost, which a bulk purchase may overwrite.
    double cost(qint64 itemId) { return value("SELECT costPrice FROM items WHERE id = ?", {itemId}).get<double>(); }
};

}  // namespace

// ---- The stock adjustment dialog ----

TEST_F(StockRulesTest, AReturnToASupplierTakesFromTheBatchesAndIsAudited) {
    // Stock 10 with one matching batch of 10 at cost 100, so a return of 3 has to come out of that
    // batch.
    const qint64 rice = addItem("Rice", 10, 150, Json{{"costPrice", 100.0}});
    addBatch(rice, 10, 100);
    const qint64 acme = addSupplier("Acme");
    auto& p = startIn("unified");
    loginAdmin();

    StockAdjustmentForm form(item(rice), StockAdjustmentForm::ret);
    form.supplier = supplier(acme, "Acme");
    form.reasonText = "Damaged";
    // 11 is more than the stock of 10, so confirm refuses and nothing is recorded.
    form.quantityText = "11";
    const auto refused = form.confirm(env.clock().now());
    EXPECT_EQ(refused.kind, StockAdjustmentForm::Outcome::refused);
    EXPECT_EQ(refused.message, "Return quantity cannot exceed current stock");

    form.quantityText = "3";
    const auto out = form.confirm(env.clock().now());
    ASSERT_EQ(out.kind, StockAdjustmentForm::Outcome::record);
    // Only a record outcome is handed to the provider; confirm itself writes nothing.
    runTask(p.addAdjustment(out.adjustment));
    EXPECT_EQ(stock(rice), 7);
    EXPECT_EQ(batches(rice).at(0)["quantity"].get<double>(), 7);
    const auto row = rows("SELECT quantity, balanceBefore, costPrice, reason, supplierId FROM stock_adjustments");
    ASSERT_EQ(row.size(), 1u);
    // The return is stored as -3, with the stock before it (10) and the item's cost. The reason
    // joins the supplier's name and the typed reason.
    EXPECT_EQ(row[0]["quantity"].get<double>(), -3);
    EXPECT_EQ(row[0]["balanceBefore"].get<double>(), 10);
    EXPECT_EQ(row[0]["costPrice"].get<double>(), 100);
    EXPECT_EQ(row[0]["reason"], "Return to Supplier: Acme (Damaged)");
    EXPECT_EQ(row[0]["supplierId"].get<qint64>(), acme);
    // The audit text shows the quantity with one decimal.
    EXPECT_EQ(lastAudit(), "Adjusted Rice: -3.0 (Return to Supplier: Acme (Damaged))");
}

TEST_F(StockRulesTest, TheAdjustmentChecksInTheirOrder) {
    Item milk;
    milk.id = 7;
    milk.name = "Milk";
    milk.stockQuantity = 12;
    milk.costPrice = 40;
    const Supplier acme = supplier(3, "Acme");
    struct Case {
        QString kind, qty, reason;
        bool withSupplier;
        QString message;  // empty: recorded
        double quantity;
        QString storedReason;
    };
    // A quantity that does not read as a plain, finite number above zero is refused first:
    // letters, an exponent, nan, a 20-digit number, zero or a negative. A return then needs a
    // supplier before its stock is compared, so 50 gets "Select supplier". Returning exactly the
    // stock is allowed. Spoilage refuses only an empty reason, and a blank reason is stored as
    // typed. A stocktake records the count minus the stock (9.5 − 12 = −2.5, 15 − 12 = 3).
    const Case cases[] = {
        {StockAdjustmentForm::purchase, "abc", "", true, "Please enter a valid positive number", 0, ""},
        {StockAdjustmentForm::purchase, "1e3", "", true, "Please enter a valid positive number", 0, ""},
        {StockAdjustmentForm::spoilage, "nan", "Expired", false, "Please enter a valid positive number", 0, ""},
        {StockAdjustmentForm::stocktake, "99999999999999999999", "", false, "Please enter a valid positive number", 0, ""},
        {StockAdjustmentForm::stocktake, "0", "", false, "Please enter a valid positive number", 0, ""},
        // the quantity is checked before the supplier, the supplier before the stock
        {StockAdjustmentForm::ret, "-1", "", false, "Please enter a valid positive number", 0, ""},
        {StockAdjustmentForm::ret, "50", "", false, "Select supplier", 0, ""},
        {StockAdjustmentForm::ret, "12", "", true, "", -12, "Return to Supplier: Acme"},
        {StockAdjustmentForm::spoilage, "2", "", false, "Provide reason", 0, ""},
        {StockAdjustmentForm::spoilage, "20", " ", false, "", -20, "Spoilage:  "},
        {StockAdjustmentForm::stocktake, "9.5", "", false, "", -2.5, "Stocktake Discrepancy"},
        {StockAdjustmentForm::stocktake, "15", "", false, "", 3, "Stocktake Discrepancy"},
        {StockAdjustmentForm::purchase, "2.5", "", false, "", 2.5, "Purchase"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.kind + " " + c.qty).toStdString());
        // A new form for each case, so no typed text carries over from an earlier case.
        StockAdjustmentForm form(milk, c.kind);
        form.quantityText = c.qty;
        form.reasonText = c.reason;
        if (c.withSupplier) form.supplier = acme;
        const auto out = form.confirm(DateTime::local(2024, 3, 5, 9));
        if (!c.message.isEmpty()) {
            EXPECT_EQ(out.kind, StockAdjustmentForm::Outcome::refused);
            EXPECT_EQ(out.message, c.message);
            continue;
        }
        ASSERT_EQ(out.kind, StockAdjustmentForm::Outcome::record);
        EXPECT_EQ(out.adjustment.quantity, c.quantity);
        EXPECT_EQ(out.adjustment.reason, c.storedReason);
        // Every recorded kind keeps the stock before (12) and the id of the form's item.
        EXPECT_EQ(out.adjustment.balanceBefore, 12);
        EXPECT_EQ(out.adjustment.itemId, 7);
    }

    // A count equal to the book stock is neither recorded nor refused; it is a third outcome with
    // its own message.
    StockAdjustmentForm count(milk, StockAdjustmentForm::stocktake);
    count.quantityText = "12";
    const auto same = count.confirm(DateTime());
    EXPECT_EQ(same.kind, StockAdjustmentForm::Outcome::noDiscrepancy);
    EXPECT_EQ(same.message, "No discrepancy found. Stock matches.");
}

TEST_F(StockRulesTest, APurchaseCarriesTheTypedCostAndOtherKindsTheItemsCost) {
    Item milk;
    milk.id = 7;
    milk.name = "Milk";
    milk.stockQuantity = 12;
    milk.costPrice = 40;
    StockAdjustmentForm purchase(milk, StockAdjustmentForm::purchase);
    // The cost field opens with the item's cost as text with one decimal.
    EXPECT_EQ(purchase.unitCostText, "40.0");
    EXPECT_EQ(purchase.title(), "Record Purchase: Milk");
    EXPECT_EQ(purchase.confirmLabel(), "UPDATE STOCK");
    purchase.quantityText = "1";
    // A cost that does not read is refused, never recorded as 0.
    for (const char* typed : {"", "abc", "-40", "1e3", "nan"}) {
        purchase.unitCostText = typed;
        const auto refused = purchase.confirm(DateTime());
        EXPECT_EQ(refused.kind, StockAdjustmentForm::Outcome::refused) << typed;
        EXPECT_EQ(refused.message, "Please enter a valid unit cost") << typed;
    }
    // 0 is a valid cost, unlike 0 as a quantity.
    purchase.unitCostText = "0";
    EXPECT_EQ(purchase.confirm(DateTime()).adjustment.costPrice, 0);
    purchase.unitCostText = "55.5";
    EXPECT_EQ(purchase.confirm(DateTime()).adjustment.costPrice, 55.5);
    // A purchase needs no supplier, and when none is chosen none is stored.
    EXPECT_FALSE(purchase.confirm(DateTime()).adjustment.supplierId.has_value());

    StockAdjustmentForm ret(milk, StockAdjustmentForm::ret);
    // The quantity label for a return shows the current stock as its maximum.
    EXPECT_EQ(ret.quantityLabel(), "Quantity Returned (Max: 12.0)");
    EXPECT_EQ(ret.confirmLabel(), "SAVE AUDIT");
    // A return ignores the typed cost and keeps the item's cost of 40.
    ret.unitCostText = "999";
    ret.quantityText = "1";
    ret.supplier = supplier(1, "Acme");
    EXPECT_EQ(ret.confirm(DateTime()).adjustment.costPrice, 40);
    // The stock label depends only on the mode string.
    EXPECT_EQ(StockAdjustmentForm::stockLabel("unified"), "Branch Stock:");
    EXPECT_EQ(StockAdjustmentForm::stockLabel("isolated"), "Book Stock:");
}

// ---- Bulk purchase ----

TEST_F(StockRulesTest, ABulkPurchaseSetsCostsOpensBatchesAndOffersTheNote) {
    // Apples start at stock 0 and cost 100, Bananas at stock 1 and cost 40; the test later checks
    // which of these costs the purchase replaces.
    const qint64 a = addItem("Apples", 0, 150, Json{{"costPrice", 100.0}});
    const qint64 b = addItem("Bananas", 1, 60, Json{{"costPrice", 40.0}});
    const qint64 acme = addSupplier("Acme");
    auto& p = startIn("unified");

    BulkPurchaseForm form;
    // check looks at the supplier first, then at the lines.
    EXPECT_EQ(form.check(DateTime()).message, "Please select a supplier");
    form.supplier = supplier(acme, "Acme");
    EXPECT_EQ(form.check(DateTime()).message, "Add at least one item");
    ASSERT_TRUE(form.addItem(item(a)));
    ASSERT_TRUE(form.addItem(item(b)));
    // Adding an item already in the list returns false and leaves the list at two lines.
    EXPECT_FALSE(form.addItem(item(a)));  // "Item already in list"
    ASSERT_EQ(form.lines.size(), 2);
    // A new line's cost opens with the item's cost as one-decimal text.
    EXPECT_EQ(form.lines[1].cost, "40.0");
    EXPECT_EQ(BulkPurchaseForm::stockText(form.lines[1].item), "Current Stock: 1.0 pcs");

    // A line of 0 refuses the whole save, whatever comes before it.
    form.lines[0].qty = "5";
    form.lines[0].cost = "120";
    form.lines[1].qty = "0";
    // The refusal carries no records, so nothing of the save is partly applied. The message names
    // the item on the bad line, even though the line before it is valid.
    const auto refused = form.check(DateTime());
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, "Invalid quantity for Bananas");
    EXPECT_EQ(refused.severity, BulkPurchaseForm::Severity::error);
    EXPECT_TRUE(refused.records.isEmpty());

    // A quantity below zero, or a cost that does not read, refuses it as well.
    struct Refused {
        const char* qty;
        const char* cost;
        const char* message;
    };
    // A negative or exponent quantity is refused like 0. An empty cost, letters mixed with an
    // exponent, or a negative cost gets the cost message.
    for (const Refused c : {Refused{"-5", "40", "Invalid quantity for Bananas"},
                            Refused{"1e3", "40", "Invalid quantity for Bananas"},
                            Refused{"2", "", "Invalid unit cost for Bananas"},
                            Refused{"2", "abc-1e5", "Invalid unit cost for Bananas"},
                            Refused{"2", "-40", "Invalid unit cost for Bananas"}}) {
        form.lines[1].qty = c.qty;
        form.lines[1].cost = c.cost;
        const auto out = form.check(DateTime());
        EXPECT_FALSE(out.ok) << c.qty << " " << c.cost;
        EXPECT_EQ(out.message, c.message);
        EXPECT_GE(form.total(), 0) << c.qty << " " << c.cost;  // never a total below zero
    }
    EXPECT_EQ(BulkPurchaseForm::qtyError("-5"), "Enter a quantity above 0");
    EXPECT_EQ(BulkPurchaseForm::costError("abc"), "Enter a valid unit cost");

    // A cost of 0 reads as valid, so the total is 5 × 120 + 2 × 0 = 600.
    form.lines[1].qty = "2";
    form.lines[1].cost = "0";
    EXPECT_EQ(form.total(), 600);
    const auto out = form.check(env.clock().now());
    ASSERT_TRUE(out.ok);
    runTask(p.addBulkAdjustments(out.records));
    // Apples take the typed cost of 120. Bananas, typed at 0, keep their item cost of 40, and
    // their batch also opens at 40.
    EXPECT_EQ(cost(a), 120);
    EXPECT_EQ(cost(b), 40);
    EXPECT_EQ(batches(a).at(0)["quantity"].get<double>(), 5);
    EXPECT_EQ(batches(a).at(0)["costPrice"].get<double>(), 120);
    EXPECT_EQ(batches(b).at(0)["quantity"].get<double>(), 2);
    EXPECT_EQ(batches(b).at(0)["costPrice"].get<double>(), 40);
    EXPECT_EQ(lastAudit(), "Bulk purchase recorded from Acme: 2 items");
    EXPECT_EQ(BulkPurchaseForm::successText(out.supplierName),
              "Bulk purchase from Acme recorded successfully. Print Goods Receipt Note?");
    // The note lines carry the typed figures, so Bananas show a cost of 0 there.
    EXPECT_EQ(out.noteLines, (std::vector<GoodsReceiptLine>{{"Apples", 5, 120}, {"Bananas", 2, 0}}));

    // Removing the Apples line leaves only Bananas at cost 0, so the total drops to 0.
    form.removeLine(0);
    EXPECT_EQ(form.lines.size(), 1);
    EXPECT_EQ(form.total(), 0);
}

// ---- Item form ----

TEST_F(StockRulesTest, ItemFormFieldChecks) {
    struct Case {
        QString barcode;
        bool weighted;
        std::optional<QString> error;
    };
    // Barcodes are restricted only for weighted items: seven characters, all digits. Six digits
    // get the length message and seven characters with a letter get the digits message. An empty
    // barcode passes either way.
    const Case cases[] = {
        {"123456", true, QString("Weighted barcode must be 7 digits")},
        {"12345a7", true, QString("Must be digits only")},
        {"1234567", true, std::nullopt},
        {"", true, std::nullopt},
        {"123456", false, std::nullopt},
        {"12345a7", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.barcode.toStdString());
        EXPECT_EQ(ItemFormState::validateBarcode(c.barcode, c.weighted), c.error);
    }
    // Text of spaces alone counts as empty for the name and the code; a category id of 0 with no
    // categories is refused.
    EXPECT_EQ(ItemFormState::validateName("   "), QString("Name is required"));
    EXPECT_EQ(ItemFormState::validateCode("  "), QString("Required"));
    EXPECT_EQ(ItemFormState::validateCategory(0, {}), QString("Category is required"));
}

// The seen faults: a cost of "abc-1e5" saved as 0, a price of 1e20, a price of -20, a price of NaN.
TEST(ItemFormNumbers, PricesAndCostsThatDoNotReadAreRefusedNeverSaved) {
    struct Case {
        const char* text;
        bool reads;
    };
    // Only plain decimals with a dot read, and spaces around them are allowed. Exponents, comma
    // decimals, negatives, nan, inf, empty text and a 20-digit number are refused, while
    // 1000000000 is accepted.
    const Case cases[] = {{"abc-1e5", false}, {"99999999999999999999", false}, {"-20", false}, {"nan", false},
                          {"inf", false},     {"1e3", false},                  {"12,50", false}, {"", false},
                          {"12.50", true},    {" 7 ", true},                   {"0", true},      {"1000000000", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(ItemFormState::validateCost(text), c.reads ? std::nullopt : std::optional<QString>("Enter a valid cost price"));
        EXPECT_EQ(ItemFormState::validatePrice(text),
                  c.reads ? std::nullopt : std::optional<QString>("Enter a valid selling price"));
        ItemFormState form(std::nullopt, {});
        form.priceText = text;
        // numberError flags the same bad price text on a fresh form, so a save goes through the
        // same rule.
        EXPECT_EQ(form.numberError().has_value(), !c.reads);
    }
    EXPECT_EQ(ItemFormState::validateOfferPrice(""), std::nullopt);  // optional
    EXPECT_EQ(ItemFormState::validateOfferPrice("-1"), QString("Enter a valid offer price"));
    ItemFormState points(std::nullopt, {});
    points.pointsText = "abc";
    // Points text is checked only once grantPoints is on.
    EXPECT_EQ(points.numberError(), std::nullopt);  // not granted: not asked
    points.grantPoints = true;
    EXPECT_EQ(points.numberError(), QString("Enter valid points per unit"));
}

TEST_F(StockRulesTest, ANewItemOpensWithTheNextCodeAndDefaults) {
    // On an empty table the code is ITM, the sequence 0001, then the instance id's suffix in
    // capitals: KIOSK_ab12 gives AB12.
    setConfig("app_instance_id", "KIOSK_ab12");
    db().execute("DELETE FROM items");
    auto& p = startIn("isolated");
    ItemFormState form(std::nullopt, p.categories());
    form.code = p.getNextCode();
    EXPECT_EQ(form.code, "ITM-0001-AB12");
    EXPECT_TRUE(form.isPosItem);
    EXPECT_FALSE(form.isWeighted || form.isService || form.allowUnderstock || form.autoBuildEnabled ||
                 form.grantPoints);
    // A new form picks category 1 and a cost text of 0.0, and it can save at once, unlike an edit
    // form, which waits for its components.
    EXPECT_EQ(form.categoryId, 1);
    EXPECT_EQ(form.costText, "0.0");
    EXPECT_TRUE(form.canSave());
}

TEST_F(StockRulesTest, BillOfMaterialsCostLooksBeyondTheLoadedPage) {
    const qint64 flour = addItem("Flour", 10, 80, Json{{"costPrice", 50.0}});
    const qint64 sugar = addItem("Sugar", 10, 80, Json{{"costPrice", 30.0}});
    auto& p = startIn("isolated");
    // With the provider's page narrowed to no items, bomCost can find components only through the
    // lookup it is given.
    narrowPage(p, "nothing matches");
    ASSERT_TRUE(p.items().isEmpty());
    ItemFormState form(std::nullopt, p.categories());
    form.addComponent(item(flour), "2");
    form.addComponent(item(sugar), "0.5");
    const auto find = [&](qint64 id) { return p.findItemById(id); };
    // 2 × 50 + 0.5 × 30 = 115.
    EXPECT_EQ(toFixed(form.bomCost(find), 2), "115.00");
    // Each unreadable or non-positive ratio is refused, and validateRatio gives the same message
    // for all of them.
    for (const char* ratio : {"not a number", "0", "-1", "1e3", ""}) {
        EXPECT_FALSE(form.addComponent(item(flour), ratio)) << ratio;  // never taken as 1
        EXPECT_EQ(ItemFormState::validateRatio(ratio), "Enter a ratio above 0") << ratio;
    }
    EXPECT_EQ(form.components.size(), 2);
    // A third component is added and then pointed at an id that does not exist; the lookup finds
    // nothing, so the cost stays 115.
    ASSERT_TRUE(form.addComponent(item(flour), "1"));
    form.components.last().componentItemId = 9999;  // a deleted item adds nothing
    EXPECT_EQ(form.bomCost(find), 115);
}

TEST_F(StockRulesTest, TheComponentDialogOffersNeitherTheItemItselfNorServices) {
    // Cake is the item being edited, Delivery is a service, and Flour is the only item it may use.
    const qint64 cake = addItem("Cake", 0);
    addItem("Delivery", 0, 100, Json{{"isService", 1}});
    addItem("Flour", 0, 100, Json{{"code", "FL-1"}});
    auto& p = startIn("isolated");
    ItemFormState form(item(cake), p.categories());
    // The picker filters the provider's items through the form's rule.
    ItemPickerSearch search(p, [&](const Item& i) { return form.offersAsComponent(i); });
    QStringList names;
    for (const auto& i : search.items()) names << i.name;
    EXPECT_EQ(names, QStringList{"Flour"});
    // The query matches the code without regard to case ("fl-" finds FL-1). flush applies the
    // query before items() is read.
    search.setQuery("fl-");
    search.flush();
    EXPECT_EQ(search.items().size(), 1);
    search.setQuery("zzz");
    search.flush();
    EXPECT_TRUE(search.items().isEmpty());
}

TEST_F(StockRulesTest, SavingAnItem) {
    const qint64 flour = addItem("Flour", 10, 80, Json{{"costPrice", 50.0}});
    const qint64 bread = addItem("Bread", 4, 60);
    auto& p = startIn("isolated");
    loginAdmin();
    // A stored component for Bread, read later by the edit form.
    db().insert("item_components", Json{{"childItemId", bread}, {"componentItemId", flour}, {"ratio", 0.5},
                                        {"isSynced", 1}});

    // A new item: stored, and its empty component list written.
    ItemFormState add(std::nullopt, p.categories());
    // The code is trimmed on save, while the name is stored as typed, trailing space included.
    add.code = " NEW-1 ";
    add.name = "Scones ";
    add.priceText = "30";
    // An unreadable offer price fails the save and writes no row, so the count stays at 2.
    add.offerPriceText = "x";
    add.isPosItem = false;
    add.autoBuildEnabled = true;  // no components: saved off
    const auto garbled = runTask(ItemFormState::save(p, add));
    EXPECT_EQ(garbled.kind, ItemFormState::SaveOutcome::failed);
    EXPECT_EQ(garbled.message, "Enter a valid offer price");
    EXPECT_EQ(count("items"), 2);
    // An empty offer price is optional and is stored as NULL.
    add.offerPriceText = "";
    const auto saved = runTask(ItemFormState::save(p, add));
    ASSERT_EQ(saved.kind, ItemFormState::SaveOutcome::saved) << saved.message.toStdString();
    const auto row = rows("SELECT code, name, price, offerPrice, isPosItem, autoBuildEnabled FROM items WHERE id = ?",
                          {*saved.id});
    EXPECT_EQ(row[0]["code"], "NEW-1");
    EXPECT_EQ(row[0]["name"], "Scones ");
    EXPECT_EQ(row[0]["price"].get<double>(), 30);
    EXPECT_TRUE(row[0]["offerPrice"].is_null());
    EXPECT_EQ(row[0]["isPosItem"].get<int>(), 0);
    EXPECT_EQ(row[0]["autoBuildEnabled"].get<int>(), 0);

    // An edit with another item's code is refused; its own code is accepted.
    ItemFormState edit(item(bread), p.categories());
    // An edit form cannot save while its components are still loading.
    EXPECT_EQ(edit.componentsLoad(), ItemFormState::ComponentsLoad::loading);
    EXPECT_FALSE(edit.canSave());
    edit.loadComponents([&](qint64 id) { return p.getItemComponents(id); });
    ASSERT_TRUE(edit.canSave());
    ASSERT_EQ(edit.components.size(), 1);
    EXPECT_EQ(edit.components[0].componentName, QString("Flour"));
    // C-Flour is the code of the Flour item, so it clashes; C-Bread is Bread's own code, so the
    // next save is accepted.
    edit.code = "C-Flour";
    const auto dup = runTask(ItemFormState::save(p, edit));
    EXPECT_EQ(dup.kind, ItemFormState::SaveOutcome::duplicateCode);
    EXPECT_EQ(dup.message, "An item with code \"C-Flour\" already exists. Please use a different code.");
    edit.code = "C-Bread";
    // With its one loaded component, auto-build stays on, unlike the new item with none. The
    // component count stays at 1.
    edit.autoBuildEnabled = true;
    EXPECT_EQ(runTask(ItemFormState::save(p, edit)).kind, ItemFormState::SaveOutcome::saved);
    EXPECT_EQ(value("SELECT autoBuildEnabled FROM items WHERE id = ?", {bread}).get<int>(), 1);
    EXPECT_EQ(count("item_components"), 1);
}

// A scan sells the first item holding the text, so no second item may take it.
TEST_F(StockRulesTest, ASecondItemMayNotTakeABarcodeAnotherItemHas) {
    const qint64 flour = addItem("Flour", 10, 80, Json{{"barcode", "6001234"}});
    addItem("Sugar", 10, 80, Json{{"code", "SUG-1"}});
    auto& p = startIn("isolated");
    loginAdmin();
    struct Case {
        std::optional<qint64> edited;
        const char* barcode;
        ItemFormState::SaveOutcome::Kind kind;
        const char* message;
    };
    // The barcode is trimmed before the check, and it is also compared with other items' codes,
    // since SUG-1 is Sugar's code. Editing Flour with its own barcode is not a clash.
    const Case cases[] = {
        {std::nullopt, "6001234", ItemFormState::SaveOutcome::duplicateBarcode, "Barcode already used by Flour"},
        {std::nullopt, " 6001234 ", ItemFormState::SaveOutcome::duplicateBarcode, "Barcode already used by Flour"},
        {std::nullopt, "SUG-1", ItemFormState::SaveOutcome::duplicateBarcode, "Barcode already used by Sugar"},
        {flour, "6001234", ItemFormState::SaveOutcome::saved, ""},  // its own barcode
        {std::nullopt, "6009999", ItemFormState::SaveOutcome::saved, ""},
    };
    // Each new item gets a distinct code, so only the barcode can clash.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.barcode);
        ItemFormState form(c.edited ? std::optional<Item>(item(*c.edited)) : std::nullopt, p.categories());
        // Loaded for every form, since an edit form refuses to save until its components are
        // loaded.
        form.loadComponents([&](qint64 id) { return p.getItemComponents(id); });
        if (!c.edited) {
            form.code = QStringLiteral("NEW-%1").arg(++n);
            form.name = "New";
        }
        form.barcode = c.barcode;
        const auto out = runTask(ItemFormState::save(p, form));
        EXPECT_EQ(out.kind, c.kind);
        if (c.kind != ItemFormState::SaveOutcome::saved) { EXPECT_EQ(out.message, c.message); }
    }
    // Only Flour holds that barcode at the end, whatever spacing was typed.
    EXPECT_EQ(value("SELECT COUNT(*) FROM items WHERE barcode LIKE '%6001234%'").get<qint64>(), 1);
}

// A sale or pre-order made while the form was open moves the row; the save must not undo it.
TEST_F(StockRulesTest, EditingAnItemKeepsTheStockMovedMeanwhile) {
    const qint64 bread = addItem("Bread", 4, 60);
    auto& p = startIn("isolated");
    loginAdmin();
    ItemFormState edit(item(bread), p.categories());
    edit.loadComponents([&](qint64 id) { return p.getItemComponents(id); });
    // The row changes after the form has loaded it.
    db().execute("UPDATE items SET stockQuantity = 9, reservedQuantity = 2, selectionCount = 5 WHERE id = ?",
                 {bread});
    edit.name = "Brown Bread";
    // The save writes the form's fields but leaves the stock, reserved and selection counts as
    // they stand in the row.
    EXPECT_EQ(runTask(ItemFormState::save(p, edit)).kind, ItemFormState::SaveOutcome::saved);
    const auto row = rows("SELECT name, stockQuantity, reservedQuantity, selectionCount FROM items WHERE id = ?",
                          {bread});
    EXPECT_EQ(row[0]["name"], "Brown Bread");
    EXPECT_EQ(row[0]["stockQuantity"].get<double>(), 9);
    EXPECT_EQ(row[0]["reservedQuantity"].get<double>(), 2);
    EXPECT_EQ(row[0]["selectionCount"].get<int>(), 5);
}

TEST_F(StockRulesTest, StoredComponentsSurviveAFailedLoadAndServiceItems) {
    const qint64 flour = addItem("Flour", 10);
    const qint64 bread = addItem("Bread", 4);
    auto& p = startIn("isolated");
    loginAdmin();
    p.setItemComponents(bread, {ItemComponent{std::nullopt, bread, flour, 2, QString("Flour"), false}});
    ASSERT_EQ(count("item_components"), 1);

    // A failed load lets the form save, with no components. That empty list is not taken as a
    // cleared one, so the stored component stays.
    ItemFormState failed(item(bread), p.categories());
    failed.loadComponents([](qint64) -> QList<ItemComponent> { throw AppError("disk I/O error"); });
    EXPECT_TRUE(failed.canSave());
    EXPECT_TRUE(failed.components.isEmpty());
    EXPECT_EQ(runTask(ItemFormState::save(p, failed)).kind, ItemFormState::SaveOutcome::saved);
    EXPECT_EQ(count("item_components"), 1);

    // A service item saved with its components cleared keeps the stored ones as well.
    ItemFormState service(item(bread), p.categories());
    service.loadComponents([&](qint64 id) { return p.getItemComponents(id); });
    service.components.clear();
    service.isService = true;
    EXPECT_EQ(runTask(ItemFormState::save(p, service)).kind, ItemFormState::SaveOutcome::saved);
    EXPECT_EQ(count("item_components"), 1);

    // Only a load that succeeded, followed by clearing, on an item that is not a service, deletes
    // the stored components.
    ItemFormState cleared(item(bread), p.categories());
    cleared.isService = false;
    cleared.loadComponents([&](qint64 id) { return p.getItemComponents(id); });
    cleared.components.clear();
    EXPECT_EQ(runTask(ItemFormState::save(p, cleared)).kind, ItemFormState::SaveOutcome::saved);
    EXPECT_EQ(count("item_components"), 0);
}

TEST_F(StockRulesTest, AFailedSaveReportsTheStoreError) {
    auto& p = startIn("isolated");
    loginAdmin();
    ItemFormState form(std::nullopt, p.categories());
    form.code = "X-1";
    form.name = "Thing";
    form.categoryId = 424242;  // refused by the category's foreign key
    const auto out = runTask(ItemFormState::save(p, form));
    EXPECT_EQ(out.kind, ItemFormState::SaveOutcome::failed);
    // The message is a fixed prefix followed by the store's error.
    EXPECT_TRUE(out.message.startsWith("Error saving item: ")) << out.message.toStdString();
}

// ---- Categories ----

TEST_F(StockRulesTest, TheDefaultCategoryIsNeverDeleted) {
    // The category is renamed, so the rule is shown to go by id 1 and not by name.
    db().execute("UPDATE categories SET name = 'Everything' WHERE id = 1");
    const qint64 rice = addItem("Rice", 1);
    auto& p = startIn("isolated");
    // The delete throws, and neither the category nor the items in it are removed.
    EXPECT_THROW(runTask(p.deleteCategory(1)), AppError);
    EXPECT_EQ(value("SELECT COUNT(*) FROM items WHERE id = ?", {rice}).get<int>(), 1);
    EXPECT_EQ(value("SELECT COUNT(*) FROM categories WHERE id = 1").get<int>(), 1);
}

// ---- Adjustments history ----

TEST_F(StockRulesTest, AChosenRangeReplacesTheListAndReloadsKeepIt) {
    const qint64 milk = addItem("Milk", 100);
    // Seven adjustments, one per day at 18:00, each with a quantity equal to its day.
    for (int day = 1; day <= 7; ++day)
        db().insert("stock_adjustments",
                    Json{{"itemId", milk}, {"itemName", "Milk"}, {"quantity", day}, {"balanceBefore", 0},
                         {"costPrice", 0}, {"reason", "Purchase"},
                         {"dateTime", str(DateTime::local(2024, 1, day, 18).toIso())}, {"isSynced", 1}});
    auto& p = startIn("isolated");
    ASSERT_EQ(p.adjustments().size(), 7);
    // Days 3 to 5 inclusive, listed newest first: 5, 4, 3.
    const auto [start, end] = StockReports::adjustmentsRange(QDate(2024, 1, 3), QDate(2024, 1, 5));
    p.setAdjustmentsRange(start, end);
    QList<double> shown;
    for (const auto& a : p.adjustments()) shown << a.quantity;
    EXPECT_EQ(shown, (QList<double>{5, 4, 3}));
    // A reload keeps the chosen range. Loading more within it adds nothing, since all three are
    // already shown.
    reload();
    EXPECT_EQ(p.adjustments().size(), 3);
    p.loadMoreAdjustments(start, end);
    EXPECT_EQ(p.adjustments().size(), 3);
    // Clearing the range brings all seven back.
    p.setAdjustmentsRange(std::nullopt, std::nullopt);
    EXPECT_EQ(p.adjustments().size(), 7);
}

TEST_F(StockRulesTest, AdjustmentsCsvAndPrintRows) {
    StockAdjustment a;
    a.itemName = "Beef";
    a.quantity = -3;
    a.balanceBefore = 10;
    a.reason = "Return to Supplier: Acme (Bad, smelly)";
    a.dateTime = DateTime::local(2024, 1, 3, 9, 5, 7, 120, 5);
    a.supplierName = "Acme";
    StockAdjustment b;
    b.itemName = "Mince";
    b.quantity = 0.125;
    b.balanceBefore = 2.5;
    b.reason = "Purchase";
    b.dateTime = DateTime::local(2024, 1, 4, 10);
    StockAdjustment zero = b;
    zero.quantity = 0;

    // An empty list still yields the header line.
    EXPECT_EQ(StockReports::adjustmentsCsv({}), "Item,Quantity,Reason,Before,After,Date,Supplier\n");
    // After is before plus quantity (10 − 3 = 7, 2.5 + 0.125 = 2.625). A field with a comma is
    // quoted, numbers print without trailing zeros, and a missing supplier leaves the last field
    // empty.
    EXPECT_EQ(StockReports::adjustmentsCsv({a, b}),
              "Item,Quantity,Reason,Before,After,Date,Supplier\n"
              "Beef,-3,\"Return to Supplier: Acme (Bad, smelly)\",10,7,2024-01-03 09:05:07.120005,Acme\n"
              "Mince,0.125,Purchase,2.5,2.625,2024-01-04 10:00:00.000,\n");

    // A name a spreadsheet would split or run as a formula stays one plain text cell.
    StockAdjustment odd = b;
    odd.itemName = "=1+1, \"x\"";
    odd.reason = "Spoilage: -leak";
    odd.supplierName = "@Acme";
    // A cell starting with = or @ gets a leading apostrophe, and quotes inside a quoted cell are
    // doubled. In "Spoilage: -leak" the minus is not at the start of the cell, so it stays
    // unchanged.
    EXPECT_EQ(StockReports::adjustmentsCsv({odd}),
              "Item,Quantity,Reason,Before,After,Date,Supplier\n"
              "\"'=1+1, \"\"x\"\"\",0.125,Spoilage: -leak,2.5,2.625,2024-01-04 10:00:00.000,'@Acme\n");

    const auto fmt = [](double v) { return StockReports::csvNumber(v); };
    // The printed table keeps item, quantity and month/day. A positive quantity gets a plus sign,
    // while zero and negative values print as they are.
    const auto table = StockReports::adjustmentsTable({a, b, zero}, fmt);
    EXPECT_EQ(table.title, "STOCK ADJUSTMENTS");
    EXPECT_EQ(table.headers, (QStringList{"ITEM", "QTY", "DATE"}));
    EXPECT_EQ(table.colWidths, (std::vector<int>{6, 3, 3}));
    EXPECT_EQ(table.rows, (std::vector<QStringList>{{"Beef", "-3", "01/03"}, {"Mince", "+0.125", "01/04"},
                                                    {"Mince", "0", "01/04"}}));

    Item svc;
    svc.name = "Delivery";
    svc.isService = true;
    // Unified mode puts BRANCH in the title; isolated mode uses the plain title.
    const auto balances = StockReports::stockBalancesTable({svc}, fmt, "unified");
    EXPECT_EQ(balances.title, "BRANCH STOCK BALANCES");
    EXPECT_EQ(balances.colWidths, (std::vector<int>{9, 3}));
    EXPECT_EQ(StockReports::stockBalancesTable({}, fmt, "isolated").title, "STOCK BALANCES");
    // Stock counts as healthy from 5 up.
    EXPECT_TRUE(StockReports::isHealthyStock(5));
    EXPECT_FALSE(StockReports::isHealthyStock(4.999));
}

TEST_F(StockRulesTest, TheAuditRangeCoversItsWholeLastDay) {
    auto& p = startIn("isolated");
    // The entry is stamped 23:30, so a range for that day has to reach the end of the day to
    // include it.
    env.clock().set(DateTime::local(2024, 3, 5, 23, 30));
    p.logAudit(AuditAction::stockAdjusted, "late entry");
    const auto [start, end] = StockReports::auditRange(QDate(2024, 3, 5), QDate(2024, 3, 5));
    p.setAuditFilter(start, end);
    ASSERT_FALSE(p.auditLogs().isEmpty());
    EXPECT_EQ(p.auditLogs().first().details, "late entry");
    // The range for the day before leaves it out.
    const auto [s2, e2] = StockReports::auditRange(QDate(2024, 3, 4), QDate(2024, 3, 4));
    p.setAuditFilter(s2, e2);
    for (const auto& log : p.auditLogs()) EXPECT_NE(log.details, "late entry");
}

// ---- Rights ----

TEST(BackOfficeRights, ManagersNeedThePagePermissionRegularCashiersNeverEdit) {
    const auto cashier = [](CashierRole role, QStringList permissions) {
        Cashier c;
        c.role = role;
        c.permissions = permissions;
        return std::optional<Cashier>(c);
    };
    // Admins pass without any permission. Managers need the page's own permission, regular
    // cashiers are refused even with it, and no cashier at all is refused.
    EXPECT_TRUE(BackOfficeRights::canManage(cashier(CashierRole::admin, {}), "items"));
    EXPECT_TRUE(BackOfficeRights::canManage(cashier(CashierRole::manager, {"items"}), "items"));
    EXPECT_FALSE(BackOfficeRights::canManage(cashier(CashierRole::manager, {"stock_levels"}), "items"));
    EXPECT_FALSE(BackOfficeRights::canManage(cashier(CashierRole::regular, {"items"}), "items"));
    EXPECT_FALSE(BackOfficeRights::canManage(std::nullopt, "items"));
    // Managers may record stock with no permissions, regular cashiers may not even with
    // stock_levels, and no cashier may not.
    EXPECT_TRUE(BackOfficeRights::canRecordStock(cashier(CashierRole::manager, {})));
    EXPECT_FALSE(BackOfficeRights::canRecordStock(cashier(CashierRole::regular, {"stock_levels"})));
    EXPECT_FALSE(BackOfficeRights::canRecordStock(std::nullopt));
}

// ---- Template editor ----

TEST_F(StockRulesTest, TemplateEditorChecksAndPlaceholders) {
    const qint64 carcass = addItem("Carcass", 10, 100, Json{{"costPrice", 300.0}});
    const qint64 steak = addItem("Steak", 0, 100, Json{{"costPrice", 500.0}});
    const qint64 gone = addItem("Gone", 0);
    auto& p = startIn("isolated");
    const auto find = [&](qint64 id) { return p.findItemById(id); };

    TemplateEditorState editor;
    // build checks the name, then the input item, then the output rows.
    EXPECT_EQ(editor.build(std::nullopt).error, QString("Please enter a template name"));
    editor.name = " Beef ";
    EXPECT_EQ(editor.build(std::nullopt).error, QString("Please select an input item"));
    editor.inputItem = item(carcass);
    editor.rows[0].qty = "4";  // a quantity without an item
    editor.addRow();
    editor.rows[1].item = item(steak);  // an item without a quantity
    // A row with no item and a row with no quantity are both left out, so no valid output remains.
    EXPECT_EQ(editor.build(std::nullopt).error, QString("Add at least one valid output item"));
    // A quantity typed on a row that has an item but does not read is named with the item, rather
    // than the row being dropped.
    for (const char* typed : {"abc", "-2", "1e3"}) {
        editor.rows[1].qty = typed;  // never left out without a word
        EXPECT_EQ(editor.build(std::nullopt).error, QString("Enter a valid quantity for Steak")) << typed;
    }
    editor.rows[1].qty = "2.5";
    // The name is trimmed, and the output's cost defaults to the item's cost of 500.
    auto out = editor.build(std::nullopt);
    ASSERT_FALSE(out.error);
    EXPECT_EQ(out.value.name, "Beef");
    ASSERT_EQ(out.value.outputs.size(), 1);
    EXPECT_EQ(out.value.outputs[0].defaultQty, 2.5);
    EXPECT_EQ(out.value.outputs[0].defaultCost, 500);
    // The first call removes the row with no item. The second would remove the only remaining row,
    // so that row is kept.
    editor.removeRow(0);
    editor.removeRow(0);  // the last row stays
    EXPECT_EQ(editor.rows.size(), 1);

    // A stored template whose items are gone opens with placeholders.
    runTask(p.addBreakdownTemplate(out.value));
    BreakdownTemplate stored = p.breakdownTemplates().first();
    BreakdownTemplateOutput ghost;
    ghost.itemId = gone + 1000;  // an item that is gone
    ghost.itemName = "Gone";
    ghost.defaultQty = 1;
    stored.outputs.append(ghost);
    TemplateEditorState opened;
    // load looks up each output. A missing item becomes a placeholder that keeps the stored name
    // and has no id.
    opened.load(stored, find);
    ASSERT_EQ(opened.rows.size(), 2);
    EXPECT_EQ(opened.rows[0].qty, "2.5");
    EXPECT_EQ(opened.rows[1].item->name, "Gone");
    EXPECT_FALSE(opened.rows[1].item->id);
    const auto resaved = opened.build(stored.id);
    ASSERT_FALSE(resaved.error);
    EXPECT_EQ(resaved.value.outputs.size(), 1);  // the placeholder row is left out

    // An input item that is missing and has no stored name loads as Deleted Item, and build
    // refuses it.
    BreakdownTemplate orphan = stored;
    orphan.inputItemId = 424242;
    orphan.inputItemName.reset();
    opened.load(orphan, find);
    EXPECT_EQ(opened.inputItem->name, "Deleted Item");
    EXPECT_EQ(opened.build(stored.id).error, QString("Please select an input item"));
}

// ---- Printing ----

TEST(BackOfficePrinting, WithoutAPrinterEachCallReportsNotConnected) {
    QStringList errors;
    // reportError is a static hook. It is set back to nullptr afterwards, so later tests do not
    // see it.
    UnconnectedBackOfficePrinting::reportError = [&](const QString& e) { errors << e; };
    // With no instance set, instance() returns the unconnected default, and each call below
    // reports not connected through the hook.
    BackOfficePrinting::setInstance(nullptr);
    BackOfficePrinting::instance().printTableReport({}, {"ITEM"}, "STOCK BALANCES", {12});
    BackOfficePrinting::instance().printGoodsReceiptNote(std::nullopt, {}, nullptr, "Shop", "Acme", 0);
    UnconnectedBackOfficePrinting::reportError = nullptr;
    EXPECT_EQ(errors, (QStringList{"Table report failed: Printer not connected",
                                   "Failed to print GRN: Printer not connected"}));
}
