/*
 * Tests TillHeldCarts, which puts the till's current cart on hold as a pending cart in the
 * provider and brings held carts back onto the till. The fixture adds two items, one of them
 * weighed, and two members. Each test starts the till, wraps it in TillHeldCarts, drives holds and
 * resumes, then reads the provider's pending carts, the till's state and the fixture's toasts.
 * Held carts survive reload(), which stands for a restart. The cases cover the ten-cart limit, how
 * members, cart ids and payment phones are kept, a resume picked up by _checkResumedCart, and
 * preferences writes that fail.
 */
#include <QDir>
#include <QFile>

#include "platform/app_paths.h"
#include "providers/till/pos_fixture.h"
#include "providers/till/till_held_carts.h"

namespace {

struct TillHeldCartsTest : PosTest {
    qint64 beef = 0;
    qint64 mince = 0;

    TillHeldCartsTest() {
        beef = addItem(QStringLiteral("Beef"), 20, 150);
        mince = addItem(QStringLiteral("Mince"), 20, 640, Json{{"isWeighted", 1}});
        addMember(QStringLiteral("0711000111"), QStringLiteral("Wanjiru"));
        addMember(QStringLiteral("0722000222"), QStringLiteral("Otieno"));
    }
    QList<CartLine> twoLines() {
        // Three beef at 150 and 1.25 of mince at 640 make lines worth 450 and 800.
        return {CartLine::fromItem(item(beef), 3, 150.0), CartLine::fromItem(item(mince), 1.25, 640.0)};
    }
    // The lookup result is dereferenced, so the phone must belong to one of the members added in
    // the constructor.
    Member member(const QString& phone) { return *provider->findMemberByPhone(phone); }
};

TEST_F(TillHeldCartsTest, HoldingClearsTheTillAndKeepsTheLinesExactly) {
    auto& till = startPos();
    TillHeldCarts held(till);
    // With an empty cart canHold is false, and a hold attempt writes nothing and shows no toast.
    EXPECT_FALSE(held.canHold());
    held._holdCart(QStringLiteral("x"));  // an empty cart: nothing
    EXPECT_TRUE(provider->pendingCarts().isEmpty());
    EXPECT_TRUE(toasts.empty());

    till.setCart(twoLines());
    till.setSelectedMember(member("0711000111"));
    till.setCartExpanded(true);
    till.setSelectedPaymentMethod(QStringLiteral("M-Pesa"));
    // The expected lines are captured before holding, because holding empties the till's cart.
    const Json expected = Json::array({till.cart()[0].toMap(), till.cart()[1].toMap()});
    // A name made only of blanks is stored as no name.
    held._holdCart(QStringLiteral("   "));

    ASSERT_EQ(provider->pendingCarts().size(), 1);
    const auto& cart = provider->pendingCarts()[0];
    EXPECT_FALSE(cart.name);  // blanks only: no name
    EXPECT_EQ(cart.memberPhone, "0711000111");
    EXPECT_EQ(cart.items, expected);
    EXPECT_TRUE(till.cart().isEmpty());
    EXPECT_FALSE(till.selectedMember());
    EXPECT_FALSE(till.isCartExpanded());
    EXPECT_EQ(till.selectedPaymentMethod(), "M-Pesa");  // not reset by holding
    EXPECT_EQ(lastToast(), "Cart put on hold");
    ASSERT_EQ(infoToasts.size(), 1u);  // blue, unlike the green "Cart resumed"
    EXPECT_FALSE(lastToastIsError());

    // The dialog's card: the hold time without a name; lines, not pieces, are counted.
    EXPECT_EQ(TillHeldCarts::cardTitle(cart), "Cart 10:00");
    EXPECT_EQ(TillHeldCarts::cardSummary(cart, *provider), "2 items \u2022 KSh " + provider->formatMoney(450 + 800));
    EXPECT_EQ(TillHeldCarts::cardHeldAt(cart), "Held at 10:00");
}

TEST_F(TillHeldCartsTest, AnEleventhHoldIsRefusedAndTheTillKeepsItsCartAndMember) {
    auto& till = startPos();
    TillHeldCarts held(till);
    // Ten holds reach the limit. The clock moves 1 ms between holds so that successive holds do
    // not share a time.
    for (int i = 0; i < 10; ++i) {
        till.setCart(twoLines());
        held._holdCart(QStringLiteral("Cart %1").arg(i));
        env.clock().advanceMSecs(1);
    }
    till.setCart(twoLines());
    till.setSelectedMember(member("0711000111"));
    held._holdCart(QStringLiteral("eleventh"));
    EXPECT_EQ(lastToast(), "Maximum 10 pending carts allowed. Please complete or clear existing ones.");
    EXPECT_TRUE(lastToastIsError());
    EXPECT_EQ(till.cart().size(), 2);
    EXPECT_TRUE(till.selectedMember());
    EXPECT_EQ(provider->pendingCarts().size(), 10);
    // A named cart's card title is its name. The carts keep the order they were held in, so index
    // 3 is Cart 3.
    EXPECT_EQ(TillHeldCarts::cardTitle(provider->pendingCarts()[3]), "Cart 3");
}

TEST_F(TillHeldCartsTest, ResumingReplacesTheCartAndTheMemberOnlyWhenTheCartHadOne) {
    auto& till = startPos();
    TillHeldCarts held(till);
    till.setCart(twoLines());
    till.setSelectedMember(member("0711000111"));
    held._holdCart(QStringLiteral("with member"));
    env.clock().advanceMSecs(1);
    till.setCart({CartLine::fromItem(item(beef), 1, 150.0)});
    held._holdCart(QStringLiteral("no member"));
    env.clock().advanceMSecs(1);

    // A cart without a member keeps the member now attached; its lines replace the cart's.
    till.setCart(twoLines());
    till.setSelectedMember(member("0722000222"));
    // Index 1 is the second hold: the one-line cart held without a member.
    held.resume(provider->pendingCarts()[1]);
    ASSERT_EQ(till.cart().size(), 1);
    EXPECT_EQ(till.cart()[0].qty(), 1.0);
    // The price keeps its floating-point JSON type through the hold and resume.
    EXPECT_TRUE(till.cart()[0].toMap()["price"].is_number_float());
    EXPECT_EQ(till.selectedMember()->phone, "0722000222");
    // A resume made at the till leaves no lines waiting in the provider, and it removes the cart
    // from the pending list.
    EXPECT_FALSE(provider->resumedCartItems());
    EXPECT_EQ(lastToast(), "Cart resumed");
    EXPECT_EQ(provider->pendingCarts().size(), 1);

    // One with a member replaces it, and resumes after a restart just the same.
    reload();
    // After the reload, the cart that was held with a member is the only one left, at index 0.
    held.resume(provider->pendingCarts()[0]);
    EXPECT_EQ(till.selectedMember()->phone, "0711000111");
    EXPECT_EQ(till.cart().size(), 2);
    EXPECT_TRUE(provider->pendingCarts().isEmpty());
}

TEST_F(TillHeldCartsTest, AHeldCartKeepsItsIdAndPaymentPhoneAndTheNextCartStartsAfresh) {
    auto& till = startPos();
    TillHeldCarts held(till);
    till.setCart(twoLines());
    till.mpesaPhoneController().setText(QStringLiteral("0712345678"));
    // Holding keeps this id and the typed payment phone in the pending cart, then clears the phone
    // field.
    const QString id = till.cartId();
    held._holdCart(QStringLiteral("A"));
    ASSERT_EQ(provider->pendingCarts().size(), 1);
    EXPECT_EQ(provider->pendingCarts()[0].id, id);
    EXPECT_EQ(provider->pendingCarts()[0].paymentPhone, "0712345678");
    EXPECT_TRUE(till.mpesaPhoneController().text().isEmpty());
    till.setCart({CartLine::fromItem(item(beef), 1, 150.0)});
    // The next cart on the till gets a new id.
    EXPECT_NE(till.cartId(), id);

    // Back after a restart, with its id and phone; the cart standing at the till is dropped.
    reload();
    held.resume(provider->pendingCarts()[0]);
    EXPECT_EQ(till.cartId(), id);
    EXPECT_EQ(till.mpesaPhoneController().text(), "0712345678");
    EXPECT_EQ(till.cart().size(), 2);
}

TEST_F(TillHeldCartsTest, AMemberNoLongerRegisteredResumesWithoutAMember) {
    auto& till = startPos();
    TillHeldCarts held(till);
    till.setCart(twoLines());
    till.setSelectedMember(member("0711000111"));
    held._holdCart(QString());
    // The held cart's member is deleted from the database before the resume, and a different
    // member is selected.
    db().execute("DELETE FROM members WHERE phone = '0711000111'");
    till.setSelectedMember(member("0722000222"));

    // The home screen's resume: the lines wait in the store state until the till takes them.
    provider->resumeCart(provider->pendingCarts()[0]);
    EXPECT_TRUE(till.cart().isEmpty());
    // _checkResumedCart moves the waiting lines onto the till. The held member can no longer be
    // found, so the till ends up with no member even though another one was selected.
    held._checkResumedCart();
    EXPECT_EQ(till.cart().size(), 2);
    EXPECT_FALSE(till.selectedMember());
    held._checkResumedCart();  // nothing waits any more
    EXPECT_EQ(till.cart().size(), 2);
}

TEST_F(TillHeldCartsTest, AHoldOrResumeThatCannotBeWrittenIsToastedAndChangesNothing) {
    auto& till = startPos();
    TillHeldCarts held(till);
    till.setCart(twoLines());
    held._holdCart(QStringLiteral("first"));
    till.setCart({CartLine::fromItem(item(beef), 1, 150.0)});
    const QString file = AppPaths::preferencesFile();
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkpath(file));  // every write fails

    toasts.clear();
    // A hold that cannot be written shows an error toast and leaves both the till's cart and the
    // pending list as they were.
    held._holdCart(QStringLiteral("second"));
    EXPECT_TRUE(lastToast().startsWith("Cannot write preferences")) << qPrintable(lastToast());
    EXPECT_TRUE(lastToastIsError());
    EXPECT_EQ(till.cart().size(), 1);
    EXPECT_EQ(provider->pendingCarts().size(), 1);

    toasts.clear();
    // A resume that cannot be written likewise changes neither the till nor the pending list.
    held.resume(provider->pendingCarts()[0]);
    EXPECT_TRUE(lastToast().startsWith("Cannot write preferences")) << qPrintable(lastToast());
    EXPECT_EQ(till.cart().size(), 1);  // the till keeps its own cart
    EXPECT_EQ(provider->pendingCarts().size(), 1);
    // Removing the directory lets the preferences file be written again.
    ASSERT_TRUE(QDir().rmdir(file));
}

}  // namespace
