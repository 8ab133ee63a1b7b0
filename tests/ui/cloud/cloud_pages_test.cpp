/*
 * Exercises the cloud-backed pages against the fixture's fake HTTP server and recording cloud
 * double: onboarding from the landing page to the PIN login, inter-store transfers, and stock
 * requests. Items and stock requests are seeded straight into SQLite. PagesTest adds helpers to
 * insert items, to find the visible widget of a type among the window's children, where dialogs
 * and pushed pages appear, and to reach the item search page. Onboarding tests wrap the screen in
 * a PageNavigator so the move to the login page can be seen. Transfer tests seed one branch and
 * wait for the first history fetch. Stock request tests install a recording printer and remove it
 * on teardown.
 */
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "providers/backoffice/back_office_printing.h"
#include "providers/settings/admin_password.h"
#include "screens/cloud/cloud_item_search.h"
#include "screens/cloud/inter_store_transfer_screen.h"
#include "screens/cloud/onboarding_screen.h"
#include "screens/cloud/stock_request_dialogs.h"
#include "screens/cloud/stock_request_screen.h"
#include "screens/start/landing_screen.h"
#include "screens/start/login_screen.h"
#include "ui/cloud/cloud_screen_fixture.h"
#include "widgets/item_search_delegate.h"
#include "widgets/look.h"
#include "widgets/page_navigator.h"

namespace {

struct PagesTest : CloudScreenTest {
    SqliteDb& db() { return DatabaseService::instance().database(); }
    // Inserts an item already marked synced with code "C-" plus its name, and returns the new row
    // id that later expectations use as itemId; the incoming transfer test relies on that code
    // form.
    qint64 addItem(const QString& name, double stock) {
        return db().insert("items", Json{{"code", str("C-" + name)}, {"name", str(name)}, {"price", 100.0}, {"costPrice", 40.0},
                                         {"categoryId", 1}, {"stockQuantity", stock}, {"isSynced", 1}});
    }
    template <typename T>
    T* visibleChild(const QString& name = {}) const {
        // findChildren also returns widgets that are hidden, such as earlier pages or dialogs, so
        // only a visible one counts; an empty name matches any object name.
        for (auto* w : window.findChildren<T*>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }
    CloudItemSearchPage* searchPage() const { return visibleChild<CloudItemSearchPage>(); }
};

// ---- Onboarding ----

struct OnboardingScreenTest : PagesTest {
    PageNavigator* nav = nullptr;
    OnboardingScreen* openOnboarding() {
        auto* screen = new OnboardingScreen;
        // Mounting a PageNavigator around the screen lets tests check navigation through
        // nav->currentPage().
        nav = mount(new PageNavigator(screen));
        return screen;
    }
};

}  // namespace

TEST_F(OnboardingScreenTest, TheLandingLeadsToTheOnboarding) {
    auto* landing = new LandingScreen;
    nav = mount(new PageNavigator(landing));
    landing->cloudSetupButton()->click();
    // The cloud setup button on the landing page must push the onboarding screen onto the
    // navigator.
    EXPECT_TRUE(waitFor([this] { return qobject_cast<OnboardingScreen*>(nav->currentPage()) != nullptr; }));
}

TEST_F(OnboardingScreenTest, FromTheChoicePageToTheLoginKeepingStepAndEntriesOnEachFailure) {
    // A terminal whose first launch is over ends on the PIN login.
    store().completeFirstLaunch();
    OnboardingScreen* s = openOnboarding();
    EXPECT_EQ(s->pageIndex(), 0);
    QTest::mouseClick(s->onlineCard(), Qt::LeftButton);
    // Page 0 is the choice page; clicking the online card moves on to the company step.
    EXPECT_EQ(s->pageIndex(), 1);
    EXPECT_EQ(s->heading()->text(), "Link your\ncompany.");

    // An ID made only of spaces counts as missing, which gives a warning rather than a request.
    s->companyIdField()->controller()->setText("  ");
    s->companyPasswordField()->controller()->setText("company-secret");
    s->stepButton()->click();
    EXPECT_TRUE(waitForToast("Please enter both Company ID and Password."));
    EXPECT_EQ(toastColour(), Look::roles().warning);

    s->companyIdField()->controller()->setText("C-1");
    s->companyPasswordField()->controller()->setText("nope");
    s->stepButton()->click();
    EXPECT_TRUE(waitFor([&] { return toastColour() == Look::roles().danger; }));
    EXPECT_EQ(s->flow().step, 1);
    // A refused login keeps the company step and what the user typed.
    EXPECT_EQ(s->companyIdField()->text(), "C-1");

    // Surrounding spaces are accepted here, so the company password is trimmed, unlike the
    // administrator password below.
    s->companyPasswordField()->controller()->setText(" company-secret ");
    s->stepButton()->click();
    // The step must be 2 and no longer busy before the branch controls are touched.
    ASSERT_TRUE(waitFor([s] { return s->flow().step == 2 && !s->flow().isBusy; }));
    EXPECT_EQ(s->heading()->text(), "Select your\nbranch.");
    ASSERT_EQ(s->branchChoice()->count(), 2);

    s->branchChoice()->setCurrentIndex(0);
    // Emitted by hand because a programmatic index change does not emit activated.
    emit s->branchChoice()->activated(0);
    s->linkKeyField()->controller()->setText("branch-secret");
    fake.http().enqueue(FakeHttpServer::json(R"({"success":false})"));
    s->stepButton()->click();
    EXPECT_TRUE(waitForToast("Linking failed"));
    EXPECT_EQ(s->flow().step, 2);
    EXPECT_EQ(s->linkKeyField()->text(), "branch-secret");
    EXPECT_TRUE(s->stepButton()->isVisible());

    // The queued refusal is used up, so this click links; the download that follows fails, and its
    // message reaches the toast wrapped in the setup error prefixes.
    cloud->downloadResult = "Error: Device not linked";
    s->stepButton()->click();
    EXPECT_TRUE(waitForToast("Setup Error: Exception: Error: Device not linked"));
    EXPECT_EQ(s->flow().step, 2);
    // After a failed download the flow stays on the branch step and hides the download view.
    EXPECT_FALSE(s->downloadView()->isVisible());

    cloud->downloadResult = "Sync completed";
    s->stepButton()->click();
    EXPECT_TRUE(waitFor([this] { return qobject_cast<LoginScreen*>(nav->currentPage()) != nullptr; }));
    // Only a successful link and download lead on to the PIN login and leave the terminal marked
    // as linked.
    EXPECT_EQ(env->prefs().getBool("is_cloud_linked"), true);
}

TEST_F(OnboardingScreenTest, TheGearOpensTheAddressBehindTheAdministratorPassword) {
    OnboardingScreen* s = openOnboarding();
    s->gearButton()->click();
    setText(dialog(), "Password", "open-sesame ");
    clickInDialog("VERIFY");
    EXPECT_TRUE(waitForToast("Incorrect Password"));
    ASSERT_NE(dialog(), nullptr);
    // A wrong password keeps the access dialog open rather than opening the connection dialog.
    EXPECT_EQ(dialog()->content()->objectName(), "adminAccessDialog");

    setText(dialog(), "Password", "open-sesame");
    clickInDialog("VERIFY");
    // Once the password is verified, the dialog content is replaced by the connection dialog.
    ASSERT_TRUE(waitFor([this] { return dialog() && dialog()->content()->objectName() == "connectionDialog"; }));
    auto* url = dialog()->findChild<AppTextField*>("API Endpoint URL");
    EXPECT_EQ(url->text(), fake.baseUrl());
    clickInDialog("RESET TO DEFAULT URL");
    EXPECT_EQ(url->text(), CloudService::defaultBaseUrl());
    clickInDialog("CANCEL");
    // RESET TO DEFAULT URL only fills the field; CANCEL discards it, so the stored address is
    // unchanged.
    EXPECT_EQ(env->prefs().getString("cloud_base_url"), fake.baseUrl());

    // Opens the connection dialog directly, skipping the password step already covered above.
    s->_showConnectionDialog();
    setText(dialog(), "API Endpoint URL", " cloud.test.example/api/ ");
    clickInDialog("SAVE");
    // The entry " cloud.test.example/api/ " is trimmed, given an https scheme and stripped of its
    // trailing slash before saving.
    EXPECT_TRUE(waitForToast("API URL updated: https://cloud.test.example/api"));
    EXPECT_EQ(dialog(), nullptr);
}

// ---- Transfers ----

namespace {
struct TransferScreenTest : PagesTest {
    InterStoreTransferScreen* open() {
        // One branch with id 8 is seeded; the later expectations that a transfer goes to branch 8
        // rely on it.
        cloud->branchList = Json::array({Json{{"id", 8}, {"name", "Kilimani"}}});
        auto* s = mount(new InterStoreTransferScreen(store()));
        // The screen loads branches and history asynchronously, so tests start only after both
        // have arrived.
        EXPECT_TRUE(waitFor([this] { return store().branches().size() == 1 && cloud->historyFetches > 0; }));
        return s;
    }
};
}  // namespace

TEST_F(TransferScreenTest, TheDateChipNamesTheRangeAndAskesForTheHistoryAgain) {
    InterStoreTransferScreen* s = open();
    EXPECT_EQ(s->dateChip()->text(), "ALL DATES");
    EXPECT_FALSE(s->resetDates()->isVisible());
    EXPECT_TRUE(s->historyEmpty()->isVisible());
    const int before = cloud->historyFetches;
    s->applyRange(std::make_pair(QDate(2025, 1, 5), QDate(2025, 2, 10)));
    // Applying a range must fetch the history again, exactly once.
    EXPECT_TRUE(waitFor([&] { return cloud->historyFetches == before + 1; }));
    // A range from 5 January to 10 February is named by month abbreviation and two-digit day.
    EXPECT_EQ(s->dateChip()->text(), "JAN 05 - FEB 10");
    EXPECT_TRUE(s->resetDates()->isVisible());
    s->resetDates()->click();
    EXPECT_TRUE(waitFor([&] { return s->dateChip()->text() == "ALL DATES"; }));
}

TEST_F(TransferScreenTest, AHistoryScrolledToItsEndAsksForTheNextPage) {
    for (int i = 1; i <= 120; ++i)
        cloud->history.push_back(Json{{"id", i}, {"from_branch_id", i % 2 ? 7 : 8}, {"to_branch", "Kilimani"},
                                      {"from_branch", "Westlands"}, {"status", "Shipped"}, {"created_at", "2025-01-05 10:00:00"}});
    InterStoreTransferScreen* s = open();
    // Of the 120 entries the first page brings 50 rows, and the list adds one extra row for the
    // spinner, hence 51.
    ASSERT_TRUE(waitFor([s] { return s->historyModel()->rowCount() == 51; }));  // a page and the spinner row
    s->historyList()->scrollToBottom();
    // Scrolling to the end fetches the next page: 100 rows plus the spinner row.
    EXPECT_TRUE(waitFor([s] { return s->historyModel()->rowCount() == 101; }));
    // Rows keep the server's order, and the title is built from the id and the sending branch.
    EXPECT_EQ(s->historyModel()->index(0, 0).data().toString(), "TR#1 From: Westlands");
}

TEST_F(TransferScreenTest, ANewTransferIsSentOnlyWithADestinationAndALine) {
    const qint64 milk = addItem("Milk", 20);
    InterStoreTransferScreen* s = open();
    s->newTransferButton()->click();
    AppDialog* d = dialog();
    ASSERT_NE(d, nullptr);
    auto* send = d->findChild<QPushButton*>("CONFIRM & SEND");
    // Send stays disabled until there is both a destination and at least one line; a destination
    // alone is not enough.
    EXPECT_FALSE(send->isEnabled());
    auto* destination = d->findChild<QComboBox*>("Destination Branch");
    destination->setCurrentIndex(0);
    emit destination->activated(0);
    EXPECT_FALSE(send->isEnabled());

    clickInDialog("ADD PRODUCT");
    AppDialog* add = dialog();
    ASSERT_NE(add, d);
    // The Product button opens the item search page, whose results load asynchronously.
    clickInDialog("Product");
    ASSERT_TRUE(waitFor([this] { return searchPage() && searchPage()->model()->rowCount() > 0; }));
    searchPage()->choose(0);
    EXPECT_TRUE(waitFor([add] { return add->findChild<QPushButton*>("Product")->text() == "Milk"; }));
    setText(add, "Quantity", "2");
    clickInDialog("ADD TO LIST");
    // ADD TO LIST closes the nested dialog and returns to the transfer dialog, which must now
    // enable send.
    EXPECT_TRUE(waitFor([&] { return dialog() == d; }));
    EXPECT_TRUE(send->isEnabled());
    QStringList shown;
    for (auto* l : d->findChildren<QLabel*>()) shown << l->text();
    // Line quantities are shown with one decimal, so 2 appears as 2.0.
    EXPECT_TRUE(shown.contains("Quantity: 2.0")) << shown.join("|").toStdString();

    send->click();
    EXPECT_TRUE(waitForToast("Transfer sent successfully!"));
    ASSERT_EQ(cloud->initiated.size(), 1u);
    EXPECT_EQ(cloud->initiated[0]["to_branch_id"], 8);
    EXPECT_EQ(cloud->initiated[0]["items"], Json::array({Json{{"itemId", milk}, {"name", "Milk"}, {"qty", 2.0}}}));
    // A transfer started from scratch answers no request, so request_local_id is sent as null.
    EXPECT_EQ(cloud->initiated[0]["request_local_id"], nullptr);
}

TEST_F(TransferScreenTest, ReceivingAndFulfillingSendTheFieldsAsTyped) {
    addItem("Milk", 20);
    cloud->incomingTransfers.setValue(Json::array({Json{{"id", 31}, {"from_branch_name", "Kilimani"}, {"initiated_by", "Ann"},
                                                        {"created_at", "2025-01-05 10:00:00"},
                                                        {"items", Json::array({Json{{"item_code", "C-Milk"}, {"item_name", "Milk"},
                                                                                    {"qty_shipped", 4}}})}}}));
    cloud->internalRequests.setValue(Json::array({Json{{"requester_name", "Kilimani"}, {"requester_branch_id", "8"},
                                                       {"requester_local_id", 14}, {"dateTime", "2025-01-06T09:00:00"},
                                                       {"items", Json::array({Json{{"itemId", 3}, {"itemName", "Milk"}, {"orderedQty", 6}},
                                                                              Json{{"itemId", 4}, {"itemName", "Bread"}, {"orderedQty", 2}}})}}}));
    InterStoreTransferScreen* s = open();
    s->tabs()->setCurrentIndex(1);
    // The receive button is named after the transfer id, and its quantity fields after each item
    // code.
    auto* receive = s->incomingPanel()->findChild<QPushButton*>("receive-31");
    ASSERT_NE(receive, nullptr);
    receive->click();
    setText(dialog(), "qty-C-Milk", "3.5");
    clickInDialog("CONFIRM & RECEIVE");
    EXPECT_TRUE(waitForToast("Transfer received and stock updated!"));
    ASSERT_EQ(cloud->received.size(), 1u);
    EXPECT_EQ(cloud->received[0]["transfer_id"], 31);
    // Items are sent keyed by item code with the typed 3.5, not the shipped 4.
    EXPECT_EQ(cloud->received[0]["items"], (Json{{"C-Milk", 3.5}}));

    s->tabs()->setCurrentIndex(2);
    // The dispatch button is named after the requester's local id, and its quantity fields after
    // each itemId.
    auto* dispatch = s->requestsPanel()->findChild<QPushButton*>("dispatch-14");
    ASSERT_NE(dispatch, nullptr);
    dispatch->click();
    AppDialog* d = dialog();
    setText(d, "qty-4", "");
    clickInDialog("CONFIRM DISPATCH");
    processEvents(30);
    EXPECT_TRUE(cloud->initiated.empty());  // a cleared field sends nothing
    // A cleared quantity blocks the dispatch: nothing is sent and the dialog stays open.
    EXPECT_EQ(dialog(), d);
    setText(d, "qty-4", "0");
    clickInDialog("CONFIRM DISPATCH");
    EXPECT_TRUE(waitForToast("Dispatch successful!"));
    ASSERT_EQ(cloud->initiated.size(), 1u);
    EXPECT_EQ(cloud->initiated[0]["to_branch_id"], 8);
    // The requester's branch id, stored as the string "8", is sent as the number 8, and its local
    // id ties the dispatch to the request.
    EXPECT_EQ(cloud->initiated[0]["request_local_id"], 14);
    // The untouched line sends its ordered 6 as 6.0, while the typed 0 is still sent as 0.0.
    EXPECT_EQ(cloud->initiated[0]["items"], Json::array({Json{{"itemId", 3}, {"qty", 6.0}}, Json{{"itemId", 4}, {"qty", 0.0}}}));
}

// ---- Stock requests ----

namespace {
struct StockRequestScreenTest : PagesTest {
    std::shared_ptr<RecordingBackOfficePrinting> printing = std::make_shared<RecordingBackOfficePrinting>();
    // Replaces the back office printing instance with a recorder so print calls can be inspected;
    // the destructor clears it again for the next test.
    StockRequestScreenTest() { BackOfficePrinting::setInstance(printing); }
    ~StockRequestScreenTest() override { BackOfficePrinting::setInstance(nullptr); }

    // Each call inserts a new supplier, a request and one line, then reloads the store so a screen
    // mounted afterwards sees it; the default device id gives the title its terminal suffix.
    qint64 addRequest(qint64 itemId, double ordered, double dispatched, double received, const char* status,
                      const char* device = "5f2a09_abcd") {
        const qint64 supplier = db().insert("suppliers", Json{{"name", "Fresh Farms"}, {"isSynced", 1}});
        const qint64 id = db().insert("stock_requests", Json{{"supplierId", supplier}, {"dateTime", "2025-01-10T09:00:00.000"},
                                                             {"status", status}, {"requestType", "External"},
                                                             {"deviceId", device}, {"isSynced", 1}});
        db().insert("stock_request_items", Json{{"requestId", id}, {"itemId", itemId}, {"itemName", "Beef"},
                                                {"orderedQty", ordered}, {"dispatchedQty", dispatched}, {"dispatchedCost", 0.0},
                                                {"receivedQty", received}, {"returnedQty", 0.0}});
        runTask(store().loadData());
        return id;
    }
    std::string statusOf(qint64 id) {
        // Reads the status straight from the database, so a test can tell a stored change apart
        // from the list's refresh of it.
        return db().queryValue("SELECT status FROM stock_requests WHERE id = ?", {id}).get<std::string>();
    }
};
}  // namespace

TEST_F(StockRequestScreenTest, TheTitleCarriesTheTerminalSuffixAndTheFiltersEmptyTheList) {
    const qint64 beef = addItem("Beef", 10);
    addRequest(beef, 10, 0, 0, "Pending");
    auto* s = mount(new StockRequestScreen(store()));
    ASSERT_EQ(s->model()->rowCount(), 1);
    EXPECT_EQ(s->model()->index(0, 0).data().toString(), "SR #1-ABCD \u2022 Supplier: Fresh Farms");
    EXPECT_FALSE(s->emptyLabel()->isVisible());
    EXPECT_EQ(s->statusChip()->text(), "ALL STATUS");

    StockRequestRules::Filter f;
    f.status = "Received";
    s->setFilter(f);
    EXPECT_EQ(s->model()->rowCount(), 0);
    EXPECT_TRUE(s->emptyLabel()->isVisible());
    // The chip shows the chosen status in capitals, and a reset control appears once any filter is
    // set.
    EXPECT_EQ(s->statusChip()->text(), "RECEIVED");
    EXPECT_TRUE(s->resetFilters()->isVisible());
    s->resetFilters()->click();
    EXPECT_EQ(s->model()->rowCount(), 1);
}

// The filtered rows stand for the store's requests: the row opened under a filter is the request
// still open, and taller, once the filter is cleared.
TEST_F(StockRequestScreenTest, ARowOpenedUnderAFilterIsTheSameRequestWithoutIt) {
    const qint64 beef = addItem("Beef", 10);
    const qint64 older = addRequest(beef, 10, 0, 0, "Pending");
    const qint64 received = addRequest(beef, 10, 8, 8, "Received");
    const qint64 newer = addRequest(beef, 4, 0, 0, "Pending");
    auto* s = mount(new StockRequestScreen(store()));
    StockRequestListModel* m = s->model();
    ASSERT_EQ(m->rowCount(), 3);
    // The list is newest first: the last request inserted is row 0 and the first one inserted is
    // row 2.
    EXPECT_EQ(m->request(0).id, newer);
    EXPECT_EQ(m->request(1).id, received);
    // The height of a collapsed row, used as the baseline for telling expanded rows apart.
    const int folded = s->list()->visualRect(m->index(2, 0)).height();

    StockRequestRules::Filter pending;
    pending.status = "Pending";
    s->setFilter(pending);
    ASSERT_EQ(m->rowCount(), 2);
    ASSERT_EQ(m->request(1).id, older);
    s->activate(1, StockRequestScreen::Target::header);
    EXPECT_TRUE(m->isExpanded(1));
    EXPECT_FALSE(m->isExpanded(0));
    EXPECT_TRUE(waitFor([&] { return s->list()->visualRect(m->index(1, 0)).height() > folded; }));

    s->setFilter({});
    ASSERT_EQ(m->rowCount(), 3);
    EXPECT_FALSE(m->isExpanded(0));
    EXPECT_FALSE(m->isExpanded(1));
    // Expansion follows the request rather than the row: once the filter is cleared, the older
    // request moves to row 2 and is still the expanded one.
    EXPECT_TRUE(m->isExpanded(2));
    EXPECT_TRUE(waitFor([&] { return s->list()->visualRect(m->index(2, 0)).height() > folded; }));
    EXPECT_EQ(s->list()->visualRect(m->index(1, 0)).height(), folded);
}

TEST_F(StockRequestScreenTest, TheScaleWritesIntoTheActiveLineOnly) {
    const qint64 beef = addItem("Beef", 10);
    addRequest(beef, 10, 8, 5, "Dispatched");
    auto* s = mount(new StockRequestScreen(store()));
    const StockRequest r = s->model()->request(0);
    const qint64 line = *r.items[0].id;
    auto* d = static_cast<ReceiveStockDialog*>(s->_showReceiveStockDialog(r));
    processEvents(10);
    // With 8 dispatched and 5 already received, the quantity is prefilled with the remaining 3.0.
    EXPECT_EQ(d->qtyField(line)->text(), "3.0");
    EXPECT_FALSE(d->scaleButton(line)->isVisible());  // no scale yet
    // Any reading, even zero, makes the scale button appear; before that no scale is known.
    d->onScaleReading(0, true);
    ASSERT_TRUE(d->scaleButton(line)->isVisible());
    d->scaleButton(line)->click();
    d->onScaleReading(1.25, true);
    // While the line follows the scale, each reading is written into its field with three decimals
    // and shown in the badge in kilograms.
    EXPECT_EQ(d->qtyField(line)->text(), "1.250");
    EXPECT_EQ(d->scaleBadge()->text(), "SCALE: 1.250 kg");
    d->scaleButton(line)->click();  // stops following
    d->onScaleReading(2, true);
    // A second click stops following, so later readings leave the field alone.
    EXPECT_EQ(d->qtyField(line)->text(), "1.250");
}

TEST_F(StockRequestScreenTest, ReceivePartReturnSomeFinalizeAndPrintFromTheList) {
    const qint64 beef = addItem("Beef", 10);
    const qint64 id = addRequest(beef, 10, 8, 5, "Dispatched");
    auto* s = mount(new StockRequestScreen(store()));

    // A click on the row's print symbol prints it.
    const QRect row = s->list()->visualRect(s->model()->index(0, 0));
    // The click point is offset from the row's rect to land on the print symbol, so it must track
    // the delegate's layout.
    QTest::mouseClick(s->list()->viewport(), Qt::LeftButton, {}, QPoint(row.right() - 12 - 28, row.top() + 4 + 32));
    ASSERT_EQ(printing->tables.size(), 1u);
    EXPECT_EQ(printing->tables[0].title, "STOCK REQUEST #1");

    s->activate(0, StockRequestScreen::Target::receive);
    clickInDialog("CONFIRM RECEIPT");
    // Receiving the prefilled remainder leaves the request Partial; the database changes first and
    // the list catches up later, so both are awaited.
    ASSERT_TRUE(waitFor([&] { return statusOf(id) == "Partial"; }));
    EXPECT_TRUE(waitFor([s] { return s->model()->rowCount() == 1 && s->model()->request(0).status == "Partial"; }));

    s->activate(0, StockRequestScreen::Target::returnToSupplier);
    setText(dialog(), "Qty", "1");
    setText(dialog(), "Reason for return", "Bruised");
    clickInDialog("CONFIRM RETURN");
    ASSERT_TRUE(waitFor([&] { return statusOf(id) == "Returned"; }));

    // The list row must show the new status before the next action is chosen from it.
    ASSERT_TRUE(waitFor([s] { return s->model()->request(0).status == "Returned"; }));
    s->activate(0, StockRequestScreen::Target::finalize);
    clickInDialog("FINALIZE NOW");
    ASSERT_TRUE(waitFor([&] { return statusOf(id) == "Received"; }));
    ASSERT_TRUE(waitFor([s] { return s->model()->request(0).status == "Received"; }));
    s->activate(0, StockRequestScreen::Target::print);
    ASSERT_EQ(printing->tables.size(), 2u);
    EXPECT_EQ(printing->tables[1].rows[0], (QStringList{"Beef", "10", "8", "-2"}));
}

// The request's kind is chosen with a finger: each segment is a button's height, not a line's.
TEST_F(StockRequestScreenTest, TheKindSegmentsOfANewRequestAreTallEnoughToTap) {
    auto* s = mount(new StockRequestScreen(store()));
    StockRequestDialogs::showCreateRequestDialog(s, store());
    processEvents();
    for (const char* name : {"SUPPLIER", "SISTER BRANCH"}) {
        auto* segment = visibleChild<QPushButton>(QString::fromLatin1(name));
        ASSERT_NE(segment, nullptr) << name;
        // 36 pixels is the least height accepted for a segment to count as tall enough to tap.
        EXPECT_GE(segment->height(), 36) << name;
    }
    clickInDialog("CANCEL");
}

TEST_F(StockRequestScreenTest, Screenshots) {
    if (shotDir().isEmpty()) GTEST_SKIP() << "KALVORO_SCREENSHOT_DIR not set";
    const qint64 beef = addItem("Beef", 10);
    addRequest(beef, 10, 8, 5, "Partial");
    // A second request with a short device id shows how the title suffix looks in that case.
    addRequest(beef, 4, 0, 0, "Pending", "ab");
    auto* s = mount(new StockRequestScreen(store()));
    s->activate(0, StockRequestScreen::Target::header);
    shoot("stock_requests");
    auto* d = static_cast<ReceiveStockDialog*>(s->_showReceiveStockDialog(s->model()->request(0)));
    d->onScaleReading(1.25, true);
    shoot("stock_request_receive");
    clickInDialog("CANCEL");
    s->_showReturnStockDialog(s->model()->request(0));
    shoot("stock_request_return");
    clickInDialog("CANCEL");
    StockRequestDialogs::showCreateRequestDialog(s, store());
    shoot("stock_request_create");
}

TEST_F(TransferScreenTest, Screenshots) {
    if (shotDir().isEmpty()) GTEST_SKIP() << "KALVORO_SCREENSHOT_DIR not set";
    for (int i = 1; i <= 12; ++i)
        cloud->history.push_back(Json{{"id", i}, {"from_branch_id", i % 2 ? 7 : 8}, {"to_branch", "Kilimani"}, {"from_branch", "Westlands"},
                                      {"status", i % 3 ? "Shipped" : "Received"}, {"created_at", "2025-01-05 10:00:00"},
                                      {"notes", i == 1 ? "Urgent" : ""},
                                      {"items", Json::array({Json{{"item_name", "Milk"}, {"qty_shipped", 4}}})}});
    // Sets this terminal's branch id so the history can tell outgoing entries from incoming ones
    // in the screenshot.
    env->prefs().setString("cloud_branch_id", "7");
    InterStoreTransferScreen* s = open();
    ASSERT_TRUE(waitFor([s] { return s->historyModel()->rowCount() >= 12; }));
    // Expands the first history row so its items appear in the screenshot.
    s->historyModel()->toggle(0);
    shoot("transfers_history");
    s->newTransferButton()->click();
    shoot("transfers_new");
}
