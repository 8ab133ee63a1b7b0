/*
 * Tests how PreOrderSubmission saves a pre-order. It covers reading the deposit, an optional
 * M-Pesa push and status polling, and storing through the store or the hub under time bounds, then
 * printing a ticket and showing success. FakeSubmissionView scripts phone answers and records
 * every prompt, toast and success, and the fixture builds a screen state and a submission over it
 * for each test. Each test fills the cart, sets method and deposit on the screen, queues cloud
 * replies, runs _saveOrder to the end and checks the view, the stored rows and the tickets.
 */
#include <QTimer>

#include "providers/ordering/ordering_fixture.h"
#include "providers/ordering/pre_order_screen_state.h"
#include "providers/ordering/pre_order_submission.h"

namespace {

// Records what the submission shows, instead of drawing dialogs, and answers phone prompts from a
// queue.
struct FakeSubmissionView : PreOrderSubmissionView {
    std::deque<QString> phoneAnswers;
    int phoneAsks = 0;
    QStringList initiating;
    int waitingShown = 0;
    std::vector<std::pair<QString, bool>> toasts;
    std::vector<PreOrder> successes;
    std::function<void()> onWaiting;

    // Pops the next scripted answer. Once the queue is empty it returns an empty string, which the
    // cancelled-prompt case uses.
    QCoro::Task<QString> askForPhone() override {
        ++phoneAsks;
        QString answer;
        if (!phoneAnswers.empty()) {
            answer = phoneAnswers.front();
            phoneAnswers.pop_front();
        }
        co_return answer;
    }
    void showStkInitiating(const QString& title, const QString&) override { initiating << title; }
    void closeStkInitiating() override {}
    void showStkWaiting(const QString&) override {
        ++waitingShown;
        // Deferred to the event loop so onWaiting runs after showStkWaiting returns, while the
        // submission is already polling. This is how a test cancels mid-poll.
        if (onWaiting) QTimer::singleShot(0, onWaiting);
    }
    void closeStkWaiting() override {}
    void showToast(const QString& message, bool isError) override { toasts.emplace_back(message, isError); }
    void showSuccess(const PreOrder& order) override { successes.push_back(order); }
    QString lastToast() const { return toasts.empty() ? QString() : toasts.back().first; }
    // Matches any toast, not just the last one, because later toasts can follow the one being
    // checked.
    bool toasted(const QString& m) const {
        return std::any_of(toasts.begin(), toasts.end(), [&](const auto& t) { return t.first == m; });
    }
};

struct SubmissionTest : OrderingTest {
    FakeSubmissionView view;
    std::unique_ptr<PreOrderScreenState> screen;
    std::unique_ptr<PreOrderSubmission> submission;
    std::vector<PreOrder> tickets;
    std::chrono::milliseconds printDelay{0};
    qint64 eggs = 0;

    // Each call adds an Eggs item at price 10 with stock 500 and reloads so the provider sees it.
    // The ticket printer records each order and can sleep printDelay to act as a slow printer.
    PreOrderSubmission& open(PreOrderSubmission::Timing timing = {}, std::optional<PreOrder> existing = std::nullopt) {
        if (!provider) startStore();
        eggs = addItem(QStringLiteral("Eggs"), 500, 10);
        reload();
        screen = std::make_unique<PreOrderScreenState>(*provider, std::move(existing));
        submission = std::make_unique<PreOrderSubmission>(*screen, view, mpesa, timing);
        submission->setTicketPrinter([this](std::optional<QString>, PreOrder order, QString) -> QCoro::Task<> {
            tickets.push_back(order);
            if (printDelay.count() > 0) co_await QCoro::sleepFor(printDelay);
        });
        return *submission;
    }
    // The submission is built over *screen, so it is destroyed before the screen.
    ~SubmissionTest() override {
        submission.reset();
        screen.reset();
    }
    // Eggs cost 10, so amount/10 units makes the cart total equal amount: fillCart(1000) puts in
    // 100 eggs.
    void fillCart(double amount) { ASSERT_TRUE(screen->_addToCart(item(eggs), amount / 10)); }
    void submit() { runTask(submission->_saveOrder()); }
    Json storedOrder() { return rows("SELECT * FROM pre_orders ORDER BY id DESC LIMIT 1").at(0); }
};

// Finds the BALANCE row of the ticket built from the order, or an empty string if there is none.
QString balanceOf(const PreOrder& order) {
    for (const auto& row : PreOrderSubmission::ticketRows(order))
        if (row.label == QLatin1String("BALANCE")) return row.value;
    return {};
}

TEST_F(SubmissionTest, TheDepositIsTakenAsTypedWithoutACheckAgainstTheTotal) {
    struct Case {
        const char* method;
        const char* deposit;
        double paid;
        const char* balance;
    };
    // "abc" and "0" both give paid 0. 1200 on a 1000 total is stored as-is, with a balance of
    // -200.00. 250.5 leaves 749.50.
    const Case cases[] = {{"MPESA STK", "abc", 0, "KSh 1000.00"},
                          {"MPESA STK", "0", 0, "KSh 1000.00"},
                          {"Cash", "1200", 1200, "KSh -200.00"},
                          {"Cash", "250.5", 250.5, "KSh 749.50"}};
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.deposit);
        view.successes.clear();
        fillCart(1000);
        screen->setSelectedPaymentMethod(QString::fromLatin1(c.method));
        screen->depositController().setText(QString::fromLatin1(c.deposit));
        submit();
        ASSERT_EQ(view.successes.size(), 1u) << view.lastToast().toStdString();
        const PreOrder& o = view.successes[0];
        EXPECT_EQ(o.totalAmount, 1000);
        EXPECT_EQ(o.paidAmount, c.paid);
        EXPECT_EQ(o.status, "Pending");
        EXPECT_EQ(balanceOf(o), QString::fromLatin1(c.balance));
        EXPECT_FALSE(screen->isSaving());
        // Clears the screen so the next case starts a new order instead of editing this one.
        screen->resetForNextOrder();
    }
    EXPECT_TRUE(cloudApi.requests().empty());  // no M-Pesa request for a deposit that is 0
    EXPECT_EQ(storedOrders(), 4);
    EXPECT_EQ(tickets.size(), 4u);
}

TEST_F(SubmissionTest, AnEmptyCartIsRefusedAndAFullOneIsStoredWithItsFields) {
    auto& s = open();
    runTask(s._saveOrder());
    // An empty cart is refused before anything is stored.
    EXPECT_EQ(view.lastToast(), "Cart is empty");
    EXPECT_EQ(storedOrders(), 0);

    addMember(QStringLiteral("0712345678"), QStringLiteral("Wanjiru"));
    screen->setSelectedMember(provider->findMemberByPhone(QStringLiteral("0712345678")));
    fillCart(300);
    screen->notesController().setText(QStringLiteral("4PM"));
    submit();
    ASSERT_EQ(view.successes.size(), 1u);
    const Json row = storedOrder();
    EXPECT_EQ(row.at("memberPhone"), "0712345678");
    EXPECT_EQ(row.at("notes"), "4PM");
    EXPECT_EQ(row.at("status"), "Pending");
    // Cash is stored when no method was chosen.
    EXPECT_EQ(row.at("depositMethod"), "Cash");
    EXPECT_TRUE(qstr(row.at("order_barcode").get<std::string>()).startsWith("ORD-"));
    EXPECT_EQ(screen->cart().size(), 1);  // the cart goes only on DONE
}

TEST_F(SubmissionTest, AnMpesaDepositUsesTheMembersPhoneAndStoresItsCheckoutId) {
    open();
    addMember(QStringLiteral("0712345678"), QStringLiteral("Wanjiru"));
    screen->setSelectedMember(provider->findMemberByPhone(QStringLiteral("0712345678")));
    fillCart(1000);
    screen->setSelectedPaymentMethod(QStringLiteral("MPESA STK"));
    screen->depositController().setText(QStringLiteral("200"));
    // The replies are served in order: the push is accepted with its checkout id, then the status
    // poll reports completion.
    cloudApi.enqueue(FakeHttpServer::json(pushAccepted("ws_CO_9")));
    cloudApi.enqueue(FakeHttpServer::json(statusOf("completed")));
    submit();
    ASSERT_EQ(view.successes.size(), 1u) << view.lastToast().toStdString();
    EXPECT_EQ(view.successes[0].depositReference, "ws_CO_9");
    EXPECT_EQ(view.successes[0].paidAmount, 200);
    EXPECT_EQ(screen->mpesaPhoneController().text(), "0712345678");
    EXPECT_EQ(view.initiating, QStringList{"Initiating M-PESA STK Push (KSh 200.0)..."});
    // The member's phone is used, so the view is never asked for one.
    EXPECT_EQ(view.phoneAsks, 0);
}

TEST_F(SubmissionTest, AnMpesaDepositThatDoesNotHappenStoresNothing) {
    struct Case {
        const char* name;
        std::vector<QByteArray> replies;
        QString phoneAnswer;
        bool cancelPolling;
        const char* toast;
    };
    const Case cases[] = {
        {"phone prompt cancelled", {}, QString(), false, ""},
        {"push refused", {R"({"success":false,"message":"Device not linked to an outlet"})"}, "0700000001", false,
         "STK Error: Device not linked to an outlet"},
        {"payment failed", {pushAccepted("ws_1"), statusOf("failed")}, "0700000001", false,
         "Payment failed, cancelled or timed out."},
        {"polling cancelled", {pushAccepted("ws_2")}, "0700000001", true, "Payment failed, cancelled or timed out."},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view.toasts.clear();
        screen->resetForNextOrder();
        fillCart(1000);
        // An empty phone field forces each case to ask the view for a number.
        screen->mpesaPhoneController().clear();
        screen->setSelectedPaymentMethod(QStringLiteral("MPESA STK"));
        screen->depositController().setText(QStringLiteral("500"));
        view.phoneAnswers = {c.phoneAnswer};
        for (const auto& r : c.replies) cloudApi.enqueue(FakeHttpServer::json(r));
        // Only the polling-cancelled case cancels, once the waiting dialog is up. Its single
        // queued reply accepts the push, so polling is still running when the cancel arrives.
        view.onWaiting = c.cancelPolling ? std::function<void()>([&] { submission->cancelPolling(); }) : nullptr;
        submit();
        EXPECT_EQ(view.lastToast(), QString::fromLatin1(c.toast));
        EXPECT_TRUE(view.successes.empty());
        EXPECT_EQ(storedOrders(), 0);
        EXPECT_FALSE(screen->isSaving());
        // In every failure the cart stays for another try and the saving flag is cleared.
        EXPECT_EQ(screen->cart().size(), 1);
    }
}

TEST_F(SubmissionTest, AHubRefusalIsShownWithoutTheExceptionWordAndTheCartStays) {
    useRole(TerminalRole::ordering);
    hub->mode = ScriptedHub::Mode::unreachable;
    open();
    fillCart(100);
    submit();
    // The hub failure reaches the view as this plain message.
    EXPECT_EQ(view.lastToast(), "Main Hub unreachable. Check WiFi.");
    EXPECT_TRUE(view.successes.empty());
    EXPECT_EQ(storedOrders(), 0);
    EXPECT_EQ(screen->cart().size(), 1);
    EXPECT_FALSE(screen->isSaving());
}

TEST_F(SubmissionTest, ASaveOutlastingItsBoundIsFollowedToItsEnd) {
    useRole(TerminalRole::ordering);
    // The hub takes 400 ms against a 50 ms save bound, so the bound passes while the save is still
    // going.
    hub->delay = 400ms;
    open({.saveLimit = 50ms});
    fillCart(100);
    bool told = false, savingWhenTold = false;
    QTimer probe;
    // Polls every 5 ms for the still-saving toast and records, on its first appearance, whether
    // the screen was still saving then.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (told || !view.toasted(PreOrderSubmission::kStillSaving)) return;
        told = true;
        savingWhenTold = screen->isSaving();
    });
    probe.start(5);
    submit();
    EXPECT_TRUE(view.toasted(PreOrderSubmission::kStillSaving));
    EXPECT_TRUE(savingWhenTold);
    ASSERT_EQ(view.successes.size(), 1u);  // the late order gets its modal and ticket
    EXPECT_EQ(tickets.size(), 1u);
    EXPECT_EQ(storedOrders(), 1);
    // None of the toasts, the still-saving notice included, is marked as an error.
    for (const auto& t : view.toasts) EXPECT_FALSE(t.second) << t.first.toStdString();
}

TEST_F(SubmissionTest, ADepositOutlastingItsBoundKeepsItsReference) {
    open({.depositLimit = 50ms});
    fillCart(1000);
    screen->setSelectedPaymentMethod(QStringLiteral("MPESA STK"));
    screen->mpesaPhoneController().setText(QStringLiteral("0712345678"));
    screen->depositController().setText(QStringLiteral("300"));
    mpesa.setTimings({2000ms, 1000ms, 40ms});
    cloudApi.enqueue(FakeHttpServer::json(pushAccepted("ws_LATE")));
    // Three pending polls come before completion, so the 50 ms deposit bound passes first. The
    // reference from the accepted push is still stored.
    for (int i = 0; i < 3; ++i) cloudApi.enqueue(FakeHttpServer::json(statusOf("pending")));
    cloudApi.enqueue(FakeHttpServer::json(statusOf("completed")));
    submit();
    EXPECT_TRUE(view.toasted(PreOrderSubmission::kStillWaiting));
    ASSERT_EQ(view.successes.size(), 1u) << view.lastToast().toStdString();
    EXPECT_EQ(view.successes[0].depositReference, "ws_LATE");
    EXPECT_EQ(storedOrders(), 1);
}

TEST_F(SubmissionTest, ASlowTicketIsReportedButTheOrderStandsAndAnEditKeepsItsIdentity) {
    // The print takes 300 ms against a 30 ms bound, so the order is reported saved with a print
    // failure and still gets its success.
    open({.printLimit = 30ms});
    printDelay = 300ms;
    fillCart(100);
    submit();
    EXPECT_TRUE(view.toasted(QStringLiteral("Order saved but printing failed")));
    ASSERT_EQ(view.successes.size(), 1u);
    PreOrder saved = view.successes[0];
    printDelay = 0ms;

    saved.status = QStringLiteral("Processing");
    // Editing the saved order: 10 eggs at 100 plus 2 more gives 120. The id, barcode and date
    // stay, the status goes back to Pending and the row is updated in place.
    auto edited = std::make_unique<PreOrderScreenState>(*provider, saved);
    PreOrderSubmission editing(*edited, view, mpesa);
    ASSERT_TRUE(edited->_addToCart(item(eggs), 2));
    runTask(editing._saveOrder());
    ASSERT_EQ(view.successes.size(), 2u) << view.lastToast().toStdString();
    const PreOrder& again = view.successes[1];
    EXPECT_EQ(again.id, saved.id);
    EXPECT_EQ(again.orderBarcode, saved.orderBarcode);
    EXPECT_EQ(again.dateTime, saved.dateTime);
    EXPECT_EQ(again.status, "Pending");
    EXPECT_EQ(storedOrders(), 1);
    EXPECT_EQ(storedOrder().at("totalAmount").get<double>(), 120);
}

TEST_F(SubmissionTest, TheMemberDialogOffersRegistrationForTenDigitsThatNobodyHas) {
    open();
    addMember(QStringLiteral("0712345678"), QStringLiteral("Wanjiru"));
    OrderingMemberDialog dialog(*screen);
    struct Case {
        const char* text;
        bool isNew;
    };
    for (const Case& c : {Case{"0799999999", true}, Case{"079999999", false}, Case{"07999a9999", false},
                          Case{"0712345678", false}}) {
        dialog.setSearchText(QString::fromLatin1(c.text));
        EXPECT_EQ(dialog.isNewMember(), c.isNew) << c.text;
    }
    EXPECT_EQ(dialog.nameText(), "Wanjiru");

    std::vector<QString> toasts;
    QObject::connect(&dialog, &OrderingMemberDialog::toast, [&](const QString& m, bool) { toasts.push_back(m); });
    dialog.setSearchText(QStringLiteral("0799999999"));
    dialog.setNameText(QString());
    // A new number with an empty name is refused with a toast. With a name, the member is
    // registered and selected.
    EXPECT_FALSE(runTask(dialog.select()));
    EXPECT_EQ(toasts.back(), "Please enter member name");
    dialog.setNameText(QStringLiteral("Achieng"));
    EXPECT_TRUE(runTask(dialog.select()));
    ASSERT_TRUE(screen->selectedMember());
    EXPECT_EQ(screen->selectedMember()->name, "Achieng");
    EXPECT_TRUE(provider->findMemberByPhone(QStringLiteral("0799999999")));
}

}  // namespace
