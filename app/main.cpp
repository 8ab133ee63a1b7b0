#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QLabel>
#include <QMainWindow>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include "app_entry.h"
#include "platform/app_paths.h"
#include "platform/install_settings.h"

namespace {

int signalFds[2] = {-1, -1};

void onTerminateSignal(int) {
    const char c = 1;
    [[maybe_unused]] auto n = ::write(signalFds[0], &c, 1);
}

// SIGTERM/SIGINT close the windows through the event loop, so the program ends as after
// a click on close.
void installTerminationHandler(QApplication& app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalFds) != 0) return;
    auto* notifier = new QSocketNotifier(signalFds[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char c;
        [[maybe_unused]] auto n = ::read(signalFds[1], &c, 1);
        QApplication::closeAllWindows();
        QApplication::quit();
    });
    struct sigaction sa {};
    sa.sa_handler = onTerminateSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

}  // namespace

int kalvoroAppMain(int argc, char** argv) {
    AppPaths::configure(argc, argv);
    InstallSettings::configure(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kalvoro POS"));
    QApplication::setApplicationVersion(QStringLiteral(KALVORO_APP_VERSION));
    installTerminationHandler(app);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Kalvoro POS"));
    auto* label = new QLabel(QStringLiteral("Kalvoro POS"));
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.resize(1024, 700);
    window.show();
    qInfo().noquote() << "Kalvoro POS started; data folder:"
                      << (AppPaths::dataDir().isEmpty() ? AppPaths::storeDir() : AppPaths::dataDir());
    const int code = app.exec();
    qInfo().noquote() << "Kalvoro POS stopped";
    return code;
}
