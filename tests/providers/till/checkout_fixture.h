#pragma once
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QTimer>
#include <deque>

#include "providers/till/pos_fixture.h"
#include "providers/till/checkout_view.h"
#include "providers/till/till_checkout.h"
#include "services/cloud/mpesa_service.h"
#include "support/number_text.h"
#include "testlib/fake_http_server.h"
#include "testlib/wait_for.h"

using namespace std::chrono_literals;

// The sale screen as the checkout sees it: answers the phone dialog from a script and
// records every dialog, toast and preview.
struct FakeCheckoutView : CheckoutView {
    std::deque<QString> phoneAnswers;
    int phoneAsks = 0;
    QStringList initiating;  // titles
    int initiatingOpen = 0;
    int waitingShown = 0;
    int waitingOpen = 0;
    std::vector<std::pair<QString, bool>> toasts;
    std::vector<Sale> previews;
    std::vector<PrintPreview> previewModels;
    int saved = 0;
    std::function<void()> onWaiting;  // e.g. press CANCEL POLLING

    QCoro::Task<QString> askForPhone() override {
        ++phoneAsks;
        QString answer;
        if (!phoneAnswers.empty()) {
            answer = phoneAnswers.front();
            phoneAnswers.pop_front();
        }
        co_return answer;
    }
    void showStkInitiating(const QString& title, const QString&) override {
        initiating << title;
        ++initiatingOpen;
    }
    void closeStkInitiating() override { --initiatingOpen; }
    void showStkWaiting(const QString&) override {
        ++waitingShown;
        waitingOpen = 1;
        if (onWaiting) QTimer::singleShot(0, onWaiting);
    }
    void closeStkWaiting() override { waitingOpen = 0; }
    std::chrono::milliseconds answerDelay{0};  // how long the cashier takes over a question
    std::deque<bool> confirmAnswers;  // CANCEL when none is left
    QStringList confirmTexts;
    std::function<void()> onConfirm;  // what happens while the cashier reads the question
    QCoro::Task<bool> confirm(const QString&, const QString& text, const QString&) override {
        confirmTexts << text;
        if (onConfirm) onConfirm();
        if (answerDelay.count() > 0) co_await QCoro::sleepFor(answerDelay);
        bool answer = false;
        if (!confirmAnswers.empty()) {
            answer = confirmAnswers.front();
            confirmAnswers.pop_front();
        }
        co_return answer;
    }
    std::deque<int> chooseAnswers;  // dismissed (-1) when none is left
    std::function<int(const QStringList& buttons)> chooseBy;  // answers by the buttons offered, when set
    QStringList chooseTexts;
    std::vector<QStringList> chooseButtons;
    QCoro::Task<int> choose(const QString&, const QString& text, QStringList buttons) override {
        chooseTexts << text;
        chooseButtons.push_back(buttons);
        if (answerDelay.count() > 0) co_await QCoro::sleepFor(answerDelay);
        int answer = -1;
        if (chooseBy) {
            answer = chooseBy(buttons);
        } else if (!chooseAnswers.empty()) {
            answer = chooseAnswers.front();
            chooseAnswers.pop_front();
        }
        co_return answer;
    }
    QStringList told;  // texts, whole
    void tell(const QString&, const QString& text) override { told << text; }
    void showToast(const QString& message, bool isError) override { toasts.emplace_back(message, isError); }
    void showPrintPreview(const Sale& recorded, const PrintPreview& preview) override {
        previews.push_back(recorded);
        previewModels.push_back(preview);
    }
    void showSaleSaved() override { ++saved; }

    QString lastToast() const { return toasts.empty() ? QString() : toasts.back().first; }
};

// The order being handed over, with a completion that can fail or take its time.
struct FakeHandover : OrderHandover {
    std::optional<PreOrder> order;
    bool validated = true;
    int scanned = 0;
    std::function<qint64()> salesNow;  // the recorded sales when the completion starts
    std::vector<std::pair<qint64, qint64>> completions;  // order id, sales recorded at that moment
    int failuresLeft = 0;
    std::chrono::milliseconds delay{0};

    const std::optional<PreOrder>& activePreOrder() const override { return order; }
    bool isOrderFullyValidated() const override { return validated; }
    int scannedItemCount() const override { return scanned; }
    QCoro::Task<> completePreOrder(qint64 id) override {
        completions.emplace_back(id, salesNow ? salesNow() : -1);
        // QCoro's timer wait: its signal wait would take the timeout's private argument, which a
        // queued call hands over as null (the sanitizer's undefined-behaviour check stops there).
        if (delay.count() > 0) co_await QCoro::sleepFor(delay);
        if (failuresLeft > 0) {
            --failuresLeft;
            throw AppError(QStringLiteral("Main Hub unreachable. Check WiFi."));
        }
    }
    void clearActivePreOrder() override { order.reset(); }
};

inline QByteArray pushAccepted(const char* id) {
    return QByteArray(R"({"success":true,"message":"Accepted","data":{"checkout_request_id":")") + id + R"("}})";
}
inline QByteArray statusOf(const char* status, const char* receipt = "SBK1", const char* phone = "254712345678") {
    return QByteArray(R"({"success":true,"data":{"status":")") + status + R"(","mpesa_receipt":")" + receipt +
           R"(","phone":")" + phone + R"("}})";
}

// A real store, the till's sale state, the checkout and a loopback cloud back end.
struct CheckoutTest : PosTest {
    FakeHttpServer cloudApi;
    MpesaService mpesa;
    FakeCheckoutView view;
    FakeHandover handover;
    bool fakeOrders = true;  // false: the store state's own pre-orders
    std::unique_ptr<TillCheckout> checkout;
    std::vector<ReceiptJob> printed;

    CheckoutTest() {
        env.prefs().setString("cloud_base_url", cloudApi.url("/api"));
        env.prefs().setString("cloud_branch_id", "BR-7");
        mpesa.setTimings({2000ms, 1000ms, 10ms});
        cloudApi.setFallback(FakeHttpServer::json(statusOf("pending")));
    }
    ~CheckoutTest() override { checkout.reset(); }

    TillCheckout& startCheckout(TillCheckout::Timing timing = {2000ms, 2000ms}) {
        startPos();
        checkout = std::make_unique<TillCheckout>(*pos, view, mpesa, timing);
        if (fakeOrders) checkout->setOrderHandover(&handover);
        handover.salesNow = [this] { return saleCount(); };
        QObject::connect(checkout.get(), &TillCheckout::printRequested,
                         [this](const ReceiptJob& job) { printed.push_back(job); });
        return *checkout;
    }
    void add(qint64 itemId, double qty = 1) {
        const Item it = item(itemId);
        QList<CartLine> lines{CartLine::fromItem(it, qty, it.price)};
        lines.append(pos->cart());
        pos->setCart(lines);
    }
    void press() { runTask(checkout->checkout()); }
    // One beef at 150 in the cart, to be paid by a prompt to 0712345678 that the back end takes.
    void ringUpBeefForMpesa(TillCheckout::Timing timing = {2000ms, 2000ms}) {
        const qint64 beef = addItem("Beef", 10, 150);
        startCheckout(timing);
        add(beef);
        checkout->choosePaymentMethod("MPESA STK");
        pos->mpesaPhoneController().setText("0712345678");
        cloudApi.enqueue(FakeHttpServer::json(pushAccepted("ws_CO_1")));
    }
    // M-Pesa by a prompt to the customer's phone.
    void chooseStk() {
        checkout->choosePaymentMethod("MPESA STK");
        pos->mpesaPhoneController().setText("0712345678");
    }

    qint64 saleCount() { return value("SELECT COUNT(*) FROM sales").get<qint64>(); }
    Json saleRow() { return rows("SELECT * FROM sales ORDER BY id DESC LIMIT 1").at(0); }
    std::vector<Json> payments() {
        return rows("SELECT method, amount, reference FROM sale_payments WHERE saleId = (SELECT MAX(id) FROM sales) ORDER BY id");
    }
    std::vector<FakeHttpServer::Request> requestsTo(const char* endpoint) {
        std::vector<FakeHttpServer::Request> out;
        for (const auto& r : cloudApi.requests())
            if (r.target.endsWith(endpoint)) out.push_back(r);
        return out;
    }
    void addMember(const QString& phone, double points, double credit, double limit) {
        db().insert("members", Json{{"name", "Amina"}, {"phone", str(phone)}, {"points", points},
                                    {"credit", credit}, {"creditLimit", limit}, {"isSynced", 1}});
        pos->setSelectedMember(DatabaseService::instance().getMemberByPhone(phone));
    }
    SalePayment part(const QString& method, double amount) {
        SalePayment p;
        p.method = method;
        p.amount = amount;
        return p;
    }
    // An order of `total` on which `deposit` was paid, being handed over with its lines in the cart.
    void handOver(qint64 itemId, double total, double deposit) {
        PreOrder order;
        order.id = 77;
        order.orderBarcode = "ORD-20240305-HUB-A001";
        order.totalAmount = total;
        order.paidAmount = deposit;
        PreOrderItem line;
        line.itemId = itemId;
        line.itemName = item(itemId).name;
        line.price = total;
        line.qty = 1;
        order.items = {line};
        handover.order = order;
        pos->takeOverPreOrderLines(order);
    }
    void split(QList<SalePayment> parts) {
        SplitPaymentDraft draft = checkout->openSplitDialog();
        for (const auto& p : parts) ASSERT_TRUE(draft.addPart(p.method, numberText(p.amount)));
        ASSERT_TRUE(checkout->confirmSplit(draft));
    }
};

// The back end: every accepted prompt gets the next id ("ws_CO_1", ...); each prompt's status is
// what the test has set for it, "pending" until then.
struct PromptsBackEnd {
    FakeHttpServer& http;
    int pushes = 0;
    std::map<QString, std::function<FakeHttpServer::Reply()>> statusById;
    explicit PromptsBackEnd(FakeHttpServer& server) : http(server) {
        http.handler = [this](const FakeHttpServer::Request& r) -> std::optional<FakeHttpServer::Reply> {
            if (r.target.endsWith("initiate_payment")) {
                const QByteArray id = "ws_CO_" + QByteArray::number(++pushes);
                return FakeHttpServer::json(pushAccepted(id.constData()));
            }
            const QString id = qstr(parseJson(r.body).at("checkout_request_id").get<std::string>());
            const auto it = statusById.find(id);
            if (it == statusById.end()) return FakeHttpServer::json(statusOf("pending"));
            return it->second();
        };
    }
    void answer(const char* id, QByteArray reply) {
        statusById[id] = [reply] { return FakeHttpServer::json(reply); };
    }
};

// The prompts kept in the store, and the program closed and started again.
struct KeptPromptsTest : CheckoutTest {
    std::vector<Json> kept() {
        return rows("SELECT cartId, amount, phone, reference, checkoutRequestId, status FROM mpesa_prompts ORDER BY id");
    }
    // The program closes and starts again on the same data folder.
    void restart() {
        checkout.reset();
        pos.reset();
        provider.reset();
        processEvents();
        DatabaseService::resetForTests();
        startCheckout();
    }
    // A prompt sent, and CANCEL POLLING pressed at once; returns once its follow has ended, so a
    // status set afterwards is the back end's answer to a later question.
    void pushAndCancel() {
        int settled = 0;  // the cancel's, then the follow's end
        auto counting = QObject::connect(&checkout->mpesaPayments(), &TillMpesaPayments::settled,
                                         [&settled] { ++settled; });
        view.onWaiting = [this] { checkout->cancelStkPolling(); };
        press();
        view.onWaiting = nullptr;
        EXPECT_TRUE(waitFor([&] { return settled >= 2; }));
        QObject::disconnect(counting);
    }
};

