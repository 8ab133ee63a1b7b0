/*
 * Tests the close sequence that the title bar's close button starts, and the set of reasons that
 * hide its caption. A fake window controller writes each window action into the fixture's log, and
 * the watchdog channel handler logs the shutdown call. A local TCP socket stands in for a
 * connected customer display and logs each message it receives. Both close tests compare the log
 * with one expected order: display told to close, watchdog shutdown, window destroyed, exit code
 * 0. The fixture installs the fake controller and the channel handler, and clears both on
 * teardown.
 */
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/method_channel.h"
#include "platform/window_controller.h"
#include "services/display/customer_display_service.h"
#include "services/windows_watchdog_service.h"
#include "testlib/test_env.h"
#include "widgets/windows_title_bar.h"

namespace {

// The window manager as the close sequence sees it; records into a shared log.
class FakeWindowController : public WindowController {
public:
    explicit FakeWindowController(QStringList& log) : log_(log) {}
    void minimize() override { log_ << "minimize"; }
    void maximize() override { maximized_ = true; }
    void restore() override { maximized_ = false; }
    bool isMaximized() const override { return maximized_; }
    void startDrag() override {}
    void setFullScreen(bool) override {}
    bool isFullScreen() const override { return false; }
    void setSize(QSize) override {}
    void center() override {}
    void showAndFocus() override {}
    void close() override {
        // Close goes through whatever handler is installed; with none it logs "closed without
        // sequence", which shows that no title bar is listening.
        if (handler_) handler_();
        else log_ << "closed without sequence";
    }
    void setCloseHandler(std::function<void()> handler) override { handler_ = std::move(handler); }
    QCoro::Task<> destroy() override {
        log_ << "destroy";
        // The entry is logged before the throw, so a failing destroy still appears in the expected
        // order.
        if (failDestroy) throw AppError("window already gone");
        co_return;
    }
    void exitProcess(int code) override { log_ << QStringLiteral("exit:%1").arg(code); }

    bool failDestroy = false;

private:
    QStringList& log_;
    std::function<void()> handler_;
    bool maximized_ = false;
};

struct CloseSequenceTest : ::testing::Test {
    TestEnv env;
    QStringList log;
    std::shared_ptr<FakeWindowController> window = std::make_shared<FakeWindowController>(log);
    bool failShutdown = false;
    QTcpServer server;
    QTcpSocket display;

    CloseSequenceTest() {
        WindowController::setInstance(window);
        MethodChannel(WindowsWatchdogService::kChannel)
            .setMethodCallHandler([this](const QString& method, const QVariant&) -> QCoro::Task<QVariant> {
                if (method == "shutdown") {
                    log << "watchdog:shutdown";
                    // Shutdown is logged before the throw, so the failing test sees the same order
                    // as the passing one.
                    if (failShutdown) throw MethodChannelError("error", "watchdog gone");
                }
                co_return QVariant(true);
            });
        // A customer-display process connected to the link.
        server.listen(QHostAddress::LocalHost);
        display.connectToHost(QHostAddress::LocalHost, server.serverPort());
        // Blocks for up to 3000 ms so that nextPendingConnection returns the display's socket
        // before it is handed to the service.
        server.waitForNewConnection(3000);
        CustomerDisplayService::addDisplayConnection(server.nextPendingConnection());
        // Trimming removes the message's line ending, so entries read as "display:" followed by
        // the bare JSON.
        QObject::connect(&display, &QTcpSocket::readyRead, [this] { log << "display:" + display.readAll().trimmed(); });
    }
    ~CloseSequenceTest() override {
        MethodChannel(WindowsWatchdogService::kChannel).setMethodCallHandler({});
        WindowController::setInstance(nullptr);
    }

    void closeByCaptionButton() {
        WindowsTitleBar bar(new QWidget, "Kalvoro POS");
        bar.show();
        bar.findChild<QToolButton*>("closeButton")->click();
        // Polls in 10 ms slices, at most 100 times (about one second), until "exit:0" is logged,
        // because the sequence completes only as events are processed.
        for (int i = 0; i < 100 && !log.contains("exit:0"); ++i) processEvents(10);
    }
};

// Both close tests expect this exact order, so failures in shutdown or destroy must neither
// reorder nor drop steps.
const QStringList kExpectedOrder = {"display:{\"method\":\"closeProcess\",\"data\":{}}", "watchdog:shutdown", "destroy",
                                    "exit:0"};

}  // namespace

TEST_F(CloseSequenceTest, DisplayThenWatchdogThenWindowThenExitCodeZero) {
    WindowsWatchdogService::start();
    closeByCaptionButton();
    EXPECT_EQ(log, kExpectedOrder);
    EXPECT_FALSE(WindowsWatchdogService::isRunning());
}

// The watchdog is not started here; both steps throw, yet the process must still exit with code 0.
TEST_F(CloseSequenceTest, FailingShutdownAndWindowStillExitWithCodeZero) {
    failShutdown = true;
    window->failDestroy = true;
    closeByCaptionButton();
    EXPECT_EQ(log, kExpectedOrder);
}

TEST_F(CloseSequenceTest, TheCloseHandlerGoesWithTheTitleBar) {
    { WindowsTitleBar bar(new QWidget, "Kalvoro POS"); }
    window->close();
    EXPECT_EQ(log, QStringList{"closed without sequence"});
}

// Reasons behave as a set: adding one twice counts once, and removing an absent one changes
// nothing and sends no notification. The caption reappears at full height only once every reason
// has been removed.
TEST(WindowsTitleBar, HideReasonsFormASetAndTheCaptionFollowsThem) {
    WindowsTitleBar bar(new QWidget, "Kalvoro POS");
    bar.resize(800, 600);
    bar.show();
    int notified = 0;
    QObject::connect(&WindowsTitleBar::hideTitleBarNotifier(), &HideTitleBarNotifier::changed, [&] { ++notified; });

    WindowsTitleBar::setHideTitleBar(false, "never_set");
    EXPECT_EQ(notified, 0);
    EXPECT_TRUE(bar.caption()->isVisible());

    WindowsTitleBar::setHideTitleBar(true, "kiosk_screen");
    WindowsTitleBar::setHideTitleBar(true, "kiosk_screen");
    EXPECT_FALSE(bar.caption()->isVisible());
    WindowsTitleBar::setHideTitleBar(false, "kiosk_screen");
    EXPECT_TRUE(bar.caption()->isVisible());  // a set: one removal is enough
    EXPECT_EQ(notified, 2);

    WindowsTitleBar::setHideTitleBar(true, "kiosk_screen");
    WindowsTitleBar::setHideTitleBar(true, "home_kiosk_tab");
    WindowsTitleBar::setHideTitleBar(false, "kiosk_screen");
    EXPECT_FALSE(bar.caption()->isVisible());
    WindowsTitleBar::setHideTitleBar(false, "home_kiosk_tab");
    EXPECT_TRUE(bar.caption()->isVisible());
    EXPECT_EQ(bar.caption()->height(), WindowsTitleBar::kCaptionHeight);
}
