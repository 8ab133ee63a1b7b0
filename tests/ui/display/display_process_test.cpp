/*
 * Runs the real built program as the customer display against the till service running in this
 * test. ProgramStarter catches the service's launch request and starts the program path compiled
 * into the test itself, with the offscreen platform, the test's data folder and the service's port
 * in its environment. It keeps the QProcess, so the test can check that the display connects,
 * stays running after a cart update, and exits normally with code 0 when the till closes all
 * displays.
 */
#include <gtest/gtest.h>

#include <QProcess>

#include "platform/monitor_source.h"
#include "platform/process_starter.h"
#include "services/display/customer_display_service.h"
#include "testlib/console_capture.h"
#include "testlib/test_env.h"
#include "testlib/wait_for.h"

namespace {
// Starts the built program in place of this test program, with the arguments the link gives,
// and keeps the process to see how it ends.
struct ProgramStarter : ProcessStarter {
    QString dataDir;
    quint16 port = 0;
    QStringList arguments;
    std::unique_ptr<QProcess> process;
    // Records the arguments the service asked for. Returns true once the process has started
    // within 10 s; otherwise it writes the process's error text and returns false.
    bool startDetached(const QString&, const QStringList& args, QString* error) override {
        arguments = args;
        process = std::make_unique<QProcess>();
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("KALVORO_DATA_DIR", dataDir);
        env.insert("KALVORO_DISPLAY_PORT", QString::number(port));
        process->setProcessEnvironment(env);
        // The child's output goes straight to the test's own output.
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start(QStringLiteral(KALVORO_PROGRAM), args);
        if (process->waitForStarted(10000)) return true;
        *error = process->errorString();
        return false;
    }
};
struct OneMonitor : MonitorSource {
    void requestMonitors(Reply reply) override { reply(QList<Monitor>{{"eDP-1", 1280, 800}}); }
};
}  // namespace

// The till's end on a free port, the display the real program: launched by force, it
// connects, takes a cart, and ends with 0 when the till closes.
TEST(DisplayProcessTest, TheRealDisplayConnectsAndEndsWhenTheTillCloses) {
    TestEnv env;
    auto starter = std::make_shared<ProgramStarter>();
    starter->dataDir = env.dataDir();
    ProcessStarter::setInstance(starter);
    MonitorSource::setInstance(std::make_shared<OneMonitor>());
    CustomerDisplayService::Timing t;
    t.launchWaitMs = t.healthCheckMs = t.relaunchMs = 600000;
    CustomerDisplayService::resetForTests(0, t);
    runTask(CustomerDisplayService::init());
    ASSERT_TRUE(CustomerDisplayService::isServerRunning());
    // Set after init(), once the port is known and before the launch that builds the environment.
    starter->port = CustomerDisplayService::port();

    runTask(CustomerDisplayService::launchDisplayProcess(true));
    ASSERT_NE(starter->process, nullptr);
    EXPECT_EQ(starter->arguments, QStringList{"--customer-display"});
    // A real process can be slow to start and connect, so this wait allows up to 30000.
    ASSERT_TRUE(waitFor([] { return CustomerDisplayService::connectedDisplayCount() == 1; }, 30000));
    CustomerDisplayService::updateCart(Json::array({{{"name", "Beef"}, {"qty", "1.250"}, {"price", "KSh 625.00"}}}),
                                       "625.00", "WELCOME");
    processEvents(200);
    // After taking a cart the display is still running and still the only connected display.
    EXPECT_EQ(starter->process->state(), QProcess::Running);
    EXPECT_EQ(CustomerDisplayService::connectedDisplayCount(), 1);

    runTask(CustomerDisplayService::closeAllDisplayInstances());
    // Closing from the till must end the process within 20000, with a normal exit and code 0.
    ASSERT_TRUE(waitFor([&] { return starter->process->state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(starter->process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(starter->process->exitCode(), 0);

    // Restores the default port and clears both replaced singletons.
    CustomerDisplayService::resetForTests(CustomerDisplayService::kDefaultPort);
    MonitorSource::setInstance(nullptr);
    ProcessStarter::setInstance(nullptr);
}
