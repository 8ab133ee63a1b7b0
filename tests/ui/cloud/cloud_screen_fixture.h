/*
 * Test scaffolding for cloud pages that runs the real cloud client against a fake cloud server. It
 * overrides the client's sync, transfer and branch coroutines so that each call is recorded and
 * answered from fields the test can set. The fixture chooses the initial administrator password
 * before it builds the test environment. It then points the environment's preferences at the fake
 * server, installs the recording client as the cloud instance, shows a fixed-size window and waits
 * for the inventory store to finish initializing. The destructor undoes these steps in roughly
 * reverse order. The helpers find whichever toast or dialog in the window is visible last.
 */
#pragma once
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QVBoxLayout>
#include <chrono>
#include <memory>

#include "platform/install_settings.h"
#include "providers/shell/theme_provider.h"
#include "providers/store/inventory_provider.h"
#include "services/cloud/cloud_service.h"
#include "services/database/database_service.h"
#include "services/logger_service.h"
#include "testlib/fake_cloud.h"
#include "testlib/wait_for.h"
#include "ui/settled.h"
#include "widgets/app_alert.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text_field.h"
#include "widgets/theme_style.h"

// The real cloud client against the fake cloud, with what the pages ask of it beyond the link
// recorded: module uploads (held on demand), the download's result text, the timers and the
// transfer calls.
class ScreenCloud : public CloudService {
public:
    QStringList uploads;
    // While syncModule's argument equals this name, the upload coroutine sleeps in 2 ms steps. The
    // module is appended to uploads before the wait, so a test can see a held upload, and changing
    // this field releases it.
    QString holdModule;
    // Text returned by every performFullSync call; downloads counts those calls.
    QString downloadResult = QStringLiteral("Sync completed");
    int downloads = 0;
    int autoSyncs = 0;
    // Each transfer request is stored as passed, in call order, and both transfer calls answer
    // with transferReply.
    std::vector<Json> initiated;
    std::vector<Json> received;
    int historyFetches = 0;
    Json transferReply = Json{{"success", true}, {"message", "ok"}};
    // Full transfer history, served in pages of 50 starting at the requested offset. The two
    // filter arguments are ignored.
    Json history = Json::array();
    // Returned inside a success reply by fetchOtherBranches.
    Json branchList = Json::array();

    QCoro::Task<SyncResult> syncModule(QString module) override {
        uploads << module;
        while (module == holdModule) co_await QCoro::sleepFor(std::chrono::milliseconds(2));
        co_return SyncResult{QStringLiteral("Synced ") + module};
    }
    QCoro::Task<QString> performFullSync(bool) override {
        ++downloads;
        QString result = downloadResult;
        co_return result;
    }
    QCoro::Task<> startAutoSync() override {
        ++autoSyncs;
        co_return;
    }
    QCoro::Task<> fastUplinkModule(QString) override { co_return; }
    QCoro::Task<Json> initiateTransfer(Json transfer) override {
        initiated.push_back(transfer);
        Json reply = transferReply;
        co_return reply;
    }
    QCoro::Task<Json> receiveTransfer(Json receipt) override {
        received.push_back(receipt);
        Json reply = transferReply;
        co_return reply;
    }
    QCoro::Task<Json> fetchTransferHistory(std::optional<QString>, std::optional<QString>, int offset) override {
        ++historyFetches;
        Json page = Json::array();
        // Copies at most 50 entries from offset onward. For example, with 120 entries, offset 100
        // yields entries 100 to 119, and an offset at or past the end yields an empty page.
        for (size_t i = size_t(offset); i < history.size() && i < size_t(offset) + 50; ++i) page.push_back(history[i]);
        Json reply = Json{{"success", true}, {"data", Json{{"transfers", page}}}};
        co_return reply;
    }
    QCoro::Task<> fetchTransferUpdates() override { co_return; }
    QCoro::Task<Json> fetchOtherBranches() override {
        Json reply = Json{{"success", true}, {"data", Json{{"branches", branchList}}}};
        co_return reply;
    }
};

// A fresh store with the administrator password "open-sesame", the fake cloud and a window
// to mount a page in.
struct CloudScreenTest : ::testing::Test {
    std::unique_ptr<TestEnv> env;
    FakeCloud fake;
    // Held by shared pointer because CloudService::setInstance receives it. The destructor clears
    // the instance before this member is destroyed.
    std::shared_ptr<ScreenCloud> cloud = std::make_shared<ScreenCloud>();
    QWidget window;
    QVBoxLayout* layout = nullptr;

    // Passing std::nullopt starts a store with no initial administrator password. The password is
    // set before TestEnv is constructed, and the destructor clears it again for the next test.
    explicit CloudScreenTest(std::optional<QString> adminPassword = QStringLiteral("open-sesame")) {
        InstallSettings::setInitialAdminPassword(adminPassword);
        env = std::make_unique<TestEnv>();
        // The client reaches the fake server through this stored base URL, and the instance id
        // identifies this terminal.
        env->prefs().setString("cloud_base_url", fake.baseUrl());
        env->prefs().setString("app_instance_id", "term-1");
        CloudService::setInstance(cloud);
        LoggerService::resetForTests();
        ThemeProvider::instance().setAppTheme(AppTheme::brilliantDeepOrange);
        layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        window.resize(1280, 800);
        window.show();
        // EXPECT rather than ASSERT, so a slow initialization is reported as a failure while the
        // constructor still finishes.
        EXPECT_TRUE(waitFor([] { return InventoryProvider::instance().isInitialized(); }));
    }
    // Mounted pages are direct children of the window and are deleted here. Events are processed
    // afterwards so deferred deletions run before the inventory singleton is reset and the cloud
    // instance is detached.
    ~CloudScreenTest() override {
        window.close();
        for (auto* w : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete w;
        processEvents();
        InventoryProvider::resetInstanceForTests();
        processEvents();
        CloudService::setInstance(nullptr);
        LoggerService::resetForTests();
        InstallSettings::setInitialAdminPassword(std::nullopt);
    }
    InventoryProvider& store() { return InventoryProvider::instance(); }
    template <typename T>
    T* mount(T* w) {
        layout->addWidget(w);
        processEvents(5);
        return w;
    }
    // Returns the message of the last visible toast in findChildren order, or an empty string when
    // no toast is visible.
    QString toastText() const {
        QString last;
        for (auto* t : window.findChildren<AppToast*>())
            if (t->isVisible()) last = t->message();
        return last;
    }
    // Same search as toastText, returning the background colour instead; it is an invalid QColor
    // when no toast is visible.
    QColor toastColour() const {
        QColor last;
        for (auto* t : window.findChildren<AppToast*>())
            if (t->isVisible()) last = t->background();
        return last;
    }
    // Polls until the visible toast reads exactly the given text, for at most ms milliseconds (5 s
    // by default).
    bool waitForToast(const QString& text, int ms = 5000) {
        return waitFor([&] { return toastText() == text; }, ms);
    }
    AppDialog* dialog() const {
        AppDialog* last = nullptr;
        for (auto* d : window.findChildren<AppDialog*>())
            if (d->isVisible()) last = d;
        return last;
    }
    // Looks the button up by object name, not by caption. Each ASSERT returns from this helper
    // early and marks the test failed, so a missing dialog or button stops the click.
    void clickInDialog(const QString& name) {
        AppDialog* d = dialog();
        ASSERT_NE(d, nullptr);
        auto* b = d->findChild<QAbstractButton*>(name);
        ASSERT_NE(b, nullptr) << name.toStdString();
        b->click();
        processEvents(5);
    }
    static void setText(QWidget* scope, const QString& fieldName, const QString& text) {
        auto* f = scope->findChild<AppTextField*>(fieldName);
        ASSERT_NE(f, nullptr) << fieldName.toStdString();
        // Sets the text through the field's controller, not by simulating keys.
        f->controller()->setText(text);
    }
    // Pictures of the window in light and dark at both sizes, when KALVORO_SCREENSHOT_DIR is set.
    static QString shotDir() { return qEnvironmentVariable("KALVORO_SCREENSHOT_DIR"); }
    // Saves four pictures per call: the light default theme and dark, each at 1280x800 and
    // 1920x1080. For example, name "sync" at 1920 in dark becomes dir/sync_1920_dark.png. The
    // prepare callback runs after each resize and theme switch, before the window is allowed to
    // settle. The default theme is restored at the end.
    void shoot(const QString& name, const std::function<void()>& prepare = {}) {
        const QString dir = shotDir();
        QDir().mkpath(dir);
        for (const auto theme : {AppTheme::brilliantDeepOrange, AppTheme::dark}) {
            ThemeProvider::instance().setAppTheme(theme);
            ThemeStyle::apply(ThemeProvider::instance().themeData());
            for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
                window.resize(size);
                processEvents(20);
                if (prepare) prepare();
                waitForSettled(&window);
                processEvents(30);
                window.grab().save(QStringLiteral("%1/%2_%3_%4.png")
                                       .arg(dir, name, QString::number(size.width()),
                                            theme == AppTheme::dark ? QStringLiteral("dark") : QStringLiteral("light")));
            }
        }
        ThemeProvider::instance().setAppTheme(AppTheme::brilliantDeepOrange);
    }
};
