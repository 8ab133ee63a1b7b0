/*
 * Exercises the cloud settings screen's state object and the onboarding flow against a local fake
 * cloud server. The real cloud client is subclassed so that module uploads are recorded and one
 * named module can be held in a polling loop. The fixture points the client at the fake's base URL
 * with a fixed instance id before start(). Each state or flow is wired to record the text and tone
 * of every message it emits. Tests drive the coroutines with runTask or startDetached, then check
 * preferences, the config store, the fake server's recorded actions and the collected messages.
 */
#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>
#include <QPointer>

#include "providers/cloud/cloud_link_state.h"
#include "providers/cloud/onboarding_flow.h"
#include "providers/settings/admin_password.h"
#include "providers/store/provider_fixture.h"
#include "support/async.h"
#include "testlib/fake_cloud.h"
#include "testlib/wait_for.h"

using namespace std::chrono_literals;

namespace {

// The real client against the fake cloud, with module uploads recorded and held on demand.
class HeldCloud : public RecordingCloud {
public:
    // Module ids in call order, appended before any hold, so a held module already counts as
    // started.
    QStringList uploads;
    QString holdModule;  // its upload waits while this is set
    QString downloadResult = QStringLiteral("Sync completed");
    bool realFullSync = false;  // the client's own full synchronisation instead of downloadResult
    // Records the module, then polls every 2 ms until holdModule stops naming it. "sales" always
    // answers "Error: HTTP 500" and every other module "Synced", so each full run has exactly one
    // failing module.
    QCoro::Task<SyncResult> syncModule(QString module) override {
        uploads << module;
        while (module == holdModule) co_await QCoro::sleepFor(2ms);
        co_return SyncResult{module == QLatin1String("sales") ? QStringLiteral("Error: HTTP 500") : QStringLiteral("Synced")};
    }
    // The download a full synchronisation reports.
    QCoro::Task<QString> performFullSync(bool forceMedia) override {
        // Counted before either branch, so real and canned synchronisations both show in
        // fullSyncs.
        ++fullSyncs;
        // The base client's own synchronisation is used when a test needs a sync that is really
        // running, one that can be held inside a module upload.
        if (realFullSync) co_return co_await CloudService::performFullSync(forceMedia);
        QString result = downloadResult;
        co_return result;
    }
};

struct CloudLinkTest : ProviderTest {
    FakeCloud fake;
    // One shared client serves as both the fixture's cloud and the CloudService instance, so the
    // state, the flow and the provider all see the same recorded uploads.
    std::shared_ptr<HeldCloud> remote = std::make_shared<HeldCloud>();
    QStringList said;
    QStringList tones;

    // The client and the preferences are set before start(), so whatever start() builds already
    // uses the held client and the fake's address.
    CloudLinkTest() {
        cloud = remote;
        CloudService::setInstance(remote);
        env.prefs().setString("cloud_base_url", fake.baseUrl());
        env.prefs().setString("app_instance_id", "term-1");
        start();
    }
    // Every emitted message is appended to said and tones; the signal's third argument is ignored.
    std::unique_ptr<CloudLinkState> makeState() {
        auto s = std::make_unique<CloudLinkState>(*remote, *provider);
        QObject::connect(s.get(), &CloudLinkState::message, [this](const QString& text, const QString& tone, int) {
            said << text;
            tones << tone;
        });
        return s;
    }
    // Sets the admin password from the unset state, with the same text given as password and
    // confirmation.
    void setAdminPassword() { AdminPassword::change(std::nullopt, "open-sesame", "open-sesame"); }
    // Writes a link into both stores. The preferences get placeholder "v-" values, while the
    // config store gets branch 7, "Westlands" and company "C-1", so the unlink test can check that
    // each store is cleared on its own.
    void linkTerminal() {
        env.prefs().setBool("is_cloud_linked", true);
        for (const char* key : {"cloud_branch_id", "cloud_branch_name", "cloud_company_id"})
            env.prefs().setString(key, QStringLiteral("v-") + key);
        setConfig("is_cloud_linked", "true");
        setConfig("cloud_branch_id", "7");
        setConfig("cloud_branch_name", "Westlands");
        setConfig("cloud_company_id", "C-1");
        setConfig("app_instance_id", "term-1");
        setConfig("cloud_base_url", fake.baseUrl());
    }
};

}  // namespace

// Runs a full upload to completion and checks it covers every module from syncModules, in that
// list's order.
TEST_F(CloudLinkTest, SyncAllUploadsEveryModuleInTheScreensOrder) {
    auto state = makeState();
    runTask(state->syncAll());
    QStringList ids;
    for (const auto& m : CloudLinkState::syncModules()) ids << m.id;
    // Pins the module count at 11, so adding or removing a module in the list fails here first.
    EXPECT_EQ(ids.size(), 11);
    EXPECT_EQ(remote->uploads, ids);
    EXPECT_FALSE(state->isBusy);
    // A failing module keeps its own text and does not stop the rest.
    EXPECT_EQ(state->moduleSubtitle("sales"), "Error: HTTP 500");
    EXPECT_EQ(state->moduleTone("sales"), "danger");
    EXPECT_EQ(state->moduleSubtitle("audit_logs"), "Synced");
}

// Holds "items", the second module, and waits until both "categories" and "items" have started. It
// then destroys the state while syncAll is suspended inside that upload. Once the hold is
// released, no third module may start.
TEST_F(CloudLinkTest, SyncAllStopsAfterTheRunningModuleWhenTheScreenCloses) {
    auto state = makeState();
    remote->holdModule = "items";
    startDetached(state->syncAll());
    ASSERT_TRUE(waitFor([&] { return remote->uploads.size() == 2; }));
    EXPECT_TRUE(state->isBusy);
    state.reset();
    remote->holdModule.clear();
    // Gives the released upload a chance to resume and return to the destroyed state's loop.
    processEvents(30);
    EXPECT_EQ(remote->uploads, (QStringList{"categories", "items"}));
}

// Categories are all marked synced, giving a count of 0, and one unsynced expense gives a count of
// 1. A count of 1 shows "warning" and 0 shows "muted", until a module message replaces the
// subtitle.
TEST_F(CloudLinkTest, ARowShowsItsCountUntilAMessageAndTheCountDecidesTheColour) {
    auto state = makeState();
    db().execute("UPDATE categories SET isSynced = 1");
    db().insert("expenses", Json{{"description", "Fuel"}, {"amount", 100.0}, {"paymentMode", "Cash"},
                                 {"dateTime", "2024-03-05T09:00:00.000"}, {"isSynced", 0}});
    runTask(state->refreshCounts());
    EXPECT_EQ(state->moduleSubtitle("expenses"), "1 unsynced records");
    EXPECT_EQ(state->moduleTone("expenses"), "warning");
    EXPECT_EQ(state->moduleSubtitle("categories"), "0 unsynced records");
    EXPECT_EQ(state->moduleTone("categories"), "muted");
    // A message without "Error" keeps the count's colour.
    state->moduleMessages.insert("expenses", "Device not linked");
    EXPECT_EQ(state->moduleSubtitle("expenses"), "Device not linked");
    EXPECT_EQ(state->moduleTone("expenses"), "warning");
}

// With no password set, every guarded action is refused, even for an empty entry, and each refusal
// emits AdminPassword::kNotSetText.
TEST_F(CloudLinkTest, TheAdministratorPasswordGuardsEveryDialogAndAnUnsetOneMatchesNothing) {
    auto state = makeState();
    // Nothing set: even an empty entry is refused, and the dialogs say why.
    EXPECT_FALSE(runTask(state->unlink("")));
    EXPECT_FALSE(runTask(state->saveConnectionSettings("", "")));
    EXPECT_EQ(state->regenerateDeviceId(""), std::nullopt);
    EXPECT_EQ(OnboardingFlow::adminRefusal(""), AdminPassword::kNotSetText);
    EXPECT_EQ(said, (QStringList{AdminPassword::kNotSetText, AdminPassword::kNotSetText, AdminPassword::kNotSetText}));

    setAdminPassword();
    said.clear();
    // A trailing space and a changed capital are both refused, so the entry must match exactly.
    // The device-id refusal uses its own text, "Enter Admin Password first".
    EXPECT_FALSE(runTask(state->unlink("open-sesame ")));
    EXPECT_FALSE(runTask(state->saveConnectionSettings("Open-sesame", "")));
    EXPECT_EQ(state->regenerateDeviceId("nope"), std::nullopt);
    EXPECT_EQ(said, (QStringList{"Incorrect Password", "Incorrect Password", "Enter Admin Password first"}));
    EXPECT_EQ(OnboardingFlow::adminRefusal("open-sesame"), std::nullopt);
    // The refused regeneration left the instance id untouched.
    EXPECT_EQ(env.prefs().getString("app_instance_id"), "term-1");
}

TEST_F(CloudLinkTest, TheIntervalIsStoredAsAWholeNumberOrFifteen) {
    // Text that does not read as a whole number, including "" and "2.5", falls back to 15.
    // Negative numbers and zero are stored as written.
    const std::pair<const char*, qint64> cases[] = {{"abc", 15}, {"", 15}, {"2.5", 15}, {"30", 30}, {"-3", -3}, {"0", 0}};
    for (const auto& [text, stored] : cases) EXPECT_EQ(CloudLinkState::parseInterval(QString::fromLatin1(text)), stored) << text;

    setAdminPassword();
    auto state = makeState();
    runTask(state->loadSettings());
    state->intervalText = "abc";
    state->autoSyncEnabled = false;
    // Snapshot of how often auto sync was armed. Saving must arm it once more, even with auto sync
    // switched off.
    const int armed = remote->autoSyncs;
    EXPECT_TRUE(runTask(state->saveConnectionSettings("open-sesame", "")));
    EXPECT_EQ(env.prefs().getInt("auto_sync_interval"), 15);
    EXPECT_EQ(env.prefs().getBool("auto_sync_enabled"), false);
    EXPECT_EQ(remote->autoSyncs, armed + 1);
    EXPECT_EQ(said.last(), "Sync settings saved");
    EXPECT_EQ(env.prefs().getString("cloud_base_url"), fake.baseUrl());  // an empty URL field changes nothing
}

TEST_F(CloudLinkTest, UnlinkingClearsTheLinkInBothStoresButKeepsIdentityAndAddress) {
    setAdminPassword();
    linkTerminal();
    auto state = makeState();
    runTask(state->loadSettings());
    EXPECT_TRUE(state->isLinked);

    // Unlinking removes the link flag and the branch and company keys from both stores. It keeps
    // app_instance_id and cloud_base_url in both.
    EXPECT_TRUE(runTask(state->unlink("open-sesame")));
    EXPECT_EQ(env.prefs().getBool("is_cloud_linked"), false);
    for (const char* key : {"cloud_branch_id", "cloud_branch_name", "cloud_company_id"}) {
        EXPECT_FALSE(env.prefs().containsKey(key)) << key;
        EXPECT_EQ(config(key), std::nullopt) << key;
    }
    EXPECT_EQ(config("is_cloud_linked"), std::nullopt);
    EXPECT_EQ(config("app_instance_id"), "term-1");
    EXPECT_EQ(config("cloud_base_url"), fake.baseUrl());
    EXPECT_EQ(env.prefs().getString("app_instance_id"), "term-1");
    EXPECT_EQ(env.prefs().getString("cloud_base_url"), fake.baseUrl());
    EXPECT_FALSE(state->isLinked);
    EXPECT_EQ(said.last(), "Terminal Unlinked");
}

TEST_F(CloudLinkTest, LinkingInTwoStepsAgainstTheCloud) {
    auto state = makeState();
    runTask(state->loadSettings());
    EXPECT_EQ(state->deviceId, "term-1");
    EXPECT_EQ(state->endpoint, fake.baseUrl());

    // A wrong company password keeps the flow on step 1 and reports in "danger".
    runTask(state->fetchBranches("C-1", "wrong"));
    EXPECT_EQ(state->linkStep, 1);
    EXPECT_EQ(tones.last(), "danger");

    runTask(state->fetchBranches("C-1", "company-secret"));
    EXPECT_EQ(state->linkStep, 2);
    EXPECT_EQ(state->branches, fake.branches);

    // selectedBranchId is still unset here, so linkBranch returns without sending link_branch to
    // the fake.
    runTask(state->linkBranch("branch-secret"));  // no branch chosen: nothing happens
    EXPECT_EQ(fake.actions().count("link_branch"), 0);

    state->selectedBranchId = 8;
    // A wrong branch key reports in "danger" and leaves the terminal unlinked.
    runTask(state->linkBranch("wrong"));
    EXPECT_EQ(tones.last(), "danger");
    EXPECT_FALSE(state->isLinked);

    runTask(state->linkBranch("branch-secret"));
    EXPECT_EQ(said.last(), "Successfully linked to Cloud!");
    EXPECT_TRUE(state->isLinked);
    EXPECT_EQ(state->linkStep, 2);  // linking does not reset the step
}

// pullUpdates shows the full-sync result as its message. "Error: …" is shown in "danger" and
// clears isBusy afterwards. The lowercase "sync error count 0" counts as "success".
TEST_F(CloudLinkTest, ADownloadResultIsRedOnlyWhenItSaysErrorWithACapital) {
    auto state = makeState();
    remote->downloadResult = "Error: Device not linked";
    runTask(state->pullUpdates(false));
    EXPECT_EQ(said.last(), "Error: Device not linked");
    EXPECT_EQ(tones.last(), "danger");
    EXPECT_FALSE(state->isBusy);
    remote->downloadResult = "sync error count 0";
    runTask(state->pullUpdates(true));
    EXPECT_EQ(tones.last(), "success");

    const struct {
        double progress;
        bool busy;
        bool shown;
    } cases[] = {{0, true, false}, {0.4, false, true}, {1.0, true, true}, {1.0, false, false}, {-1, true, false}};
    // The bar shows only for progress above 0. At 1.0 it stays only while busy: 0.4 shows even
    // when idle, 1.0 shows only with busy true, and 0 or -1 never show.
    for (const auto& c : cases) EXPECT_EQ(CloudLinkState::progressVisible(c.progress, c.busy), c.shown) << c.progress;
    // Percent text truncates rather than rounds: 0.999 gives "99%", not "100%".
    EXPECT_EQ(CloudLinkState::percentText(0.999), "99%");
}

TEST_F(CloudLinkTest, OnlyTheCapitalisedWordMarksADownloadFailure) {
    // "Error…" and "Sync Failed…" map to "danger", "Sync already in progress" to "warning", and
    // other text, even with a lowercase "error", to "success".
    const std::pair<const char*, const char*> cases[] = {
        {"Error: Device not linked", "danger"}, {"Error pulling data: timeout", "danger"},
        {"Sync completed (0 error rows)", "success"}, {"Download complete", "success"},
        {"Sync Failed: Timed out", "danger"}, {"Sync already in progress", "warning"}};
    for (const auto& [text, tone] : cases) EXPECT_EQ(CloudLinkState::resultTone(QString::fromLatin1(text)), tone) << text;
}

// FETCH DATA while a synchronisation runs downloads nothing: not a success.
TEST_F(CloudLinkTest, FetchDataMeetingARunningSyncIsNoSuccess) {
    auto state = makeState();
    remote->realFullSync = true;
    remote->holdModule = "categories";  // the running one waits in its first upload
    QString first;
    // Starts the client's real full sync detached. It blocks in its first upload, "categories", so
    // the client reports isSyncing while the screen's pulls run.
    startDetached([](HeldCloud& cloud, QString& out) -> QCoro::Task<> { out = co_await cloud.performFullSync(false); }(*remote, first));
    ASSERT_TRUE(remote->isSyncing());

    // With or without media, a pull meeting the running sync reports the client's "Sync already in
    // progress" as a warning and does not stay busy.
    for (const bool media : {false, true}) {
        runTask(state->pullUpdates(media));
        EXPECT_EQ(said.last(), "Sync already in progress");
        EXPECT_EQ(tones.last(), "warning") << media;
        EXPECT_FALSE(state->isBusy);
    }
    // Releases the hold and waits for the detached sync to return, so it finishes within the test.
    remote->holdModule.clear();
    EXPECT_TRUE(waitFor([&] { return !first.isEmpty(); }));
}

// The onboarding's online flow against the fake cloud.
struct OnboardingTest : CloudLinkTest {
    // Member initialisers run after the base constructor, so start() has already run when the flow
    // is built on the provider.
    std::unique_ptr<OnboardingFlow> flow = std::make_unique<OnboardingFlow>(*remote, *provider);
    // Stays empty until finished is emitted, so tests can tell "not finished" apart from either
    // destination.
    std::optional<bool> finishedToLanding;
    OnboardingTest() {
        QObject::connect(flow.get(), &OnboardingFlow::message, [this](const QString& text, const QString& tone, int) {
            said << text;
            tones << tone;
        });
        QObject::connect(flow.get(), &OnboardingFlow::finished, [this](bool toLanding) { finishedToLanding = toLanding; });
    }
    void toBranchStep() {
        // A padded company id and a tab-ended password still reach step 2, which shows that both
        // are trimmed.
        runTask(flow->fetchBranches(" C-1 ", "company-secret\t"));
        ASSERT_EQ(flow->step, 2);
        flow->selectedBranchId = 7;
    }
};

// Blank inputs are stopped with a warning before any request, and a wrong password yields
// "danger". In each case the flow stays on step 1 and is not busy.
TEST_F(OnboardingTest, TheCompanyStepTrimsAndKeepsItsStepOnEveryFailure) {
    const struct {
        const char* id;
        const char* password;
        const char* said;
        const char* tone;
    } cases[] = {
        {"   ", "company-secret", "Please enter both Company ID and Password.", "warning"},
        {"C-1", "", "Please enter both Company ID and Password.", "warning"},
        {"C-1", "wrong", nullptr, "danger"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        runTask(flow->fetchBranches(c.id, c.password));
        EXPECT_EQ(flow->step, 1);
        EXPECT_FALSE(flow->isBusy);
        EXPECT_EQ(tones.last(), c.tone);
        if (c.said) { EXPECT_EQ(said.last(), c.said); }
    }
    // Only the "wrong" password case reached the fake, so exactly one get_branches action is
    // recorded.
    EXPECT_EQ(fake.actions().count("get_branches"), 1);  // blanks never reach the cloud

    // A success without data is a failed check.
    fake.http().enqueue(FakeHttpServer::json(R"({"success":true})"));
    runTask(flow->fetchBranches("C-1", "company-secret"));
    EXPECT_EQ(flow->step, 1);
    EXPECT_EQ(said.last(), "Login failed. Please check credentials or API URL.");

    runTask(flow->fetchBranches(" C-1 ", "company-secret "));
    EXPECT_EQ(flow->step, 2);
    EXPECT_EQ(flow->branches, fake.branches);
    // A branch without a name is labelled plain "Branch".
    EXPECT_EQ(OnboardingFlow::branchLabel(Json{{"id", 3}}), "Branch");
    // From step 2, back() returns false and only moves to step 1. At step 1 it returns true.
    EXPECT_FALSE(flow->back());
    EXPECT_EQ(flow->step, 1);
    EXPECT_EQ(flow->branches, fake.branches);  // the list stays for the next try
    EXPECT_TRUE(flow->back());
}

TEST_F(OnboardingTest, EachLinkFailureStaysOnTheBranchStep) {
    toBranchStep();
    runTask(flow->link(" branch-secret"));  // the key goes as typed
    EXPECT_EQ(flow->step, 2);
    EXPECT_FALSE(flow->isBusy);
    EXPECT_EQ(tones.last(), "danger");

    // A "success" that is not a boolean is reported as a "Setup Error: " message rather than a
    // plain failure.
    fake.http().enqueue(FakeHttpServer::json(R"({"success":"yes"})"));
    runTask(flow->link("branch-secret"));
    EXPECT_TRUE(said.last().startsWith("Setup Error: ")) << said.last().toStdString();

    // An explicit false success gives "Linking failed".
    fake.http().enqueue(FakeHttpServer::json(R"({"success":false})"));
    runTask(flow->link("branch-secret"));
    EXPECT_EQ(said.last(), "Linking failed");

    // The link is stored, then the download fails, whatever the letter case of its "error".
    remote->downloadResult = "download ERROR: Device not linked";
    // This time the link succeeds and is stored, and the download that follows fails. Even an
    // uppercase "ERROR" inside the result is caught and wrapped as a setup exception. The flow
    // stays on step 2, not busy and not finished, while is_cloud_linked remains true.
    runTask(flow->link("branch-secret"));
    EXPECT_EQ(said.last(), "Setup Error: Exception: download ERROR: Device not linked");
    EXPECT_EQ(flow->step, 2);
    EXPECT_FALSE(flow->isBusy);
    EXPECT_FALSE(finishedToLanding);
    EXPECT_EQ(env.prefs().getBool("is_cloud_linked"), true);
}

TEST_F(OnboardingTest, ALinkedAndLoadedTerminalGoesToTheLandingWhileItsFirstLaunchIsPending) {
    toBranchStep();
    QStringList statuses;
    QObject::connect(flow.get(), &OnboardingFlow::changed, [&] {
        // Records each status only when it differs from the last one recorded, so repeated change
        // signals do not duplicate entries.
        if (statuses.isEmpty() || statuses.last() != flow->status) statuses << flow->status;
    });
    runTask(flow->link("branch-secret"));
    ASSERT_TRUE(finishedToLanding.has_value());
    // The flow finishes toward the landing screen exactly when the settings still mark this as the
    // first launch.
    EXPECT_EQ(*finishedToLanding, provider->settings().isFirstLaunch);
    EXPECT_TRUE(flow->isBusy);  // until the screen is replaced
    ASSERT_GE(statuses.size(), 2);
    EXPECT_EQ(statuses[0], "Authenticating with cloud...");
    EXPECT_EQ(statuses[1], "Preparing data downlink...");
}
