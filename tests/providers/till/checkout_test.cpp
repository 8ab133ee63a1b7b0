/*
 * Runs the till's checkout end to end on the CheckoutTest fixture: items and members go into the
 * store, lines into the cart, and press() runs one checkout whose sale rows, payment rows, toasts,
 * previews and printed receipts are then read back. M-Pesa prompts go to a fake cloud server whose
 * queued or fallback replies drive the push and the status polling, and PromptsBackEnd answers per
 * checkout request id so a prompt can be paid after the till gave up. Kept prompts persist in
 * mpesa_prompts across held carts and restarts, so a prompt already sent is reused or asked about
 * before another goes. Pre-orders run against the fixture's handover or, in
 * StoreOrderCheckoutTest, against the store's own orders.
 */
#include "providers/till/checkout_fixture.h"

#include <QCoro/QCoroTimer>

#include "providers/till/till_held_carts.h"
#include "support/number_text.h"

// ---- Cash, credit, points and split ----

TEST_F(CheckoutTest, ExactCashIsRecordedPreviewedAndTheScreenResets) {
    // Two soap at 115 make 230; with the cash field left empty the press records exact cash of 230
    // and fills the field with it.
    const qint64 soap = addItem("Soap", 10, 115);
    startCheckout();
    add(soap, 2);
    press();

    ASSERT_EQ(saleCount(), 1);
    const Json sale = saleRow();
    EXPECT_EQ(sale["total"].get<double>(), 230);
    EXPECT_EQ(sale["paymentMode"], "Cash");
    EXPECT_EQ(sale["cashReceived"].get<double>(), 230);
    ASSERT_EQ(payments().size(), 1u);
    EXPECT_EQ(payments()[0]["method"], "Cash");
    EXPECT_EQ(pos->amountReceivedController().text(), "230");  // the field shows what was paid
    ASSERT_EQ(view.previews.size(), 1u);
    EXPECT_EQ(view.previews[0].id, sale["id"].get<qint64>());
    EXPECT_EQ(view.previewModels[0].change, "KSh 0");
    EXPECT_FALSE(pos->isSavingTransaction());
    EXPECT_FALSE(checkout->canCheckout());  // the preview is open: the cart still shows the sold lines
    EXPECT_EQ(pos->cart().size(), 1);

    // Closing the preview without printing clears the cart, puts the method back to Cash and
    // counts one save on the view; nothing reaches the printer.
    checkout->closePrintPreview(false);
    EXPECT_TRUE(pos->cart().isEmpty());
    EXPECT_EQ(pos->selectedPaymentMethod(), "Cash");
    EXPECT_EQ(view.saved, 1);
    EXPECT_TRUE(printed.empty());
}

TEST_F(CheckoutTest, CashChecksAndChange) {
    const qint64 salt = addItem("Salt", 10, 50);
    startCheckout();
    add(salt);
    // 49 typed against 50 due is refused before anything is saved, and the button stays usable for
    // another try.
    checkout->amountReceivedEdited("49");
    press();
    EXPECT_EQ(view.lastToast(), "Insufficient cash amount");
    EXPECT_EQ(saleCount(), 0);
    EXPECT_FALSE(pos->isSavingTransaction());
    EXPECT_TRUE(checkout->canCheckout());

    // Text that does not read is refused, never taken as an exact payment.
    for (const char* typed : {"abc", "1e3", "-5", "nan", "99999999999999999999"}) {
        checkout->amountReceivedEdited(typed);
        // Unreadable text leaves the received amount at 0, and the press reports its own message
        // rather than the short-cash one.
        EXPECT_EQ(pos->amountReceived(), 0) << typed;
        press();
        EXPECT_EQ(view.lastToast(), "Enter a valid amount received") << typed;
        EXPECT_EQ(saleCount(), 0) << typed;
    }
    // 60 against 50 gives change of 10 before the press, and the same 10 reaches the preview and,
    // once printed, the receipt.
    checkout->amountReceivedEdited("60");
    EXPECT_EQ(checkout->changeDue(), 10);
    press();
    ASSERT_EQ(saleCount(), 1);
    EXPECT_EQ(saleRow()["cashReceived"].get<double>(), 60);
    EXPECT_EQ(view.previewModels.back().cashReceived, "KSh 60");
    EXPECT_EQ(view.previewModels.back().change, "KSh 10");
    checkout->closePrintPreview(true);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].change, 10.0);
}

TEST_F(CheckoutTest, CashTypedBeforeChoosingAnotherMethodIsNotRecorded) {
    const qint64 salt = addItem("Salt", 10, 50);
    startCheckout();
    add(salt);
    checkout->amountReceivedEdited("100");
    // Card opens no selection, so this returns false; the 100 typed earlier is dropped, so the
    // sale's cashReceived is null and the preview shows none.
    EXPECT_FALSE(checkout->choosePaymentMethod("Card"));
    press();
    ASSERT_EQ(saleCount(), 1);
    EXPECT_TRUE(saleRow()["cashReceived"].is_null());
    EXPECT_EQ(saleRow()["paymentMode"], "Card");
    EXPECT_FALSE(view.previewModels.back().cashReceived.has_value());
}

TEST_F(CheckoutTest, MemberCreditWithinTheLimitOnly) {
    const qint64 beef = addItem("Beef", 10, 600);
    startCheckout();
    add(beef);
    // The call returns true here because no member is selected yet.
    EXPECT_TRUE(checkout->choosePaymentMethod("Member"));  // no member yet: the selection opens
    // A member owing 500 against a 1000 limit would owe 1100 after this 600 sale, so the press is
    // refused.
    addMember("0712000001", 0, 500, 1000);
    press();
    EXPECT_EQ(view.lastToast(), "Credit Limit Exceeded! Limit: KSh 1000");
    EXPECT_EQ(saleCount(), 0);

    pos->setSelectedMember(std::nullopt);
    // The first member is cleared so that a member owing nothing is used; the sale then leaves
    // that member owing 600, with one member transaction written.
    addMember("0712000002", 0, 0, 1000);
    press();
    ASSERT_EQ(saleCount(), 1);
    EXPECT_EQ(saleRow()["paymentMode"], "Member");
    EXPECT_EQ(value("SELECT credit FROM members WHERE phone = '0712000002'").get<double>(), 600);
    EXPECT_EQ(value("SELECT COUNT(*) FROM member_transactions WHERE memberPhone = '0712000002'").get<qint64>(), 1);
}

TEST_F(CheckoutTest, PointsPayFromTheMembersPoints) {
    const qint64 beef = addItem("Beef", 10, 500);
    startCheckout();
    add(beef);
    addMember("0712000001", 300, 0, 0);
    checkout->choosePaymentMethod("Points");
    press();
    // 500 due against 300 points worth 1 each is short.
    EXPECT_EQ(view.lastToast(), "Insufficient points. Available: KSh 300");
    EXPECT_EQ(saleCount(), 0);

    // After the worth becomes 2.0 the same press passes and spends 500 / 2 = 250 points.
    provider->updateSettings({.pointWorth = 2.0});
    press();
    ASSERT_EQ(saleCount(), 1);
    EXPECT_EQ(saleRow()["paymentMode"], "Points");
    EXPECT_EQ(value("SELECT points FROM members WHERE phone = '0712000001'").get<double>(), 50);  // 500 / 2 spent
}

TEST_F(CheckoutTest, SplitRecordsEveryPartAndOnlyTheCashPartsAsCashReceived) {
    const qint64 beef = addItem("Beef", 10, 1000);
    startCheckout();
    add(beef);
    addMember("0712000001", 300, 0, 1000);
    // Cash 400, Points 100, Member credit 200 and Card 300 cover the 1000. The member starts with
    // 300 points and no credit, so afterwards owes 200 and has 200 points left at one shilling a
    // point.
    split({part("Cash", 400), part("Points", 100), part("Member", 200), part("Card", 300)});
    EXPECT_TRUE(pos->isSplitPayment());
    press();

    ASSERT_EQ(saleCount(), 1);
    const Json sale = saleRow();
    // The sale's mode becomes Split, cashReceived counts only the Cash part, and the parts are
    // stored in the order given.
    EXPECT_EQ(sale["paymentMode"], "Split");
    EXPECT_EQ(sale["cashReceived"].get<double>(), 400);
    const auto parts = payments();
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[0]["method"], "Cash");
    EXPECT_EQ(parts[1]["method"], "Points");
    EXPECT_EQ(parts[2]["method"], "Member");
    EXPECT_EQ(parts[3]["amount"].get<double>(), 300);
    EXPECT_EQ(value("SELECT credit FROM members WHERE phone = '0712000001'").get<double>(), 200);
    EXPECT_EQ(value("SELECT points FROM members WHERE phone = '0712000001'").get<double>(), 200);  // 100 spent
    EXPECT_EQ(view.previewModels.back().parts.size(), 4);
}

TEST_F(CheckoutTest, SplitChecksAndTheDropDownTurnsItOff) {
    const qint64 beef = addItem("Beef", 10, 1000);
    startCheckout();
    add(beef);
    // The Member part needs a selected member, so this split is refused at the press.
    split({part("Cash", 500), part("Member", 500)});
    press();
    EXPECT_EQ(view.lastToast(), "Please select a member for Credit/Points payment");
    EXPECT_EQ(saleCount(), 0);

    // Picking one method from the drop-down turns split off, yet the parts are kept and come back
    // when the dialog opens again.
    checkout->choosePaymentMethod("Cash");
    EXPECT_FALSE(pos->isSplitPayment());
    const SplitPaymentDraft again = checkout->openSplitDialog();
    EXPECT_EQ(again.parts().size(), 2);  // the parts come back in the dialog
    EXPECT_TRUE(again.canConfirm());

    split({part("Cash", 1000)});
    // Emptying the cart drops the split and its parts as well.
    pos->setCart({});  // what holding the cart does
    EXPECT_FALSE(pos->isSplitPayment());
    EXPECT_TRUE(pos->splitPayments().isEmpty());
}

TEST_F(CheckoutTest, ASplitNoLongerMatchingTheCartIsRefused) {
    const qint64 beef = addItem("Beef", 10, 1000);
    const qint64 salt = addItem("Salt", 10, 50);
    startCheckout();
    add(beef);
    split({part("Cash", 400), part("Card", 600)});
    add(salt);  // the cart changed after the split was confirmed
    // The added salt makes the cart 1050 against a split confirmed for 1000, so the press is
    // refused without saving and the saving flag is left off.
    press();
    EXPECT_EQ(view.lastToast(), "Split payment no longer matches the total. Please review the split.");
    EXPECT_EQ(saleCount(), 0);
    EXPECT_FALSE(pos->isSavingTransaction());

    // Removing the line brings the total back to what the split pays.
    pos->setCart({pos->cart().back()});
    press();
    EXPECT_EQ(saleCount(), 1);
}

// ---- M-Pesa at the till ----

TEST_F(CheckoutTest, MpesaPaymentConfirmedIsRecordedWithItsReceiptAndPhone) {
    ringUpBeefForMpesa();
    // The first status reply is pending and the second completed, with a receipt and a phone, so
    // the poll must run twice.
    cloudApi.enqueue(FakeHttpServer::json(statusOf("pending")));
    cloudApi.enqueue(FakeHttpServer::json(statusOf("completed", "SBK777", "254700000001")));
    Json shownWhilePushing;
    // Captures the customer display at the moment the push goes out, when it shows the amount and
    // phone in place of the items.
    cloudApi.onRequest = [&](const FakeHttpServer::Request& r) {
        if (r.target.endsWith("initiate_payment")) shownWhilePushing = CustomerDisplayService::lastState()["cart"];
    };
    press();

    EXPECT_EQ(view.phoneAsks, 0);  // the field was filled
    ASSERT_EQ(view.initiating.size(), 1);
    EXPECT_EQ(view.initiating[0], "Initiating M-PESA STK Push (KSh 150.0)...");
    // Both dialog counters back at 0 show that each dialog was closed once the payment came back.
    EXPECT_EQ(view.initiatingOpen, 0);
    EXPECT_EQ(view.waitingOpen, 0);
    const auto pushes = requestsTo("initiate_payment");
    ASSERT_EQ(pushes.size(), 1u);
    const Json body = parseJson(pushes[0].body);
    EXPECT_EQ(body["phone"], "0712345678");
    EXPECT_EQ(body["amount"].get<double>(), 150);
    // The push's reference begins with ORD.
    EXPECT_TRUE(QString::fromStdString(body["reference"].get<std::string>()).startsWith("ORD"));
    EXPECT_EQ(shownWhilePushing["welcomeMessage"], "PAYING KSh 150\nFROM 0712345678\nPLEASE INPUT MPESA PIN");
    EXPECT_EQ(shownWhilePushing["total"], "150");
    EXPECT_EQ(shownWhilePushing["items"], Json::array());

    // The sale keeps the receipt and the phone from the status reply rather than the typed phone,
    // records no cash, and the payment row's reference is the checkout request id.
    ASSERT_EQ(saleCount(), 1);
    const Json sale = saleRow();
    EXPECT_EQ(sale["paymentMode"], "MPESA STK");
    EXPECT_EQ(sale["mpesaReceipt"], "SBK777");
    EXPECT_EQ(sale["paymentPhone"], "254700000001");
    EXPECT_TRUE(sale["cashReceived"].is_null());
    ASSERT_EQ(payments().size(), 1u);
    EXPECT_EQ(payments()[0]["reference"], "ws_CO_1");
    EXPECT_EQ(view.previewModels.back().mpesaRef, "M-PESA Ref: SBK777");
}

TEST_F(CheckoutTest, MpesaFailuresEndTheCheckoutWithNothingRecorded) {
    const qint64 beef = addItem("Beef", 10, 150);
    startCheckout();
    add(beef);
    checkout->choosePaymentMethod("MPESA STK");

    // No phone typed and the phone dialog cancelled: quietly nothing.
    press();
    // With no phone typed the till asks once; the cancelled dialog ends the checkout silently,
    // before any request goes out.
    EXPECT_EQ(view.phoneAsks, 1);
    EXPECT_TRUE(view.toasts.empty());
    EXPECT_TRUE(cloudApi.requests().empty());

    // The back end refuses the push.
    pos->mpesaPhoneController().setText("0712345678");
    // A reply with success false shows its message after "STK Error:", and the customer display
    // goes back to an empty cart totalling 0.00.
    cloudApi.enqueue(FakeHttpServer::json(R"({"success":false,"message":"Invalid phone"})"));
    press();
    EXPECT_EQ(view.lastToast(), "STK Error: Invalid phone");
    EXPECT_EQ(CustomerDisplayService::lastState()["cart"]["total"], "0.00");

    // The customer declines on the phone.
    cloudApi.enqueue(FakeHttpServer::json(pushAccepted("ws_CO_2")));
    // A cancelled status ends the wait with the general failure toast.
    cloudApi.enqueue(FakeHttpServer::json(statusOf("cancelled")));
    press();
    EXPECT_EQ(view.lastToast(), "Payment failed, cancelled or timed out.");

    // The cashier stops waiting.
    cloudApi.enqueue(FakeHttpServer::json(pushAccepted("ws_CO_3")));
    // onWaiting runs once the waiting dialog is open; cancelling polling there ends the wait, and
    // the dialog is closed again.
    view.onWaiting = [this] { checkout->cancelStkPolling(); };
    press();
    EXPECT_EQ(view.lastToast(), "Payment failed, cancelled or timed out.");
    EXPECT_EQ(view.waitingOpen, 0);

    // None of these failures leaves a sale, and the cart and the button are left as they were for
    // another try.
    EXPECT_EQ(saleCount(), 0);
    EXPECT_EQ(pos->cart().size(), 1);
    EXPECT_FALSE(pos->isSavingTransaction());
    EXPECT_TRUE(checkout->canCheckout());
}

TEST_F(CheckoutTest, MissingReceiptIsNAAndTheAskedPhoneIsNotKept) {
    const qint64 beef = addItem("Beef", 10, 150);
    startCheckout();
    add(beef);
    checkout->choosePaymentMethod("MPESA STK");
    // Supplies the answer the phone dialog gives, since the phone field is empty.
    view.phoneAnswers = {"0799000111"};
    cloudApi.enqueue(FakeHttpServer::json(pushAccepted("ws_CO_1")));
    // A status of "success" with no receipt counts as paid and records N/A; with no phone in the
    // reply the asked number is recorded, and the phone field is left empty afterwards.
    cloudApi.enqueue(FakeHttpServer::json(R"({"success":true,"data":{"status":"success"}})"));
    press();
    ASSERT_EQ(saleCount(), 1);
    EXPECT_EQ(saleRow()["mpesaReceipt"], "N/A");
    EXPECT_EQ(saleRow()["paymentPhone"], "0799000111");
    EXPECT_TRUE(pos->mpesaPhoneController().text().isEmpty());
}

TEST_F(CheckoutTest, AHungStatusRequestTimesOutOnItsOwnAndPollingGoesOn) {
    // With the first status reply never arriving, a second status request still goes out and
    // completes the sale, so one hung request does not end the polling.
    mpesa.setTimings({2000ms, 100ms, 10ms});
    ringUpBeefForMpesa();
    cloudApi.enqueue(FakeHttpServer::hangingReply());
    cloudApi.enqueue(FakeHttpServer::json(statusOf("completed")));
    press();
    EXPECT_EQ(requestsTo("check_status").size(), 2u);
    EXPECT_EQ(saleCount(), 1);
}

// The wait for a prompt is woken once even when two prompts settle in the same turn: the
// second wake-up must not reach a checkout that has already ended (the sanitizer build sees it).
TEST_F(CheckoutTest, TwoPromptsSettlingInOneTurnEndTheWaitOnce) {
    ringUpBeefForMpesa();
    // Every status reply is pending, so only the timer below can end the wait.
    cloudApi.setFallback(FakeHttpServer::json(statusOf("pending")));
    QTimer::singleShot(200, [this] {
        checkout->mpesaPayments().cancelPolling();  // settles the awaited prompt
        emit checkout->mpesaPayments().settled(QStringLiteral("ws_CO_other"));
    });
    press();
    runTask(QCoro::sleepFor(50ms));  // the second wake-up's turn
    // One failure toast and no sale show that the extra settled signal changed nothing.
    EXPECT_EQ(view.lastToast(), "Payment failed, cancelled or timed out.");
    EXPECT_EQ(saleCount(), 0);
    EXPECT_FALSE(pos->isSavingTransaction());
}

TEST_F(CheckoutTest, SplitWithTwoMpesaPartsKeepsTheFirstPaymentAcrossARetry) {
    const qint64 beef = addItem("Beef", 10, 1000);
    startCheckout();
    add(beef);
    // Each STK part gets its own phone dialog and its own reference; the first is paid and the
    // second declined, so nothing is saved but cart, member and split remain.
    split({part("Cash", 500), part("MPESA STK", 300), part("MPESA STK", 200)});
    view.phoneAnswers = {"0711000001", "0711000002"};
    cloudApi.enqueue(FakeHttpServer::json(pushAccepted("ws_A")));
    cloudApi.enqueue(FakeHttpServer::json(statusOf("completed", "RCPT_A", "254711000001")));
    cloudApi.enqueue(FakeHttpServer::json(pushAccepted("ws_B")));
    cloudApi.enqueue(FakeHttpServer::json(statusOf("cancelled")));
    press();
    EXPECT_EQ(view.lastToast(), "Payment failed, cancelled or timed out.");
    EXPECT_EQ(saleCount(), 0);
    EXPECT_TRUE(pos->isSplitPayment());  // cart, member and split stay
    EXPECT_EQ(view.phoneAsks, 2);  // once per part
    auto pushes = requestsTo("initiate_payment");
    ASSERT_EQ(pushes.size(), 2u);
    EXPECT_NE(parseJson(pushes[0].body)["reference"], parseJson(pushes[1].body)["reference"]);

    // The retry asks only for the part not yet paid.
    view.phoneAnswers = {"0711000002"};
    // On the retry only the unpaid 200 part is pushed, and the 300 already paid as ws_A is reused.
    cloudApi.enqueue(FakeHttpServer::json(pushAccepted("ws_C")));
    cloudApi.enqueue(FakeHttpServer::json(statusOf("completed", "RCPT_C", "254711000002")));
    press();
    pushes = requestsTo("initiate_payment");
    ASSERT_EQ(pushes.size(), 3u);
    EXPECT_EQ(parseJson(pushes[2].body)["amount"].get<double>(), 200);
    ASSERT_EQ(saleCount(), 1);
    const Json sale = saleRow();
    // Receipts of the STK parts are joined with a comma, the phone is the last part's, and
    // cashReceived is the Cash part's 500.
    EXPECT_EQ(sale["mpesaReceipt"], "RCPT_A, RCPT_C");
    EXPECT_EQ(sale["paymentPhone"], "254711000002");
    EXPECT_EQ(sale["cashReceived"].get<double>(), 500);
    const auto parts = payments();
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[1]["reference"], "ws_A");
    EXPECT_EQ(parts[2]["reference"], "ws_C");
}

TEST_F(CheckoutTest, AConfirmationAfterTheWaitIsKeptForTheSale) {
    // The checkout's own wait is 300 ms, as the toast shows, so it ends while the prompt is still
    // being polled and the checkout fails with nothing saved.
    mpesa.setTimings({2000ms, 1000ms, 50ms});  // the poller outlasts the checkout's wait
    ringUpBeefForMpesa({300ms, 2000ms});
    press();  // the back end keeps answering "pending"
    EXPECT_EQ(view.lastToast(), "Checkout Error: Timed out after 300 ms");
    EXPECT_EQ(saleCount(), 0);
    EXPECT_FALSE(pos->isSavingTransaction());

    // Pressing again while the prompt is still open joins it: no second prompt.
    cloudApi.setFallback(FakeHttpServer::json(statusOf("pending")));
    // After 100 ms the fallback turns to completed, so the prompt joined by this second press is
    // paid within it.
    QTimer::singleShot(100, [this] { cloudApi.setFallback(FakeHttpServer::json(statusOf("completed", "LATE1"))); });
    press();
    EXPECT_EQ(requestsTo("initiate_payment").size(), 1u);
    ASSERT_EQ(saleCount(), 1);
    EXPECT_EQ(saleRow()["mpesaReceipt"], "LATE1");
    EXPECT_EQ(payments()[0]["reference"], "ws_CO_1");
}

// After the timeout the poller keeps running; once it sees completed it marks the collection paid,
// and the next press takes that payment.
TEST_F(CheckoutTest, ALateConfirmationIsUsedByTheNextCheckoutWithoutAnotherPrompt) {
    mpesa.setTimings({2000ms, 1000ms, 50ms});
    ringUpBeefForMpesa({200ms, 2000ms});
    press();
    EXPECT_EQ(view.lastToast(), "Checkout Error: Timed out after 200 ms");

    cloudApi.setFallback(FakeHttpServer::json(statusOf("completed", "LATE2")));
    // The parked checkout hears of it through a queued signal, a turn after the state changes.
    ASSERT_TRUE(waitFor([&] {
        const auto& c = checkout->mpesaPayments().collections();
        return !c.isEmpty() && c[0].state == MpesaCollection::State::paid && view.waitingOpen == 0;
    }));
    EXPECT_EQ(view.waitingOpen, 0);  // the waiting dialog closed when the poller returned
    // The status-request count before the press; an equal count afterwards shows the paid
    // collection was used as it stood, with no push and no further status request.
    const auto statusCalls = requestsTo("check_status").size();
    press();
    EXPECT_EQ(requestsTo("initiate_payment").size(), 1u);
    EXPECT_EQ(requestsTo("check_status").size(), statusCalls);
    ASSERT_EQ(saleCount(), 1);
    EXPECT_EQ(saleRow()["mpesaReceipt"], "LATE2");
}

// ---- A prompt the till gave up on ----

TEST_F(CheckoutTest, APromptPaidAfterTheTillGaveUpCompletesTheSaleWithoutASecondPrompt) {
    const qint64 beef = addItem("Beef", 10, 150);
    startCheckout();
    add(beef);
    // The till polls kPollAttempts times without an answer, keeps the prompt as one collection in
    // the unknown state and shows the failure toast.
    chooseStk();
    PromptsBackEnd backEnd(cloudApi);
    press();  // the customer does not answer within the till's tries
    EXPECT_EQ(requestsTo("check_status").size(), size_t(MpesaService::kPollAttempts));
    EXPECT_EQ(view.lastToast(), "Payment failed, cancelled or timed out.");
    ASSERT_EQ(checkout->mpesaPayments().collections().size(), 1);
    EXPECT_EQ(checkout->mpesaPayments().collections()[0].state, MpesaCollection::State::unknown);

    // The customer enters the PIN now; the cashier presses CHECKOUT again.
    backEnd.answer("ws_CO_1", statusOf("completed", "LATE9"));
    // The second press asks the given-up prompt's status once more, finds it paid and records the
    // sale on ws_CO_1 for 150 without a second push.
    press();
    EXPECT_EQ(backEnd.pushes, 1);
    EXPECT_EQ(requestsTo("check_status").size(), size_t(MpesaService::kPollAttempts) + 1);  // asked once more
    ASSERT_EQ(saleCount(), 1);
    EXPECT_EQ(saleRow()["mpesaReceipt"], "LATE9");
    ASSERT_EQ(payments().size(), 1u);
    EXPECT_EQ(payments()[0]["reference"], "ws_CO_1");
    EXPECT_EQ(payments()[0]["amount"].get<double>(), 150);
    EXPECT_EQ(view.toasts.back(), std::make_pair(QString("M-Pesa payment received: LATE9"), false));
    EXPECT_EQ(view.previews.size(), 1u);
}

TEST_F(CheckoutTest, BeforeAnotherPromptTheOneGivenUpOnIsAskedAbout) {
    struct Case {
        const char* name;
        std::function<void(PromptsBackEnd&)> then;  // the back end once the till has given up
        int pushes;
        const char* reference;  // of the sale recorded, or nullptr: none
        const char* toast;
        const char* told = nullptr;  // a message shown whole
    };
    // Each case lets the till give up on ws_CO_1, changes the back end and presses again. Paid:
    // the sale uses ws_CO_1. Declined: a second prompt ws_CO_2 goes and is paid. Still pending:
    // the waiting dialog opens once more until the third status reply completes. A 502: no sale,
    // no prompt and a message.
    const std::vector<Case> cases = {
        {"paid meanwhile", [](PromptsBackEnd& b) { b.answer("ws_CO_1", statusOf("completed", "LATE1")); }, 1,
         "ws_CO_1", "M-Pesa payment received: LATE1"},
        {"declined meanwhile: a new prompt",
         [](PromptsBackEnd& b) {
             b.answer("ws_CO_1", statusOf("cancelled"));
             b.answer("ws_CO_2", statusOf("completed", "NEW2"));
         },
         2, "ws_CO_2", nullptr},
        {"still on the phone: waited for again",
         [](PromptsBackEnd& b) {
             // Counts status requests across calls to this reply: the first two return pending and
             // the third completed.
             auto asked = std::make_shared<int>(0);
             b.statusById["ws_CO_1"] = [asked] {
                 return FakeHttpServer::json(++*asked < 3 ? statusOf("pending") : statusOf("completed", "SLOW1"));
             };
         },
         1, "ws_CO_1", nullptr},
        {"no answer: no prompt", [](PromptsBackEnd& b) { b.statusById["ws_CO_1"] = [] { return FakeHttpServer::html(502); }; },
         1, nullptr, nullptr, "Last M-Pesa payment not confirmed yet. Try again in a moment."},
    };
    const qint64 beef = addItem("Beef", 10, 150);
    startCheckout();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Sales, collections, toasts and cart are emptied, and a new PromptsBackEnd is made, so
        // each case's first prompt is ws_CO_1 again.
        db().execute("DELETE FROM sale_payments");
        db().execute("DELETE FROM sale_items");
        db().execute("DELETE FROM sales");
        checkout->mpesaPayments().clear();
        view.toasts.clear();
        pos->_clearCartAndState();
        add(beef);
        chooseStk();
        PromptsBackEnd backEnd(cloudApi);
        press();
        ASSERT_EQ(saleCount(), 0);
        // Lets the pending case show the waiting dialog opened exactly once more, and the no-sale
        // case that it did not open at all.
        const int waitingBefore = view.waitingShown;

        c.then(backEnd);
        press();
        EXPECT_EQ(backEnd.pushes, c.pushes);
        if (c.reference) {
            ASSERT_EQ(saleCount(), 1);
            EXPECT_EQ(payments()[0]["reference"], c.reference);
            if (c.pushes == 1 && std::string(c.name).starts_with("still")) { EXPECT_EQ(view.waitingShown, waitingBefore + 1); }
            // Closes any open preview so it does not carry into the next case.
            if (view.previews.size()) checkout->closePrintPreview(false);
        } else {
            EXPECT_EQ(saleCount(), 0);
            EXPECT_EQ(view.waitingShown, waitingBefore);
        }
        if (c.toast) { EXPECT_EQ(view.lastToast(), c.toast); }
        // told holds whole messages; value(size - 1) reads the last one, or an empty string when
        // there is none.
        if (c.told) { EXPECT_EQ(view.told.value(view.told.size() - 1), c.told); }
    }
}

TEST_F(CheckoutTest, CancelThenRetryAsksTheCancelledPromptAndTakesItsPayment) {
    const qint64 beef = addItem("Beef", 10, 150);
    startCheckout();
    add(beef);
    chooseStk();
    PromptsBackEnd backEnd(cloudApi);
    // Cancelling while waiting leaves ws_CO_1 given up on, just as a timeout does.
    view.onWaiting = [this] { checkout->cancelStkPolling(); };
    press();
    EXPECT_EQ(view.lastToast(), "Payment failed, cancelled or timed out.");
    EXPECT_EQ(view.waitingOpen, 0);
    EXPECT_EQ(saleCount(), 0);

    // The customer paid the prompt the cashier stopped waiting for.
    backEnd.answer("ws_CO_1", statusOf("completed", "PAID1"));
    // Cleared so the second press is not cancelled; that press asks about ws_CO_1, finds it paid
    // and records it.
    view.onWaiting = nullptr;
    press();
    EXPECT_EQ(backEnd.pushes, 1);
    ASSERT_EQ(saleCount(), 1);
    EXPECT_EQ(saleRow()["mpesaReceipt"], "PAID1");
    EXPECT_EQ(payments()[0]["reference"], "ws_CO_1");
}

TEST_F(CheckoutTest, ACashCheckoutAfterTheTillGaveUpTakesTheLatePaymentInstead) {
    const qint64 beef = addItem("Beef", 10, 150);
    startCheckout();
    add(beef);
    chooseStk();
    PromptsBackEnd backEnd(cloudApi);
    press();
    ASSERT_EQ(saleCount(), 0);

    // The cashier turns to cash; the customer has paid on the phone meanwhile.
    backEnd.answer("ws_CO_1", statusOf("completed", "LATE3"));
    // Although cash is chosen with 200 typed, the late payment on ws_CO_1 is taken: the sale is
    // MPESA STK with its receipt, and the cash is not recorded.
    checkout->choosePaymentMethod("Cash");
    checkout->amountReceivedEdited("200");
    press();
    EXPECT_EQ(backEnd.pushes, 1);
    ASSERT_EQ(saleCount(), 1);
    const Json sale = saleRow();
    EXPECT_EQ(sale["paymentMode"], "MPESA STK");
    EXPECT_EQ(sale["mpesaReceipt"], "LATE3");
    ASSERT_EQ(payments().size(), 1u);
    EXPECT_EQ(payments()[0]["method"], "MPESA STK");
    EXPECT_EQ(payments()[0]["reference"], "ws_CO_1");
    EXPECT_EQ(view.previewModels.back().mpesaRef, "M-PESA Ref: LATE3");

    // Had the back end not answered, the cashier's cash would have been taken as chosen, once
    // the cashier said so.
    checkout->closePrintPreview(false);
    // A second round: ws_CO_2 is given up on, and its status then returns 502, so the till cannot
    // tell whether it was paid.
    add(beef);
    chooseStk();
    press();  // ws_CO_2, given up on
    backEnd.statusById["ws_CO_2"] = [] { return FakeHttpServer::html(502); };
    checkout->choosePaymentMethod("Cash");
    // The till asks the cashier once, and a yes records the sale as Cash.
    view.confirmAnswers = {true};
    press();
    EXPECT_EQ(view.confirmTexts.size(), 1);
    ASSERT_EQ(saleCount(), 2);
    EXPECT_EQ(saleRow()["paymentMode"], "Cash");
}

TEST_F(CheckoutTest, ALatePaymentForTheCartAsItWasStopsTheCheckoutUntilItIsPartOfTheSplit) {
    const qint64 beef = addItem("Beef", 10, 150);
    startCheckout();
    add(beef);
    chooseStk();
    PromptsBackEnd backEnd(cloudApi);
    press();
    backEnd.answer("ws_CO_1", statusOf("completed", "LATE4"));

    // A second line makes the sale 300: neither a new prompt of 300 nor cash may go ahead.
    add(beef);
    for (const char* method : {"MPESA STK", "Cash"}) {
        SCOPED_TRACE(method);
        checkout->choosePaymentMethod(method);
        press();
        // Both a new prompt and cash are stopped with the same message, and no push goes out.
        EXPECT_EQ(view.told.value(view.told.size() - 1),
                  "M-Pesa payment received: KSh 150 (LATE4). Add it to the split as MPESA STK.");
        EXPECT_EQ(backEnd.pushes, 1);
        EXPECT_EQ(saleCount(), 0);
    }

    // A split whose STK part equals the paid 150 takes ws_CO_1 instead of pushing, and the other
    // 150 goes in cash.
    split({part("MPESA STK", 150), part("Cash", 150)});
    press();
    EXPECT_EQ(backEnd.pushes, 1);
    ASSERT_EQ(saleCount(), 1);
    const auto parts = payments();
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0]["reference"], "ws_CO_1");
    EXPECT_EQ(parts[1]["method"], "Cash");
    EXPECT_EQ(saleRow()["mpesaReceipt"], "LATE4");
}

// ---- A prompt stays with its cart, and is kept over a restart ----


TEST_F(KeptPromptsTest, AHeldCartTakesItsPromptAndPhoneAndTheNextCustomerPaysCash) {
    struct Case {
        const char* name;
        bool paidBeforeB;  // else the back end has no answer until A is back
    };
    const qint64 sugar = addItem("Sugar", 50, 160);
    startCheckout();
    TillHeldCarts held(*pos);
    // Both cases run on one till and one held-carts list; sales, collections, cart and toasts are
    // emptied between them.
    for (const Case c : {Case{"A paid while held", true}, Case{"A unknown until resumed", false}}) {
        SCOPED_TRACE(c.name);
        db().execute("DELETE FROM sale_payments");
        db().execute("DELETE FROM sale_items");
        db().execute("DELETE FROM sales");
        checkout->mpesaPayments().clear();
        pos->_clearCartAndState();
        view.toasts.clear();
        PromptsBackEnd backEnd(cloudApi);

        // Customer A: a prompt, given up on, and the cart held.
        add(sugar);
        chooseStk();
        // After this exactly one prompt has gone to A's phone and no sale has taken it.
        pushAndCancel();
        ASSERT_EQ(backEnd.pushes, 1);
        // Holding A empties the phone field, while the prompt stays with A's cart.
        held._holdCart("A");
        EXPECT_TRUE(pos->mpesaPhoneController().text().isEmpty());
        if (c.paidBeforeB) backEnd.answer("ws_CO_1", statusOf("completed", "PAIDA"));
        else backEnd.statusById["ws_CO_1"] = [] { return FakeHttpServer::html(502); };

        // Customer B pays the same amount in cash.
        add(sugar);
        checkout->choosePaymentMethod("Cash");
        checkout->amountReceivedEdited("200");
        // B owes the same 160 yet pays cash: A's prompt is not offered to B, whether or not it is
        // paid yet.
        press();
        ASSERT_EQ(saleCount(), 1);
        EXPECT_EQ(saleRow()["paymentMode"], "Cash");
        EXPECT_EQ(saleRow()["cashReceived"].get<double>(), 200);
        EXPECT_TRUE(saleRow()["mpesaReceipt"].is_null());
        EXPECT_EQ(payments()[0]["method"], "Cash");
        checkout->closePrintPreview(false);
        EXPECT_EQ(kept().size(), 1u);  // A's prompt is still waiting for A's sale

        // A comes back: the cart brings its phone and its prompt, and no second prompt goes.
        held.resume(provider->pendingCarts()[0]);
        EXPECT_EQ(pos->mpesaPhoneController().text(), "0712345678");
        checkout->choosePaymentMethod("MPESA STK");
        if (!c.paidBeforeB) {
            // With the back end still at 502 the press tells the cashier it is not confirmed and
            // saves nothing; the answer set next makes the following press pay.
            press();
            EXPECT_EQ(view.told.value(view.told.size() - 1), "Last M-Pesa payment not confirmed yet. Try again in a moment.");
            EXPECT_EQ(saleCount(), 1);
            backEnd.answer("ws_CO_1", statusOf("completed", "PAIDA"));
        }
        // The press records PAIDA on ws_CO_1 without another push, and the kept row is removed.
        press();
        EXPECT_EQ(backEnd.pushes, 1);
        ASSERT_EQ(saleCount(), 2);
        EXPECT_EQ(saleRow()["mpesaReceipt"], "PAIDA");
        EXPECT_EQ(payments()[0]["reference"], "ws_CO_1");
        EXPECT_TRUE(kept().empty());
        checkout->closePrintPreview(false);
    }
}

TEST_F(KeptPromptsTest, AfterARestartAPaidPromptIsOfferedBeforeAnotherGoesToThatPhone) {
    struct Case {
        const char* name;
        bool sameCustomer;
        int pushes;
        const char* reference;  // of the sale
        size_t keptAfter;
    };
    const qint64 sugar = addItem("Sugar", 50, 160);
    for (const Case c : {Case{"the cashier confirms", true, 1, "ws_CO_1", 0},
                         Case{"the cashier refuses: it stays listed", false, 2, "ws_CO_2", 1}}) {
        SCOPED_TRACE(c.name);
        // Each case clears the kept prompts and starts a fresh till; sentAt is read before the
        // push, as the question prints the time in HH:mm.
        db().execute("DELETE FROM mpesa_prompts");
        const QString sentAt = Clock::instance().now().format("HH:mm");
        startCheckout();
        PromptsBackEnd backEnd(cloudApi);
        add(sugar);
        chooseStk();
        pushAndCancel();
        ASSERT_EQ(backEnd.pushes, 1);
        // The given-up prompt is kept with its request id, the unknown status, its amount, the
        // phone and the current cart id.
        auto rowsKept = kept();
        ASSERT_EQ(rowsKept.size(), 1u);
        EXPECT_EQ(rowsKept[0]["checkoutRequestId"], "ws_CO_1");
        EXPECT_EQ(rowsKept[0]["status"], "unknown");
        EXPECT_EQ(rowsKept[0]["amount"].get<double>(), 160);
        EXPECT_EQ(rowsKept[0]["phone"], "0712345678");
        EXPECT_EQ(rowsKept[0]["cartId"], str(pos->currentCartId()));

        // The customer pays while the till is closed; at its start the till asks.
        backEnd.answer("ws_CO_1", statusOf("completed", "PAID1"));
        // restart brings the till up again; at start it asks about kept prompts, and waitFor polls
        // until the row turns paid.
        restart();
        ASSERT_TRUE(waitFor([&] { return kept().size() == 1 && kept()[0]["status"] == "paid"; }));

        // The same cart rung up again, to the same phone.
        backEnd.answer("ws_CO_2", statusOf("completed", "NEW2"));
        add(sugar);
        chooseStk();
        view.chooseTexts.clear();
        view.chooseButtons.clear();
        // The answer is an index into the buttons checked below: 2 picks USE PAYMENT and 0 NOT
        // THIS CUSTOMER.
        view.chooseAnswers = {c.sameCustomer ? 2 : 0};
        press();
        ASSERT_EQ(view.chooseTexts.size(), 1);
        EXPECT_EQ(view.chooseTexts[0], "KSh 160 was paid from 0712345678 today at " + sentAt +
                                           " (PAID1) and no sale has taken it. Is this the same customer?");
        EXPECT_EQ(view.chooseButtons[0], QStringList({"NOT THIS CUSTOMER", "MARK REFUNDED", "USE PAYMENT"}));
        EXPECT_EQ(backEnd.pushes, c.pushes);
        ASSERT_EQ(saleCount(), 1);
        EXPECT_EQ(payments()[0]["reference"], c.reference);
        // Using the payment removes its kept row, while refusing leaves ws_CO_1 listed.
        ASSERT_EQ(kept().size(), c.keptAfter);
        if (c.keptAfter) { EXPECT_EQ(kept()[0]["checkoutRequestId"], "ws_CO_1"); }
        db().execute("DELETE FROM sale_payments");
        db().execute("DELETE FROM sale_items");
        db().execute("DELETE FROM sales");
        // Both are reset so the next case's startCheckout builds them again.
        checkout.reset();
        pos.reset();
    }
}

TEST_F(KeptPromptsTest, ASendWithoutAnAnswerIsKeptAndNoSecondPromptGoesUntilTheCashierSaysSo) {
    mpesa.setTimings({200ms, 1000ms, 10ms});
    const qint64 beef = addItem("Beef", 10, 150);
    startCheckout();
    add(beef);
    chooseStk();

    // A clear refusal: nothing went, nothing is kept.
    cloudApi.enqueue(FakeHttpServer::json(R"({"success":false,"message":"Invalid phone"})"));
    press();
    EXPECT_EQ(view.lastToast(), "STK Error: Invalid phone");
    EXPECT_TRUE(kept().empty());

    // No answer: the prompt may be on the phone.
    cloudApi.enqueue(FakeHttpServer::hangingReply());
    // A push reply that never arrives ends with a message naming the phone.
    press();
    EXPECT_EQ(view.told.value(view.told.size() - 1),
              "No answer from M-Pesa. The prompt may have reached 0712345678: check the phone before sending another.");
    auto pushes = requestsTo("initiate_payment");
    ASSERT_EQ(pushes.size(), 2u);
    auto rowsKept = kept();
    ASSERT_EQ(rowsKept.size(), 1u);
    // The kept row has no request id and the unsent status, carries the push's reference and is
    // tied to the cart.
    EXPECT_TRUE(rowsKept[0]["checkoutRequestId"].is_null());
    EXPECT_EQ(rowsKept[0]["status"], "unsent");
    EXPECT_EQ(rowsKept[0]["reference"], parseJson(pushes[1].body)["reference"]);
    EXPECT_EQ(rowsKept[0]["cartId"], str(pos->currentCartId()));
    EXPECT_EQ(view.confirmTexts.size(), 0);

    // The next CHECKOUT asks first; CANCEL sends nothing, also after a restart.
    const QString question = "The last prompt to 0712345678 got no answer and may have reached the phone. Send another?";
    // Before sending again the till asks the cashier; the same question comes back from the kept
    // row after a restart, and still only two pushes have gone out.
    press();
    ASSERT_EQ(view.confirmTexts.size(), 1);
    EXPECT_EQ(view.confirmTexts[0], question);
    restart();
    add(beef);
    chooseStk();
    press();
    ASSERT_EQ(view.confirmTexts.size(), 2);
    EXPECT_EQ(view.confirmTexts[1], question);
    EXPECT_EQ(requestsTo("initiate_payment").size(), 2u);
    EXPECT_EQ(saleCount(), 0);

    // The cashier has checked the phone: another prompt goes.
    view.confirmAnswers = {true};
    // With the cashier's yes a new prompt goes out and is paid, and the unsent row is removed.
    cloudApi.enqueue(FakeHttpServer::json(pushAccepted("ws_CO_9")));
    cloudApi.enqueue(FakeHttpServer::json(statusOf("completed", "PAID9")));
    press();
    EXPECT_EQ(requestsTo("initiate_payment").size(), 3u);
    ASSERT_EQ(saleCount(), 1);
    EXPECT_EQ(payments()[0]["reference"], "ws_CO_9");
    EXPECT_TRUE(kept().empty());
}

// ---- Recording once, pre-orders ----

TEST_F(CheckoutTest, APressWhileACheckoutRunsDoesNothing) {
    ringUpBeefForMpesa();
    bool done = false;
    // Runs the checkout as a coroutine so the test can act while it waits; waitFor lets it run
    // until the waiting dialog has shown once.
    auto first = [&]() -> QCoro::Task<> {
        co_await checkout->checkout();
        done = true;
    };
    auto running = first();
    ASSERT_TRUE(waitFor([&] { return view.waitingShown == 1; }));
    EXPECT_TRUE(pos->isSavingTransaction());
    EXPECT_FALSE(checkout->canCheckout());
    press();  // ignored
    EXPECT_EQ(requestsTo("initiate_payment").size(), 1u);

    // Completing the status lets the first checkout finish, with exactly one sale.
    cloudApi.setFallback(FakeHttpServer::json(statusOf("completed")));
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_EQ(saleCount(), 1);
}

TEST_F(CheckoutTest, APreOrderPaidInCashRecordsTheBalanceAndTheDepositThenCompletes) {
    const qint64 beef = addItem("Beef", 10, 1000);
    startCheckout();
    // A 1000 order with a 200 deposit leaves a balance of 800 and the pre-order label.
    handOver(beef, 1000, 200);
    EXPECT_EQ(checkout->figures().balanceDue, 800);
    EXPECT_EQ(checkout->button().label, "FINALIZE PRE-ORDER");
    // Unvalidated with nothing scanned, the label shows 0 of 1 and the button is disabled.
    handover.validated = false;
    handover.scanned = 0;
    EXPECT_EQ(checkout->button().label, "VALIDATING... [0/1]");
    EXPECT_FALSE(checkout->canCheckout());
    handover.validated = true;

    // 900 cash against the 800 balance: the sale is Split, made of a Cash part of 800 and a
    // deposit part of 200, with cashReceived 900 and change of 100.
    checkout->amountReceivedEdited("900");
    press();
    ASSERT_EQ(saleCount(), 1);
    const Json sale = saleRow();
    EXPECT_EQ(sale["total"].get<double>(), 1000);
    EXPECT_EQ(sale["paymentMode"], "Split");
    EXPECT_EQ(sale["cashReceived"].get<double>(), 900);
    const auto parts = payments();
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0]["method"], "Cash");
    EXPECT_EQ(parts[0]["amount"].get<double>(), 800);
    EXPECT_EQ(parts[1]["method"], "Pre-Order Deposit");
    EXPECT_EQ(parts[1]["amount"].get<double>(), 200);
    EXPECT_EQ(view.previewModels.back().change, "KSh 100");

    // Completed once, and only after its sale was recorded.
    ASSERT_EQ(handover.completions.size(), 1u);
    EXPECT_EQ(handover.completions[0], std::make_pair(qint64(77), qint64(1)));
    EXPECT_FALSE(handover.order.has_value());
}

TEST_F(CheckoutTest, APreOrdersSplitCoversTheBalanceNotTheWholeTotal) {
    const qint64 beef = addItem("Beef", 10, 1000);
    startCheckout();
    handOver(beef, 1000, 200);
    // The split dialog targets the 800 balance, not the 1000 total; after Cash 300 the prefill is
    // the 500 left.
    SplitPaymentDraft draft = checkout->openSplitDialog();
    EXPECT_EQ(draft.target(), 800);
    ASSERT_TRUE(draft.addPart("Cash", "300"));
    EXPECT_EQ(draft.amountPrefill(), "500.00");
    ASSERT_TRUE(draft.addPart("Card", "500"));
    ASSERT_TRUE(checkout->confirmSplit(draft));
    press();

    ASSERT_EQ(saleCount(), 1);
    // The recorded sale still totals 1000: the deposit is added as a third part, and cashReceived
    // is the Cash part's 300.
    EXPECT_EQ(saleRow()["total"].get<double>(), 1000);
    EXPECT_EQ(saleRow()["cashReceived"].get<double>(), 300);
    const auto parts = payments();
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[1]["method"], "Card");
    EXPECT_EQ(parts[2]["method"], "Pre-Order Deposit");
    EXPECT_EQ(parts[2]["amount"].get<double>(), 200);
}

TEST_F(CheckoutTest, AFailedRecordingLeavesThePreOrderUntouched) {
    const qint64 beef = addItem("Beef", 10, 1000);
    startCheckout();
    handOver(beef, 1000, 0);
    // A line that no catalogue item matches: the store refuses the sale.
    pos->setCart({CartLine::fromMap(Json{{"id", 9999}, {"name", "Gone"}, {"price", 1000.0}, {"qty", 1.0}})});
    press();
    EXPECT_EQ(saleCount(), 0);
    EXPECT_TRUE(view.lastToast().startsWith("Checkout Error: ")) << view.lastToast().toStdString();
    // A failed save neither completes the order nor drops it, and the saving flag is off again.
    EXPECT_TRUE(handover.completions.empty());
    EXPECT_TRUE(handover.order.has_value());
    EXPECT_FALSE(pos->isSavingTransaction());
}

TEST_F(CheckoutTest, ASaleIsRecordedOnceWhenTheOrdersCompletionFailsAndIsRetried) {
    const qint64 beef = addItem("Beef", 10, 1000);
    startCheckout();
    handOver(beef, 1000, 200);
    // The first completion fails after the sale is saved: one sale, no preview, and the cart is
    // kept.
    handover.failuresLeft = 1;
    press();
    EXPECT_EQ(view.lastToast(), "Checkout Error: Main Hub unreachable. Check WiFi.");
    EXPECT_EQ(saleCount(), 1);
    EXPECT_TRUE(view.previews.empty());
    EXPECT_EQ(pos->cart().size(), 1);  // nothing reset: the cashier tries again
    EXPECT_TRUE(checkout->canCheckout());

    checkout->amountReceivedEdited("5");  // checks already passed for the recorded sale
    // The retry saves no second sale and completes the order a second time; only then does the
    // preview open, for the sale already saved.
    press();
    EXPECT_EQ(saleCount(), 1);
    ASSERT_EQ(handover.completions.size(), 2u);
    EXPECT_FALSE(handover.order.has_value());
    ASSERT_EQ(view.previews.size(), 1u);
    EXPECT_EQ(view.previews[0].id, saleRow()["id"].get<qint64>());
    checkout->closePrintPreview(false);
    EXPECT_TRUE(pos->cart().isEmpty());
}

TEST_F(CheckoutTest, CheckoutStaysDisabledUntilASlowRecordingEnds) {
    const qint64 beef = addItem("Beef", 10, 1000);
    // The second duration is the limit the toast reports as 100 ms; the handover takes 400 ms, so
    // the press times out while saving goes on in the background.
    startCheckout({2000ms, 100ms});
    handOver(beef, 1000, 0);
    handover.delay = 400ms;
    press();
    EXPECT_EQ(view.lastToast(), "Checkout Error: Timed out after 100 ms");
    EXPECT_TRUE(pos->isSavingTransaction());
    EXPECT_FALSE(checkout->canCheckout());
    // The button stays disabled, so this press starts no second completion; the preview opens once
    // the saving ends.
    press();  // ignored
    EXPECT_EQ(handover.completions.size(), 1u);

    ASSERT_TRUE(waitFor([&] { return !view.previews.empty(); }));
    EXPECT_FALSE(pos->isSavingTransaction());
    EXPECT_EQ(saleCount(), 1);
}

TEST_F(CheckoutTest, AMemberPaysByMpesaFromTheirPhoneAndTheReceiptShowsThePointsAfterTheSale) {
    // Beef grants 2 points per unit, and choosing STK fills the phone field with the selected
    // member's phone, which the push then uses.
    const qint64 beef = addItem("Beef", 10, 150, Json{{"grantPoints", 1}, {"pointsPerUnit", 2.0}});
    startCheckout();
    add(beef, 3);
    addMember("0722000333", 10, 0, 0);
    checkout->choosePaymentMethod("MPESA STK");
    EXPECT_EQ(pos->mpesaPhoneController().text(), "0722000333");
    cloudApi.enqueue(FakeHttpServer::json(pushAccepted("ws_CO_1")));
    cloudApi.enqueue(FakeHttpServer::json(statusOf("completed", "SBK9", "254722000333")));
    press();
    ASSERT_EQ(saleCount(), 1);
    EXPECT_EQ(parseJson(requestsTo("initiate_payment")[0].body)["phone"], "0722000333");
    EXPECT_EQ(saleRow()["memberPhone"], "0722000333");

    // The printed receipt shows the points after the sale and the phone with its middle masked,
    // and the member is cleared once it is printed.
    checkout->closePrintPreview(true);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].pointsBalance, 16.0);  // 10 before, 3 x 2 earned
    EXPECT_EQ(printed[0].mpesaPhone, "0722***333");
    EXPECT_EQ(printed[0].mpesaReceipt, "SBK9");
    EXPECT_EQ(view.saved, 1);
    EXPECT_FALSE(pos->selectedMember().has_value());
}

// ---- With the store state's own pre-orders ----

struct StoreOrderCheckoutTest : CheckoutTest {
    // Turns off the fixture's handover so orders go through the store's own pre-order records.
    StoreOrderCheckoutTest() { fakeOrders = false; }

    // Saves a one-line pre-order of qty × price with the deposit as paidAmount and status Ready
    // for Collection, then reads it back by barcode so the order returned is the one stored.
    PreOrder saveOrder(qint64 itemId, double qty, double price, double deposit) {
        PreOrder order;
        order.orderBarcode = "ORD-20240305-HUB-A001";
        order.dateTime = env.clock().now();
        order.totalAmount = qty * price;
        order.paidAmount = deposit;
        order.status = "Ready for Collection";
        PreOrderItem line;
        line.itemId = itemId;
        line.itemName = item(itemId).name;
        line.price = price;
        line.qty = qty;
        order.items = {line};
        order.id = runTask(provider->savePreOrder(order));
        return *provider->findPreOrderByBarcode(order.orderBarcode);
    }
    QString orderStatus(qint64 id) {
        return qstr(value("SELECT status FROM pre_orders WHERE id = ?", {id}).get<std::string>());
    }
};

TEST_F(StoreOrderCheckoutTest, TheHandedOverOrderIsCompletedAfterItsSale) {
    const qint64 beef = addItem("Beef", 10, 500);
    startCheckout();
    const PreOrder order = saveOrder(beef, 2, 500, 200);
    // Activating the order and taking over its lines leaves the button validating until 2 units
    // are scanned.
    provider->activatePreOrderFulfillment(order);
    pos->takeOverPreOrderLines(order);
    EXPECT_EQ(checkout->button().label, "VALIDATING... [0/1]");
    EXPECT_FALSE(checkout->canCheckout());
    ASSERT_TRUE(provider->validateScannedItem(beef, 2));
    EXPECT_EQ(checkout->button().label, "FINALIZE PRE-ORDER");
    // 2 × 500 less the 200 deposit leaves 800 due.
    EXPECT_EQ(checkout->figures().balanceDue, 800);

    press();
    ASSERT_EQ(saleCount(), 1);
    EXPECT_EQ(saleRow()["paymentMode"], "Split");
    EXPECT_EQ(payments().back()["method"], "Pre-Order Deposit");
    // The order is Completed and no longer active once its sale is saved.
    EXPECT_EQ(orderStatus(*order.id), "Completed");
    EXPECT_FALSE(provider->activePreOrder().has_value());
}

TEST_F(StoreOrderCheckoutTest, AnOrderWhoseSaleFailsStaysActiveAndOpen) {
    const qint64 beef = addItem("Beef", 10, 500);
    startCheckout();
    const PreOrder order = saveOrder(beef, 1, 500, 0);
    provider->activatePreOrderFulfillment(order);
    ASSERT_TRUE(provider->validateScannedItem(beef, 1));
    // The cart is swapped, after validation, for a line with no catalogue item, so the save fails
    // while the order keeps its status and stays active.
    pos->setCart({CartLine::fromMap(Json{{"id", 9999}, {"name", "Gone"}, {"price", 500.0}, {"qty", 1.0}})});
    press();
    EXPECT_EQ(saleCount(), 0);
    EXPECT_TRUE(view.lastToast().startsWith("Checkout Error: "));
    EXPECT_EQ(orderStatus(*order.id), "Ready for Collection");
    EXPECT_TRUE(provider->activePreOrder().has_value());
}

// ---- The sale is what stood when checkout began ----

TEST_F(CheckoutTest, WhileMpesaIsAwaitedTheCartAndMemberAreFrozenAndTheSaleHasItsLines) {
    const qint64 beef = addItem("Beef", 10, 150);
    const qint64 salt = addItem("Salt", 10, 50);
    startCheckout();
    add(beef, 2);
    addMember("0712000001", 0, 0, 0);
    checkout->choosePaymentMethod("MPESA STK");
    pos->mpesaPhoneController().setText("0712345678");
    cloudApi.enqueue(FakeHttpServer::json(pushAccepted("ws_CO_1")));
    TillHeldCarts held(*pos);
    const QString paying = "Payment in progress. Please wait.";
    // While the prompt is awaited, each cart change (hold, add, remove, price, member, scan) is
    // refused with an error toast.
    view.onWaiting = [&] {
        struct Step {
            const char* name;
            std::function<void()> act;
        } steps[] = {
            {"hold", [&] { held._holdCart("Table 4"); }},
            {"add", [&] { pos->_addToCart(item(salt), 1); }},
            {"remove", [&] { pos->removeLine(pos->cart().first().key()); }},
            {"price", [&] {
                 const auto dialog = pos->_applyDiscount(0);
                 pos->updateLinePrice(*dialog, "100");
             }},
            {"member", [&] { pos->setSelectedMember(std::nullopt); }},
            {"scan", [&] { runTask(pos->_processScannedBarcode(item(salt).code)); }},
        };
        for (const auto& step : steps) {
            toasts.clear();
            step.act();
            EXPECT_EQ(lastToast(), paying) << step.name;
            EXPECT_TRUE(lastToastIsError()) << step.name;
        }
        // A cart held from elsewhere is saved, and resuming it is refused as well; the completed
        // status then lets the wait end.
        provider->savePendingCart(Json::array({Json{{"id", 1}}}), std::nullopt, QStringLiteral("other"));
        held.resume(provider->pendingCarts().first());
        EXPECT_EQ(lastToast(), paying) << "resume";
        cloudApi.setFallback(FakeHttpServer::json(statusOf("completed")));
    };
    press();

    EXPECT_EQ(provider->pendingCarts().size(), 1);  // only the one held from elsewhere
    ASSERT_EQ(saleCount(), 1);
    // The sale is the 2 × 150 beef with the original member, untouched by any of the attempted
    // changes.
    EXPECT_EQ(saleRow()["total"].get<double>(), 300);
    EXPECT_EQ(saleRow()["memberPhone"], "0712000001");
    const auto lines = rows("SELECT itemId, qty, price FROM sale_items");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["itemId"], beef);
    EXPECT_EQ(lines[0]["price"].get<double>(), 150);
    // The payment is no longer in progress, and after the preview closes the cart takes lines
    // again.
    EXPECT_FALSE(pos->isPaymentInProgress());
    checkout->closePrintPreview(false);
    EXPECT_TRUE(pos->_addToCart(item(salt), 1));  // the till takes lines again
}

TEST_F(CheckoutTest, FractionalCashIsTakenAsTheTillShowsIt) {
    struct Case {
        const char* name;
        int decimals;
        double price;
        std::vector<double> quantities;
        const char* typed;
        bool accepted;
    } cases[] = {
        {"three lines of 0.1, 0 decimals", 0, 0.1, {1, 1, 1}, "0.3", true},
        {"three lines of 0.1, 2 decimals", 2, 0.1, {1, 1, 1}, "0.3", true},
        {"450 g at 0.123 a gram, shown as 55", 0, 0.123, {450}, "55", true},
        {"450 g at 0.123 a gram, 2 decimals", 2, 0.123, {450}, "55", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new item at its own price, added to the same till, which is started
        // only once.
        const qint64 id = addItem(QStringLiteral("Loose %1").arg(++n), 1000, c.price);
        if (!checkout) startCheckout();
        // The setting changes the decimals the till shows, and the cash check uses the total as
        // shown: the 55.35 weighed line is 55 at zero decimals, but 55.35 at two.
        provider->updateSettings({.decimalPlaces = c.decimals});
        const qint64 before = saleCount();
        for (double q : c.quantities) add(id, q);
        checkout->amountReceivedEdited(c.typed);
        view.toasts.clear();
        press();
        EXPECT_EQ(saleCount() - before, c.accepted ? 1 : 0);
        EXPECT_EQ(view.lastToast(), c.accepted ? QString() : QString("Insufficient cash amount"));
        if (c.accepted) {
            // Change is 0 in both displays, printed with the set decimals.
            EXPECT_EQ(view.previewModels.back().change, c.decimals == 0 ? "KSh 0" : "KSh 0.00");
            checkout->closePrintPreview(false);
        } else {
            // A refused case leaves its lines in the cart, so they are cleared before the next
            // one.
            pos->_clearCartAndState();
        }
    }
}
