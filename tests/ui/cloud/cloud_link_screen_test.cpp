/*
 * Drives the cloud link screen against the fixture's fake HTTP server and its recording cloud
 * double. It checks the two-step company-then-branch linking, how download results are coloured,
 * the order of sync-all, the password-guarded connection settings and unlinking. Every test starts
 * from open(), which waits until the device row shows the instance id, so no click races the
 * screen's first load. linkTerminal() writes a link into both preferences and the database config,
 * so a screen opened afterwards starts linked. UnsetPasswordTest builds the fixture without an
 * administrator password, so both guarded dialogs must refuse with the not-set text.
 */
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include "platform/preferences.h"
#include "providers/settings/admin_password.h"
#include "screens/cloud/cloud_link_screen.h"
#include "ui/cloud/cloud_screen_fixture.h"
#include "widgets/look.h"

namespace {

struct CloudLinkScreenTest : CloudScreenTest {
    using CloudScreenTest::CloudScreenTest;
    // Writes the same link keys to preferences and to the database, because the unlink test checks
    // that both stores are cleared; app_instance_id goes only to the database and must survive
    // unlinking.
    void linkTerminal() {
        env->prefs().setBool("is_cloud_linked", true);
        env->prefs().setString("cloud_branch_id", "7");
        env->prefs().setString("cloud_branch_name", "Westlands");
        env->prefs().setString("cloud_company_id", "C-1");
        auto& db = DatabaseService::instance();
        db.saveSystemConfig("is_cloud_linked", "true");
        db.saveSystemConfig("cloud_branch_id", "7");
        db.saveSystemConfig("cloud_branch_name", "Westlands");
        db.saveSystemConfig("cloud_company_id", "C-1");
        db.saveSystemConfig("app_instance_id", "term-1");
    }
    CloudLinkScreen* open() {
        auto* s = mount(new CloudLinkScreen);
        // The screen fills the device row asynchronously; EXPECT rather than ASSERT still hands
        // back the screen, so the test goes on and reports its own failures.
        EXPECT_TRUE(waitFor([s] { return s->deviceValue()->text() == "term-1"; }));
        return s;
    }
};

struct UnsetPasswordTest : CloudLinkScreenTest {
    // Passing std::nullopt to the base constructor is what leaves AdminPassword unset, which the
    // test below asserts before anything else.
    UnsetPasswordTest() : CloudLinkScreenTest(std::nullopt) {}
};

}  // namespace

TEST_F(CloudLinkScreenTest, LinksInTwoStepsAndShowsEachRefusal) {
    CloudLinkScreen* s = open();
    EXPECT_EQ(s->statusHeading()->text(), "TERMINAL DISCONNECTED");
    EXPECT_FALSE(s->unlinkButton()->isVisible());
    EXPECT_EQ(s->rowValue("API Endpoint")->toolTip(), fake.baseUrl());
    ASSERT_TRUE(s->companyCard()->isVisible());

    s->companyIdField()->controller()->setText("C-1");
    s->companyPasswordField()->controller()->setText("company-secret");
    // A queued response answers only the next request, so the refusal is used up by this click and
    // the repeat below reaches the fake's normal reply.
    fake.http().enqueue(FakeHttpServer::json(R"({"success":false})"));
    s->loginButton()->click();
    EXPECT_TRUE(waitForToast("Fetch failed"));
    EXPECT_EQ(toastColour(), Look::roles().danger);
    EXPECT_TRUE(s->companyCard()->isVisible());

    s->loginButton()->click();
    ASSERT_TRUE(waitFor([s] { return s->branchCard()->isVisible(); }));
    EXPECT_FALSE(s->companyCard()->isVisible());
    ASSERT_EQ(s->branchChoice()->count(), 2);
    EXPECT_EQ(s->branchChoice()->itemText(1), "Kilimani");
    // No branch is preselected, so the link click below has nothing to send.
    EXPECT_EQ(s->branchChoice()->currentIndex(), -1);

    s->linkButton()->click();  // no branch chosen
    processEvents(30);
    // A link click without a chosen branch must not reach the server at all.
    EXPECT_EQ(fake.actions().count("link_branch"), 0);

    s->branchChoice()->setCurrentIndex(1);
    // QComboBox emits activated only on user interaction, so after a programmatic setCurrentIndex
    // the test emits it by hand for the screen to take the choice.
    emit s->branchChoice()->activated(1);
    s->branchPasswordField()->controller()->setText("branch-secret");
    fake.http().enqueue(FakeHttpServer::json(R"({"success":false})"));
    s->linkButton()->click();
    EXPECT_TRUE(waitForToast("Linking failed"));
    EXPECT_EQ(s->statusHeading()->text(), "TERMINAL DISCONNECTED");

    s->linkButton()->click();
    EXPECT_TRUE(waitFor([s] { return s->statusHeading()->text() == "TERMINAL LINKED"; }));
    // Two link_branch calls: the refused attempt and the successful one both reach the server.
    EXPECT_EQ(fake.actions().count("link_branch"), 2);
    EXPECT_FALSE(s->branchCard()->isVisible());
    EXPECT_TRUE(s->unlinkButton()->isVisible());
    // The linked branch id comes from the fake's branch at index 1, the one chosen above.
    EXPECT_EQ(s->rowValue("Branch ID")->text(), "8");
}

// Each card's main action is a full button: the login and link steps are as tall as FETCH DATA.
TEST_F(CloudLinkScreenTest, TheLinkStepsActionsAreAsTallAsTheDownloadButtons) {
    CloudLinkScreen* s = open();
    // The screen gives the fetch button its caption as object name, which is how it is found here.
    auto* fetch = s->findChild<QPushButton*>("FETCH DATA");
    ASSERT_NE(fetch, nullptr);
    ASSERT_TRUE(s->loginButton()->isVisible());
    EXPECT_GE(s->loginButton()->height(), fetch->height());
    s->companyIdField()->controller()->setText("C-1");
    s->companyPasswordField()->controller()->setText("company-secret");
    s->loginButton()->click();
    ASSERT_TRUE(waitFor([s] { return s->branchCard()->isVisible(); }));
    EXPECT_GE(s->linkButton()->height(), fetch->height());
}

// The second message contains "error" in lowercase and is still shown in the success colour, so
// only a result that says Error is treated as a failure.
TEST_F(CloudLinkScreenTest, ADownloadResultIsRedOnlyWhenItSaysError) {
    CloudLinkScreen* s = open();
    cloud->downloadResult = "Error: Device not linked";
    s->fetchButton()->click();
    EXPECT_TRUE(waitForToast("Error: Device not linked"));
    EXPECT_EQ(toastColour(), Look::roles().danger);
    // A failed download must re-enable the button so the user can retry.
    EXPECT_TRUE(s->fetchButton()->isEnabled());

    cloud->downloadResult = "Sync done: 0 error rows";
    s->mediaButton()->click();
    EXPECT_TRUE(waitForToast("Sync done: 0 error rows"));
    EXPECT_EQ(toastColour(), Look::roles().success);
    // The fetch and media buttons both go through the cloud double's download call, so it counts
    // two.
    EXPECT_EQ(cloud->downloads, 2);
}

TEST_F(CloudLinkScreenTest, SyncAllGoesInListOrderAndStopsWhenTheScreenCloses) {
    QPointer<CloudLinkScreen> s = open();
    // Holding the suppliers module keeps its upload unfinished, freezing the screen mid-sync so
    // its in-progress state can be inspected.
    cloud->holdModule = "suppliers";
    s->syncAllButton()->click();
    // The held module is already recorded as started, so three uploads means sync-all has reached
    // the module it waits on.
    ASSERT_TRUE(waitFor([&] { return cloud->uploads.size() == 3; }));
    EXPECT_EQ(cloud->uploads, (QStringList{"categories", "items", "suppliers"}));
    // While sync-all runs, both sync-all and fetch stay disabled so no second operation overlaps
    // it.
    EXPECT_FALSE(s->syncAllButton()->isEnabled());
    EXPECT_FALSE(s->fetchButton()->isEnabled());
    EXPECT_EQ(s->moduleSubtitle("items")->text(), "Synced items");
    EXPECT_EQ(s->moduleSubtitle("suppliers")->text(), "Syncing...");
    EXPECT_TRUE(s->moduleUpload("categories")->isVisible());
    // The upload button is hidden only for the module being synced; finished modules show theirs
    // again.
    EXPECT_FALSE(s->moduleUpload("suppliers")->isVisible());

    // The screen is deleted through the QPointer while the upload is held; releasing the hold
    // afterwards must not start any further module upload.
    delete s.data();
    cloud->holdModule.clear();
    processEvents(50);
    EXPECT_EQ(cloud->uploads, (QStringList{"categories", "items", "suppliers"}));
}

TEST_F(CloudLinkScreenTest, ConnectionSettingsNeedThePasswordAndStoreAWholeInterval) {
    CloudLinkScreen* s = open();
    s->settingsButton()->click();
    AppDialog* d = dialog();
    ASSERT_NE(d, nullptr);
    // The trailing space makes the password wrong, so the administrator password is compared
    // untrimmed.
    setText(d, "Admin Password", "open-sesame ");
    setText(d, "Sync Interval (Minutes)", "abc");
    clickInDialog("SAVE");
    EXPECT_TRUE(waitForToast("Incorrect Password"));
    EXPECT_EQ(dialog(), d);
    // A refused save writes nothing to preferences.
    EXPECT_FALSE(env->prefs().containsKey("auto_sync_interval"));

    setText(d, "Admin Password", "open-sesame");
    clickInDialog("SAVE");
    EXPECT_TRUE(waitForToast("Sync settings saved"));
    EXPECT_TRUE(waitFor([this] { return dialog() == nullptr; }));
    // The interval field still holds "abc" at this save, so a non-numeric interval is stored as
    // 15.
    EXPECT_EQ(env->prefs().getInt("auto_sync_interval"), 15);
    EXPECT_EQ(env->prefs().getBool("auto_sync_enabled"), true);
    EXPECT_EQ(env->prefs().getString("cloud_base_url"), fake.baseUrl());

    // The switch keeps its change after CANCEL; reopening shows it.
    s->settingsButton()->click();
    auto* autoSync = dialog()->findChild<QAbstractButton*>("Auto Sync");
    ASSERT_NE(autoSync, nullptr);
    autoSync->click();
    EXPECT_FALSE(dialog()->findChild<AppTextField*>("Sync Interval (Minutes)")->isVisible());
    clickInDialog("CANCEL");
    EXPECT_TRUE(waitFor([this] { return dialog() == nullptr; }));
    s->settingsButton()->click();
    EXPECT_FALSE(dialog()->findChild<QAbstractButton*>("Auto Sync")->isChecked());
    // Only SAVE writes preferences, so the stored flag stays enabled even though the reopened
    // dialog shows the switch off.
    EXPECT_EQ(env->prefs().getBool("auto_sync_enabled"), true);
}

TEST_F(CloudLinkScreenTest, UnlinkingClearsTheLinkButKeepsIdentityAndAddress) {
    linkTerminal();
    CloudLinkScreen* s = open();
    ASSERT_EQ(s->statusHeading()->text(), "TERMINAL LINKED");
    s->unlinkButton()->click();
    setText(dialog(), "Admin Password", "wrong");
    clickInDialog("UNLINK NOW");
    EXPECT_TRUE(waitForToast("Incorrect Password"));
    // A wrong password leaves the terminal linked.
    EXPECT_EQ(env->prefs().getBool("is_cloud_linked"), true);

    setText(dialog(), "Admin Password", "open-sesame");
    clickInDialog("UNLINK NOW");
    EXPECT_TRUE(waitForToast("Terminal Unlinked"));
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(s->statusHeading()->text(), "TERMINAL DISCONNECTED");
    EXPECT_TRUE(s->companyCard()->isVisible());
    auto& db = DatabaseService::instance();
    EXPECT_EQ(env->prefs().getBool("is_cloud_linked"), false);
    for (const char* key : {"cloud_branch_id", "cloud_branch_name", "cloud_company_id"}) {
        EXPECT_FALSE(env->prefs().containsKey(key)) << key;
        // Each link key must be gone from both preferences and the database, not merely blanked.
        EXPECT_EQ(db.getSystemConfig(key), std::nullopt) << key;
    }
    EXPECT_EQ(db.getSystemConfig("is_cloud_linked"), std::nullopt);
    // Unlinking keeps the terminal's identity and the API address, so relinking needs no new
    // setup.
    EXPECT_EQ(db.getSystemConfig("app_instance_id"), "term-1");
    EXPECT_EQ(env->prefs().getString("cloud_base_url"), fake.baseUrl());
    EXPECT_EQ(s->deviceValue()->text(), "term-1");
}

TEST_F(UnsetPasswordTest, WithoutAnAdministratorPasswordTheDialogsSaySo) {
    ASSERT_FALSE(AdminPassword::isSet());
    linkTerminal();
    CloudLinkScreen* s = open();
    s->unlinkButton()->click();
    // No password is typed here: with none configured, the dialog refuses with the not-set text
    // instead of "Incorrect Password".
    clickInDialog("UNLINK NOW");
    EXPECT_TRUE(waitForToast(AdminPassword::kNotSetText));
    EXPECT_EQ(env->prefs().getBool("is_cloud_linked"), true);
    clickInDialog("CANCEL");

    s->settingsButton()->click();
    clickInDialog("Regenerate Unique Device ID");
    EXPECT_TRUE(waitForToast(AdminPassword::kNotSetText));
    // Regenerating the device id is refused in the same way, so the device row keeps its value.
    EXPECT_EQ(s->deviceValue()->text(), "term-1");
}

TEST_F(CloudLinkScreenTest, Screenshots) {
    // Screenshots are produced only when a directory is configured; otherwise the test is skipped
    // rather than failed.
    if (shotDir().isEmpty()) GTEST_SKIP() << "KALVORO_SCREENSHOT_DIR not set";
    CloudLinkScreen* s = open();
    shoot("cloud_unlinked");
    s->companyIdField()->controller()->setText("C-1");
    s->companyPasswordField()->controller()->setText("company-secret");
    s->loginButton()->click();
    ASSERT_TRUE(waitFor([s] { return s->branchCard()->isVisible(); }));
    shoot("cloud_branch_step");
    // The terminal is linked after the screen is open, so its state is reloaded by hand and a
    // module error is planted to capture the linked view with an error row.
    linkTerminal();
    runTask(s->state().loadSettings());
    s->state().moduleMessages.insert("sales", "Error: HTTP 500");
    runTask(s->state().refreshCounts());
    shoot("cloud_linked");
    s->settingsButton()->click();
    shoot("cloud_settings_dialog");
    clickInDialog("CANCEL");
    s->unlinkButton()->click();
    shoot("cloud_unlink_dialog");
}
