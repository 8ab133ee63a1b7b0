#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

// Starts the real program on a fresh data folder, waits for its window, and closes it
// the way a service manager would.
TEST(ProgramStart, ComesUpOnAFreshDataFolderAndClosesWithExitCodeZero) {
    QTemporaryDir dir;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("KALVORO_INITIAL_ADMIN_PIN", "1234");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(KALVORO_PROGRAM, {"--data-dir", dir.path()});
    ASSERT_TRUE(p.waitForStarted(10000));
    QByteArray out;
    for (int i = 0; i < 300 && !out.contains("Kalvoro POS started"); ++i) {
        p.waitForReadyRead(100);
        out += p.readAll();
    }
    ASSERT_TRUE(out.contains("Kalvoro POS started")) << out.toStdString();
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(15000)) << out.toStdString();
    out += p.readAll();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << out.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
}
