/*
 * Exercises the till's member-picking dialogs against a store seeded with three members and two
 * induction channels. MemberSelectionDialog turns typed text into member suggestions and decides
 * whether the text is a new number. Its select() then attaches a member, registers the number, or
 * leaves the attached member as it was. QuickAddMemberDialog needs a name, registers and attaches.
 * Each test checks the selected member, stored rows, toasts and audit rows.
 */
#include "providers/till/pos_fixture.h"
#include "providers/till/member_selection.h"

namespace {

// Members and channels are added before startPos so the till and every dialog see them;
// recentMembers later lists them in this order.
struct MemberSelectionTest : PosTest {
    MemberSelectionTest() {
        addMember("0712000001", "Ann Wanjiru");
        addMember("0733071299", "Ben Otieno");
        addMember("0799999999", "Carol");
        db().execute("INSERT INTO induction_channels (name) VALUES ('Radio'), ('Referral')");
        startPos();
    }
    QStringList names(const QList<Member>& members) {
        QStringList out;
        for (const auto& m : members) out << m.name;
        return out;
    }
    // Gives nullopt when nobody is attached, so tests can tell an empty selection from a member
    // with any name.
    std::optional<QString> selectedName() {
        return pos->selectedMember() ? std::optional<QString>(pos->selectedMember()->name) : std::nullopt;
    }
    // Gives an empty Json when no row has that phone, so a comparison with a full object fails
    // instead of dereferencing nothing.
    Json storedMember(const QString& phone) {
        const auto row = db().queryOne("SELECT name, induction_channel, points, credit, creditLimit, email FROM members "
                                       "WHERE phone = ?", {phone});
        return row ? *row : Json();
    }
};

TEST_F(MemberSelectionTest, TypingSuggestsMembersAndOffersNewNumbers) {
    MemberSelectionDialog dialog(*pos);
    ASSERT_EQ(dialog.inductionChannels().size(), 2);
    EXPECT_TRUE(dialog.suggestions().isEmpty());

    dialog.setPhoneText("0712");  // in Ann's phone and in Ben's
    EXPECT_EQ(names(dialog.suggestions()), (QStringList{"Ann Wanjiru", "Ben Otieno"}));
    EXPECT_FALSE(dialog.isNewMember());

    // A plain 10-digit number starting with 0 matches no member, so it is offered as new.
    dialog.setPhoneText("0700111222");
    EXPECT_TRUE(dialog.isNewMember());
    dialog.setPhoneText("07001112223");  // longer numbers are offered too; the store decides
    EXPECT_TRUE(dialog.isNewMember());
    // A letter or only nine digits is never offered as new.
    dialog.setPhoneText("07001x1222");
    EXPECT_FALSE(dialog.isNewMember());
    dialog.setPhoneText("070011122");
    EXPECT_FALSE(dialog.isNewMember());

    dialog.setPhoneText("0799999999");  // a member's number fills the name
    EXPECT_FALSE(dialog.isNewMember());
    EXPECT_EQ(dialog.nameText(), "Carol");
}

TEST_F(MemberSelectionTest, SelectRegistersANewNumberWithADefaultName) {
    MemberSelectionDialog dialog(*pos);
    dialog.setPhoneText("0700111222");
    dialog.setInductionMethod("Referral");
    runTask(dialog.select());
    // The default name is "Customer " plus the number's last four digits, so 0700111222 gives
    // "Customer 1222"; points, credit and limit start at zero and email is null.
    EXPECT_EQ(storedMember("0700111222"), (Json{{"name", "Customer 1222"}, {"induction_channel", "Referral"},
                                                {"points", 0.0}, {"credit", 0.0}, {"creditLimit", 0.0}, {"email", nullptr}}));
    EXPECT_EQ(selectedName(), "Customer 1222");
    EXPECT_EQ(pos->selectedMember()->phone, "0700111222");
    EXPECT_FALSE(dialog.isBusy());
    EXPECT_TRUE(toasts.empty());
    // Registration writes an audit row naming the new member.
    EXPECT_EQ(auditRows().back()["details"], "Member registered: Customer 1222");
    // Later searches find the new member at once.
    EXPECT_EQ(names(provider->searchMembers("1222")), QStringList{"Customer 1222"});
}

TEST_F(MemberSelectionTest, SelectRegistersWithTheTypedName) {
    MemberSelectionDialog dialog(*pos);
    dialog.setPhoneText("0700111222");
    dialog.setNameText("Dan Kamau");
    runTask(dialog.select());
    EXPECT_EQ(selectedName(), "Dan Kamau");
    // With no induction method chosen, the stored channel is null.
    EXPECT_EQ(storedMember("0700111222")["induction_channel"], nullptr);
}

TEST_F(MemberSelectionTest, ARefusedRegistrationAttachesNobody) {
    MemberSelectionDialog dialog(*pos);
    // The dialog offers this 11-digit number as new, but the store refuses it: an error toast, no
    // selection and still three members.
    dialog.setPhoneText("07001112223");
    runTask(dialog.select());
    EXPECT_EQ(lastToast(), "Phone number must be exactly 10 digits starting with 0.");
    EXPECT_TRUE(lastToastIsError());
    EXPECT_FALSE(pos->selectedMember());
    EXPECT_EQ(value("SELECT COUNT(*) FROM members"), 3);
    EXPECT_FALSE(dialog.isBusy());
}

TEST_F(MemberSelectionTest, SelectAttachesTheMemberWhoHasTheNumberOrKeepsTheOneAttached) {
    MemberSelectionDialog first(*pos);
    first.setPhoneText("0799999999");
    runTask(first.select());
    EXPECT_EQ(selectedName(), "Carol");

    MemberSelectionDialog second(*pos);
    // Text that is not a number registers nobody and keeps Carol, with no toast.
    second.setPhoneText("Ann");  // a name is no phone number
    EXPECT_EQ(names(second.suggestions()), QStringList{"Ann Wanjiru"});
    runTask(second.select());
    EXPECT_EQ(selectedName(), "Carol");
    EXPECT_TRUE(toasts.empty());

    MemberSelectionDialog third(*pos);
    runTask(third.select());  // empty: just closes
    EXPECT_EQ(selectedName(), "Carol");
}

TEST_F(MemberSelectionTest, ChoosingASuggestionOrARecentEntryAttachesThatMember) {
    MemberSelectionDialog dialog(*pos);
    dialog.setPhoneText("Ben");
    const auto found = dialog.suggestions();
    ASSERT_EQ(found.size(), 1);
    // Choosing fills the phone and name fields only; attaching waits for select().
    dialog.chooseSuggestion(found.first());
    EXPECT_EQ(dialog.phoneText(), "0733071299");
    EXPECT_EQ(dialog.nameText(), "Ben Otieno");
    EXPECT_EQ(selectedName(), std::nullopt);  // not before SELECT
    runTask(dialog.select());
    EXPECT_EQ(selectedName(), "Ben Otieno");

    MemberSelectionDialog recent(*pos);
    ASSERT_EQ(names(recent.recentMembers()), (QStringList{"Ann Wanjiru", "Ben Otieno", "Carol"}));
    // Picking a recent entry attaches at once, with no select().
    recent.pickRecent(recent.recentMembers().first());
    EXPECT_EQ(selectedName(), "Ann Wanjiru");
    Member m = recent.recentMembers().first();
    m.points = 12.25;
    // The subtitle is the phone, a bullet and the points to one decimal: 12.25 shows as 12.3.
    EXPECT_EQ(MemberSelectionDialog::recentSubtitle(m), QString::fromUtf8("0712000001 \u2022 12.3 Pts"));
}

TEST_F(MemberSelectionTest, ShortNumbersGiveAnEmptyDefaultName) {
    // Six digits give an empty suffix, while ten digits give the last four, 5678.
    EXPECT_EQ(MemberSelectionDialog::defaultMemberName("071234"), "Customer ");
    EXPECT_EQ(MemberSelectionDialog::defaultMemberName("0712345678"), "Customer 5678");
}

TEST_F(MemberSelectionTest, QuickAddRegistersAndAttaches) {
    QuickAddMemberDialog dialog(*pos);
    dialog.setPhoneText("0700111222");
    // A false result keeps the dialog open, and nothing is stored.
    EXPECT_FALSE(runTask(dialog.addAndSelect()));  // no name: the dialog stays open
    EXPECT_EQ(lastToast(), "Name and Phone are required");
    EXPECT_TRUE(lastToastIsError());
    EXPECT_EQ(value("SELECT COUNT(*) FROM members"), 3);

    dialog.setNameText("Eve");
    dialog.setInductionMethod("Radio");
    EXPECT_TRUE(runTask(dialog.addAndSelect()));
    EXPECT_EQ(selectedName(), "Eve");
    EXPECT_EQ(storedMember("0700111222")["induction_channel"], "Radio");
    EXPECT_FALSE(dialog.isBusy());
}

TEST_F(MemberSelectionTest, QuickAddOfARegisteredNumberShowsTheStoresRefusal) {
    MemberSelectionDialog select(*pos);
    select.setPhoneText("0799999999");
    runTask(select.select());
    QuickAddMemberDialog dialog(*pos);
    dialog.setPhoneText("0712000001");
    dialog.setNameText("Someone");
    // The store's refusal still closes the dialog (true), shows the store's message as a toast and
    // keeps Carol attached.
    EXPECT_TRUE(runTask(dialog.addAndSelect()));  // closes
    EXPECT_EQ(lastToast(), "A customer with the phone number 0712000001 is already registered as Ann Wanjiru.");
    EXPECT_EQ(selectedName(), "Carol");
}

}  // namespace
