// A customer's M-Pesa payment on the paths a busy till meets: it is never booked to another
// sale, never left unseen and never asked for twice.
#include <gtest/gtest.h>

#include "providers/till/checkout_fixture.h"
#include "providers/till/till_held_carts.h"
#include "support/async.h"
#include "support/password_hash.h"
#include "testlib/wait_for.h"

namespace {

struct MpesaPromptsTest : KeptPromptsTest {
    qint64 sugar = 0;
    void SetUp() override { sugar = addItem("Sugar", 50, 160); }

    QString lastTold() const { return view.told.value(view.told.size() - 1); }
    void clearSales() {
        db().execute("DELETE FROM sale_payments");
        db().execute("DELETE FROM sale_items");
        db().execute("DELETE FROM sales");
    }
    void payCash(const char* received) {
        checkout->choosePaymentMethod("Cash");
        checkout->amountReceivedEdited(received);
        press();
    }
    std::vector<Json> refunds() {
        return rows("SELECT details FROM audit_logs WHERE action = 'mpesaRefunded' ORDER BY id");
    }
    // A fresh store's worth of sales, prompts and refunds, a new till and a view that has shown nothing.
    void freshTill() {
        checkout.reset();
        pos.reset();
        clearSales();
        db().execute("DELETE FROM mpesa_prompts");
        db().execute("DELETE FROM audit_logs");
        view = FakeCheckoutView();
        startCheckout();
    }
    // The prompt stays pending at the back end until the customer pays it (the flag is set).
    static std::shared_ptr<bool> payLater(PromptsBackEnd& backEnd, const char* id, const char* receipt) {
        const auto paid = std::make_shared<bool>(false);
        const QByteArray done = statusOf("completed", receipt);
        backEnd.statusById[id] = [paid, done] { return FakeHttpServer::json(*paid ? done : statusOf("pending")); };
        return paid;
    }
};

const QString kNotAtTheTill =
    " Its cart is not at the till. If that sale was paid another way, give the money back and mark it refunded; "
    "otherwise it completes that cart's sale, or is offered when this phone pays again.";

}  // namespace

// Customer A's prompt is paid on the phone after the cashier stopped waiting; the cart is then
// replaced or emptied and customer B pays 160 in cash. B's sale is B's cash, and A's payment
// stays kept under A's cart.
TEST_F(MpesaPromptsTest, EveryCartThatReplacesAnotherStartsWithNoneOfItsPayments) {
    struct Case {
        const char* name;
        std::function<void()> replace;  // A's cart makes way for B's 160
    };
    startCheckout();
    TillHeldCarts held(*pos);
    const std::vector<Case> cases = {
        {"an order scanned over the cart", [&] { handOver(sugar, 160, 0); }},
        {"the last line removed", [&] {
             pos->removeLine(pos->cart().first().key());
             add(sugar);
         }},
        {"the cart held", [&] {
             held._holdCart("A");
             add(sugar);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearSales();
        checkout->mpesaPayments().clear();
        pos->_clearCartAndState();
        handover.order.reset();
        PromptsBackEnd backEnd(cloudApi);

        add(sugar);
        chooseStk();
        pushAndCancel();
        ASSERT_EQ(backEnd.pushes, 1);
        const QString cartA = pos->currentCartId();
        backEnd.answer("ws_CO_1", statusOf("completed", "PAIDA"));

        c.replace();
        EXPECT_TRUE(pos->mpesaPhoneController().text().isEmpty());
        EXPECT_NE(pos->cartId(), cartA);
        payCash("200");
        ASSERT_EQ(saleCount(), 1);
        EXPECT_TRUE(saleRow()["mpesaReceipt"].is_null());
        ASSERT_EQ(payments().size(), 1u);
        EXPECT_EQ(payments()[0]["method"], "Cash");
        EXPECT_EQ(backEnd.pushes, 1);
        const auto rowsKept = kept();
        ASSERT_EQ(rowsKept.size(), 1u);
        EXPECT_EQ(rowsKept[0]["cartId"], str(cartA));
        checkout->closePrintPreview(false);
    }
}

// A pays 160 after the cashier stopped waiting; the cart is lost (its last line removed, or the
// program restarted) and rung up again at 320 to the same phone. The payment is shown before
// any prompt goes, whatever its amount.
TEST_F(MpesaPromptsTest, APaymentNoSaleTookIsShownBeforeAnotherPromptGoesToThatPhone) {
    struct Case {
        const char* name;
        bool restart;  // else the last line is removed
        int answer;    // CANCEL, MARK REFUNDED, SEND PROMPT; -1 dismissed
        int pushes;
        bool saleRecorded;
        bool stillKept;  // the 160 payment
    };
    const std::vector<Case> cases = {
        {"line removed, CANCEL", false, 0, 1, false, true},
        {"line removed, dismissed", false, -1, 1, false, true},
        {"line removed, SEND PROMPT", false, 2, 2, true, true},
        {"line removed, MARK REFUNDED", false, 1, 2, true, false},
        {"restarted, CANCEL", true, 0, 1, false, true},
        {"restarted, MARK REFUNDED", true, 1, 2, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearSales();
        db().execute("DELETE FROM mpesa_prompts");
        db().execute("DELETE FROM audit_logs");
        startCheckout();
        PromptsBackEnd backEnd(cloudApi);
        const QString sentAt = Clock::instance().now().format("HH:mm");
        add(sugar);
        chooseStk();
        pushAndCancel();
        backEnd.answer("ws_CO_1", statusOf("completed", "PAID1"));
        backEnd.answer("ws_CO_2", statusOf("completed", "NEW2"));
        if (c.restart) {
            restart();
            // Asked at the start, the payment is told there; nobody answers that notice.
            ASSERT_TRUE(waitFor([&] { return kept().size() == 1 && kept()[0]["status"] == "paid"; }));
        } else {
            pos->removeLine(pos->cart().first().key());
        }

        add(sugar, 2);
        chooseStk();
        view.chooseTexts.clear();
        view.chooseButtons.clear();
        view.chooseAnswers = {c.answer};
        press();
        ASSERT_EQ(view.chooseTexts.size(), 1);
        EXPECT_EQ(view.chooseTexts[0], "KSh 160 was paid from 0712345678 today at " + sentAt +
                                           " (PAID1) and no sale has taken it. This sale is KSh 320: send a prompt "
                                           "for it as well?");
        EXPECT_EQ(view.chooseButtons[0], QStringList({"CANCEL", "MARK REFUNDED", "SEND PROMPT"}));
        EXPECT_EQ(backEnd.pushes, c.pushes);
        ASSERT_EQ(saleCount(), c.saleRecorded ? 1 : 0);
        if (c.saleRecorded) {
            EXPECT_EQ(payments()[0]["reference"], "ws_CO_2");
        }
        const auto rowsKept = kept();
        ASSERT_EQ(rowsKept.size(), c.stillKept ? 1u : 0u);
        if (c.stillKept) {
            EXPECT_EQ(rowsKept[0]["checkoutRequestId"], "ws_CO_1");
            EXPECT_EQ(rowsKept[0]["status"], "paid");
        }
        const auto refunded = refunds();
        ASSERT_EQ(refunded.size(), c.stillKept ? 0u : 1u);
        if (!c.stillKept) {
            EXPECT_TRUE(qstr(refunded[0]["details"].get<std::string>()).contains("PAID1"));
        }
        if (c.saleRecorded) checkout->closePrintPreview(false);
        checkout.reset();
        pos.reset();
    }
}

// Milk x4 (260) by a prompt the cashier stopped waiting for; the cart is held and recalled and
// the customer offers cash. The cashier is asked first; going on keeps the prompt, and when the
// customer pays it after all the cashier is told at once, though its cart is gone.
TEST_F(MpesaPromptsTest, CashWhileTheCartsPromptIsOpenIsAskedFirstAndALatePaymentIsTold) {
    struct Case {
        const char* name;
        bool noAnswer;  // the send got no answer; else it was accepted and given up on
        bool goOn;
    };
    mpesa.setTimings({200ms, 1000ms, 200ms});
    const qint64 milk = addItem("Milk", 50, 65);
    startCheckout();
    TillHeldCarts held(*pos);
    for (const Case c : {Case{"prompt open, the cashier stops", false, false}, Case{"prompt open, cash", false, true},
                         Case{"send unanswered, cash", true, true}}) {
        SCOPED_TRACE(c.name);
        clearSales();
        checkout->mpesaPayments().clear();
        pos->_clearCartAndState();
        view.confirmTexts.clear();
        view.chooseTexts.clear();
        PromptsBackEnd backEnd(cloudApi);
        const auto paid = std::make_shared<bool>(false);
        backEnd.statusById["ws_CO_1"] = [paid] {
            return FakeHttpServer::json(*paid ? statusOf("completed", "MILK4") : statusOf("pending"));
        };

        add(milk, 4);
        chooseStk();
        if (c.noAnswer) {
            backEnd.http.handler = nullptr;
            cloudApi.enqueue(FakeHttpServer::hangingReply());
            press();
            ASSERT_EQ(kept().size(), 1u);
        } else {
            pushAndCancel();
        }
        held._holdCart("Milk");
        held.resume(provider->pendingCarts()[0]);

        view.confirmAnswers = {c.goOn};
        payCash("300");
        ASSERT_EQ(view.confirmTexts.size(), 1);
        const QString open = c.noAnswer ? "got no answer and may have reached the phone" : "is not settled yet";
        EXPECT_EQ(view.confirmTexts[0], "The M-Pesa prompt of KSh 260 to 0712345678 " + open +
                                            ": the customer may still pay it. Record this sale by Cash anyway?");
        ASSERT_EQ(saleCount(), c.goOn ? 1 : 0);
        ASSERT_EQ(kept().size(), 1u);
        if (!c.goOn) continue;
        EXPECT_EQ(saleRow()["paymentMode"], "Cash");
        checkout->closePrintPreview(false);
        if (c.noAnswer) continue;  // it has no checkout id to be asked about

        // The customer enters the PIN now.
        *paid = true;
        ASSERT_TRUE(waitFor([&] { return !view.chooseTexts.isEmpty(); }));
        EXPECT_EQ(view.chooseTexts[0], "KSh 260 was paid from 254712345678 (MILK4). Its cart is not at the till. If "
                                       "that sale was paid another way, give the money back and mark it refunded; "
                                       "otherwise it completes that cart's sale, or is offered when this phone pays "
                                       "again.");
        EXPECT_EQ(kept()[0]["status"], "paid");
    }
}

// A send cut off before its answer (the window closed, the program died) may have reached the
// phone: after a restart, the next prompt to that phone asks first.
TEST_F(MpesaPromptsTest, ASendCutOffBeforeItsAnswerIsKeptAndAskedAboutAfterARestart) {
    mpesa.setTimings({300ms, 1000ms, 10ms});
    startCheckout();
    add(sugar);
    chooseStk();
    cloudApi.enqueue(FakeHttpServer::hangingReply());
    startDetached(checkout->checkout(), "checkout");
    ASSERT_TRUE(waitFor([&] { return requestsTo("initiate_payment").size() == 1; }));
    auto rowsKept = kept();
    ASSERT_EQ(rowsKept.size(), 1u);
    EXPECT_EQ(rowsKept[0]["status"], "unsent");
    EXPECT_EQ(rowsKept[0]["reference"], parseJson(requestsTo("initiate_payment")[0].body)["reference"]);

    restart();  // mid-send
    add(sugar);
    chooseStk();
    press();
    ASSERT_EQ(view.confirmTexts.size(), 1);
    EXPECT_EQ(view.confirmTexts[0],
              "The last prompt to 0712345678 got no answer and may have reached the phone. Send another?");
    EXPECT_EQ(requestsTo("initiate_payment").size(), 1u);
    EXPECT_EQ(saleCount(), 0);
    waitFor([] { return false; }, 500);  // the closed till's send runs out, leaving nothing parked
}

// The checkout's time limit: it does not run while the cashier is being asked, and once it is
// over the prompt is still followed and its payment told.
TEST_F(MpesaPromptsTest, TheCheckoutsLimitStandsStillWhileTheCashierIsAskedAndALatePaymentIsTold) {
    mpesa.setTimings({200ms, 1000ms, 150ms});
    startCheckout({600ms, 2000ms});
    add(sugar);
    chooseStk();

    // A send without an answer; the cashier then takes longer than the limit to say "send again".
    cloudApi.enqueue(FakeHttpServer::hangingReply());
    press();
    ASSERT_EQ(kept().size(), 1u);
    view.answerDelay = 1000ms;
    view.confirmAnswers = {true};
    PromptsBackEnd backEnd(cloudApi);
    backEnd.pushes = 1;
    backEnd.answer("ws_CO_2", statusOf("completed", "PAID2"));
    press();
    EXPECT_EQ(view.confirmTexts.size(), 1);
    EXPECT_EQ(requestsTo("initiate_payment").size(), 2u);
    ASSERT_EQ(saleCount(), 1);
    EXPECT_EQ(payments()[0]["reference"], "ws_CO_2");
    for (const auto& [message, isError] : view.toasts) EXPECT_FALSE(message.contains("Timed out"));
    checkout->closePrintPreview(false);

    // The customer takes longer than the limit: the checkout stops waiting, the prompt does not.
    view.answerDelay = 0ms;
    const auto paid = std::make_shared<bool>(false);
    backEnd.statusById["ws_CO_3"] = [paid] {
        return FakeHttpServer::json(*paid ? statusOf("completed", "SLOW3") : statusOf("pending"));
    };
    add(sugar);
    chooseStk();
    press();
    EXPECT_EQ(view.lastToast(), "Checkout Error: Timed out after 600 ms");
    EXPECT_EQ(view.waitingOpen, 0);
    EXPECT_EQ(saleCount(), 1);
    *paid = true;
    ASSERT_TRUE(waitFor([&] { return !view.told.isEmpty() && lastTold().contains("SLOW3"); }));
    EXPECT_EQ(lastTold(), "KSh 160 was paid from 254712345678 (SLOW3). Press CHECKOUT to complete the sale.");
    press();
    EXPECT_EQ(backEnd.pushes, 3);
    ASSERT_EQ(saleCount(), 2);
    EXPECT_EQ(saleRow()["mpesaReceipt"], "SLOW3");
}

// A restore keeps the prompts the till holds (the restored file knows nothing of them) and the
// till reads them again: the customer's payment still completes the cart's sale.
TEST_F(MpesaPromptsTest, ARestoreKeepsTheTillsPromptsAndTheCartsSaleStillTakesItsPayment) {
    setConfig("admin_password_hash", PasswordHash::make("Open-Sesame"));
    startCheckout();
    SettingsUpdate folder;
    folder.backupPath = env.path("backups");
    provider->updateSettings(folder);
    loginAdmin();
    const QString backup = runTask(provider->backupNow());

    PromptsBackEnd backEnd(cloudApi);
    add(sugar);
    chooseStk();
    pushAndCancel();
    const auto before = rows("SELECT id, checkoutRequestId, status FROM mpesa_prompts");
    ASSERT_EQ(before.size(), 1u);

    runTask(provider->restore(backup, "Open-Sesame"));
    EXPECT_EQ(rows("SELECT id, checkoutRequestId, status FROM mpesa_prompts"), before);
    ASSERT_EQ(checkout->mpesaPayments().collections().size(), 1);
    EXPECT_EQ(checkout->mpesaPayments().collections()[0].keptId, before[0]["id"].get<qint64>());

    backEnd.answer("ws_CO_1", statusOf("completed", "PAID1"));
    press();
    EXPECT_EQ(backEnd.pushes, 1);
    ASSERT_EQ(saleCount(), 1);
    EXPECT_EQ(payments()[0]["reference"], "ws_CO_1");
    EXPECT_TRUE(kept().empty());
}

// Milk x4 (260) by a prompt the cashier stopped waiting for, then recorded by cash (alone, or
// after a split with the prompt as one part); the customer pays while the receipt is on screen.
// No sale can take that money any more: it is told as no sale's, can be marked refunded there,
// and, left, is told again when the till next starts.
TEST_F(MpesaPromptsTest, APaymentForACartSoldAnotherWayIsToldAsNoSalesAndAgainAtTheNextStart) {
    struct Case {
        const char* name;
        bool split;  // Cash 100 + MPESA STK 160 first
        int answer;  // MARK REFUNDED, OK
    };
    mpesa.setTimings({200ms, 1000ms, 50ms});
    const qint64 milk = addItem("Milk", 50, 65);
    for (const Case c : {Case{"cash, MARK REFUNDED", false, 0}, Case{"cash, OK", false, 1},
                         Case{"split, then cash, OK", true, 1}}) {
        SCOPED_TRACE(c.name);
        freshTill();
        PromptsBackEnd backEnd(cloudApi);
        const auto paid = payLater(backEnd, "ws_CO_1", "MILK4");
        add(milk, 4);
        if (c.split) {
            split({part("Cash", 100), part("MPESA STK", 160)});
            pos->mpesaPhoneController().setText("0712345678");
        } else {
            chooseStk();
        }
        pushAndCancel();
        ASSERT_EQ(saleCount(), 0);
        view.confirmAnswers = {true};
        payCash("300");
        ASSERT_EQ(view.confirmTexts.size(), 1);
        ASSERT_EQ(saleCount(), 1);
        EXPECT_EQ(saleRow()["paymentMode"], "Cash");
        ASSERT_TRUE(checkout->recordedSale());  // its receipt is on screen

        view.chooseAnswers = {c.answer};
        *paid = true;
        ASSERT_TRUE(waitFor([&] { return !view.chooseTexts.isEmpty(); }));
        const QString told =
            QString("KSh %1 was paid from 254712345678 (MILK4).").arg(c.split ? "160" : "260") + kNotAtTheTill;
        EXPECT_EQ(view.chooseTexts[0], told);
        EXPECT_EQ(view.chooseButtons[0], QStringList({"MARK REFUNDED", "OK"}));
        EXPECT_TRUE(view.told.isEmpty());
        checkout->closePrintPreview(false);
        EXPECT_EQ(refunds().size(), c.answer == 0 ? 1u : 0u);
        ASSERT_EQ(kept().size(), c.answer == 0 ? 0u : 1u);
        if (c.answer == 0) continue;
        EXPECT_EQ(kept()[0]["status"], "paid");

        // Left kept: the next start tells it again, and it can be given back then.
        view.chooseTexts.clear();
        view.chooseAnswers = {0};
        restart();
        ASSERT_TRUE(waitFor([&] { return !view.chooseTexts.isEmpty(); }));
        EXPECT_EQ(view.chooseTexts, QStringList{told});
        EXPECT_TRUE(kept().empty());
        EXPECT_EQ(refunds().size(), 1u);
    }
}

// A payment the till already knows of is told again each time it starts, by where its cart is:
// a held cart is to be recalled (and then takes it); one that is gone can be marked refunded.
TEST_F(MpesaPromptsTest, AKnownPaymentNoSaleTookIsToldAgainAtTheStartByWhereItsCartIs) {
    const QString paid = "KSh 160 was paid from 254712345678 (KEPT1).";
    const QString recall = paid + " Its cart is on hold: recall it and press CHECKOUT to complete the sale.";
    for (const bool hold : {true, false}) {
        SCOPED_TRACE(hold ? "its cart held" : "its cart gone");
        freshTill();
        PromptsBackEnd backEnd(cloudApi);
        add(sugar);
        chooseStk();
        pushAndCancel();
        if (hold) TillHeldCarts(*pos)._holdCart("Sugar");
        else pos->removeLine(pos->cart().first().key());
        backEnd.answer("ws_CO_1", statusOf("completed", "KEPT1"));
        view.chooseAnswers = {1};  // OK: left kept
        runTask(checkout->mpesaPayments().askAllUnknown());
        ASSERT_EQ(kept().size(), 1u);
        ASSERT_EQ(kept()[0]["status"], "paid");

        view.told.clear();
        view.chooseTexts.clear();
        view.chooseAnswers = {0};  // MARK REFUNDED
        restart();
        ASSERT_TRUE(waitFor([&] { return view.told.size() + view.chooseTexts.size() > 0; }));
        if (!hold) {
            EXPECT_EQ(view.chooseTexts, QStringList{paid + kNotAtTheTill});
            EXPECT_TRUE(kept().empty());
            EXPECT_EQ(refunds().size(), 1u);
            continue;
        }
        EXPECT_EQ(view.told, QStringList{recall});
        EXPECT_TRUE(view.chooseTexts.isEmpty());
        TillHeldCarts(*pos).resume(provider->pendingCarts()[0]);
        press();
        EXPECT_EQ(backEnd.pushes, 1);
        ASSERT_EQ(saleCount(), 1);
        EXPECT_EQ(saleRow()["mpesaReceipt"], "KEPT1");
        checkout->closePrintPreview(false);
    }
}

// A's 160 prompt is open on a cart that is gone; the same total is rung up to the same phone and
// the cashier is asked "Send another?". A pays while the question is on screen: after SEND AGAIN
// the back end is asked once more, and the payment is offered before any prompt goes. No notice
// comes beside the question (it would have the customer at the till refunded); after CANCEL the
// payment is told as one whose cart is gone.
TEST_F(MpesaPromptsTest, APaymentMadeWhileTheCashierIsAskedIsOfferedBeforeASecondPrompt) {
    struct Case {
        const char* name;
        bool sendAgain;
        int answer;  // to the offer: NOT THIS CUSTOMER, MARK REFUNDED, USE PAYMENT; -1 dismissed
        int pushes;
        const char* receipt;  // of the sale recorded, if any
        bool stillKept;
    };
    const std::vector<Case> cases = {
        {"USE PAYMENT", true, 2, 1, "PAID1", false},
        {"NOT THIS CUSTOMER", true, 0, 2, "NEW2", true},
        {"MARK REFUNDED", true, 1, 2, "NEW2", false},
        {"dismissed", true, -1, 1, nullptr, true},
        {"CANCEL at the question", false, -1, 1, nullptr, true},
    };
    const QString offered = "KSh 160 was paid from 0712345678 today at %1 (PAID1) and no sale has taken it. Is this "
                            "the same customer?";
    const QString told = "KSh 160 was paid from 254712345678 (PAID1)." + kNotAtTheTill;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshTill();
        PromptsBackEnd backEnd(cloudApi);
        const auto paid = payLater(backEnd, "ws_CO_1", "PAID1");
        backEnd.answer("ws_CO_2", statusOf("completed", "NEW2"));
        const QString sentAt = Clock::instance().now().format("HH:mm");
        add(sugar);
        chooseStk();
        pushAndCancel();
        pos->removeLine(pos->cart().first().key());

        add(sugar);
        chooseStk();
        view.confirmAnswers = {c.sendAgain};
        view.chooseBy = [&](const QStringList& buttons) {
            return buttons == QStringList({"MARK REFUNDED", "OK"}) ? 1 : c.answer;
        };
        // The customer pays, and the prompt's follow hears of it, while the cashier reads.
        view.onConfirm = [paid] { *paid = true; };
        view.answerDelay = 100ms;
        press();
        ASSERT_EQ(view.confirmTexts, QStringList{"A prompt to 0712345678 is not confirmed yet and may still be paid. "
                                                 "Send another?"});
        EXPECT_EQ(view.chooseTexts, QStringList{c.sendAgain ? offered.arg(sentAt) : told});
        // The notice is answered after the cashier's delay, not waited for: it ends before the test does.
        if (!c.sendAgain) waitFor([] { return false; }, 300);
        EXPECT_EQ(backEnd.pushes, c.pushes);
        EXPECT_EQ(kept().size(), c.stillKept ? 1u : 0u);
        ASSERT_EQ(saleCount(), c.receipt ? 1 : 0);
        if (!c.receipt) continue;
        EXPECT_EQ(saleRow()["mpesaReceipt"], c.receipt);
        checkout->closePrintPreview(false);
    }
}

// The cart's send got no answer, and the customer gives another phone: the earlier send is named
// to the cashier first, and nothing goes until the cashier says so.
TEST_F(MpesaPromptsTest, AnotherPhoneAfterASendWithNoAnswerIsAskedAboutFirst) {
    mpesa.setTimings({200ms, 1000ms, 10ms});
    startCheckout();
    add(sugar);
    chooseStk();
    cloudApi.enqueue(FakeHttpServer::hangingReply());
    press();
    ASSERT_EQ(kept().size(), 1u);
    EXPECT_EQ(kept()[0]["status"], "unsent");
    EXPECT_EQ(lastTold(), "No answer from M-Pesa. The prompt may have reached 0712345678: check the phone before "
                          "sending another.");

    PromptsBackEnd backEnd(cloudApi);
    backEnd.answer("ws_CO_1", statusOf("completed", "OTHER1", "254722000111"));
    pos->mpesaPhoneController().setText("0722000111");
    for (const bool sendAgain : {false, true}) {
        SCOPED_TRACE(sendAgain ? "SEND AGAIN" : "CANCEL");
        view.confirmTexts.clear();
        view.confirmAnswers = {sendAgain};
        press();
        EXPECT_EQ(view.confirmTexts, QStringList{"The last prompt to 0712345678 got no answer and may have reached "
                                                 "the phone. Send another?"});
        EXPECT_EQ(backEnd.pushes, sendAgain ? 1 : 0);
        EXPECT_EQ(saleCount(), sendAgain ? 1 : 0);
    }
    const auto sends = requestsTo("initiate_payment");
    ASSERT_EQ(sends.size(), 2u);
    EXPECT_EQ(parseJson(sends[1].body)["phone"], "0722000111");
    EXPECT_EQ(saleRow()["mpesaReceipt"], "OTHER1");
    EXPECT_TRUE(kept().empty());
    checkout->closePrintPreview(false);
}

// Two milks (130) paid by a prompt after the cashier stopped waiting; one is put back (65). The
// payment is more than the sale: the cashier can give it back or leave it kept for the cart, and
// no split takes more M-Pesa than is due.
TEST_F(MpesaPromptsTest, APaymentWorthMoreThanTheSaleIsOfferedForRefundAndNeverOverpaysIt) {
    const qint64 milk = addItem("Milk", 50, 65);
    for (const int answer : {1, 0}) {  // OK, MARK REFUNDED
        SCOPED_TRACE(answer == 0 ? "MARK REFUNDED" : "OK");
        freshTill();
        PromptsBackEnd backEnd(cloudApi);
        add(milk, 2);
        chooseStk();
        pushAndCancel();
        backEnd.answer("ws_CO_1", statusOf("completed", "MILK2"));
        pos->setCart({CartLine::fromItem(item(milk), 1, 65)});  // one put back

        view.chooseAnswers = {answer};
        payCash("100");
        ASSERT_EQ(view.chooseTexts.size(), 1);
        EXPECT_EQ(view.chooseTexts[0], "M-Pesa payment received: KSh 130 (MILK2) is more than this sale's KSh 65. Give "
                                       "the money back and mark it refunded, or press OK to keep it for this cart.");
        EXPECT_EQ(view.chooseButtons[0], QStringList({"MARK REFUNDED", "OK"}));
        EXPECT_TRUE(view.told.isEmpty());
        EXPECT_EQ(saleCount(), 0);
        EXPECT_EQ(refunds().size(), answer == 0 ? 1u : 0u);
        ASSERT_EQ(kept().size(), answer == 0 ? 0u : 1u);
        if (answer == 0) {
            press();  // given back: the customer pays in cash
            ASSERT_EQ(saleCount(), 1);
            ASSERT_EQ(payments().size(), 1u);
            EXPECT_EQ(payments()[0]["method"], "Cash");
            checkout->closePrintPreview(false);
            continue;
        }
        // Kept: a split cannot take it for this sale either.
        SplitPaymentDraft draft = checkout->openSplitDialog();
        EXPECT_EQ(draft.partError("MPESA STK", "130"), "Only cash can pay more than is due: KSh 65 at most by MPESA STK");
        EXPECT_FALSE(draft.addPart("MPESA STK", "130"));
        EXPECT_EQ(saleCount(), 0);
    }
}
