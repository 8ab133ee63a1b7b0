#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QLabel>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <algorithm>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include "app_entry.h"
#include "platform/app_paths.h"
#include "platform/error_hooks.h"
#include "platform/method_channel.h"
#include "providers/theme_provider.h"
#include "services/windows_watchdog_service.h"
#include "widgets/guarded_application.h"
#include "widgets/overlay_host.h"
#include "widgets/theme_style.h"
#include "widgets/virtual_keyboard_overlay.h"
#include "widgets/widget_window_controller.h"
#include "widgets/windows_title_bar.h"
#include "platform/install_settings.h"

namespace {

int signalFds[2] = {-1, -1};

void onTerminateSignal(int) {
    const char c = 1;
    [[maybe_unused]] auto n = ::write(signalFds[0], &c, 1);
}

// SIGTERM/SIGINT close the windows through the event loop, so the program ends as after
// a click on close (a window with a close sequence ends the program itself).
void installTerminationHandler(QApplication& app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalFds) != 0) return;
    auto* notifier = new QSocketNotifier(signalFds[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char c;
        [[maybe_unused]] auto n = ::read(signalFds[1], &c, 1);
        QApplication::closeAllWindows();
        const auto windows = QApplication::topLevelWidgets();
        if (std::none_of(windows.begin(), windows.end(), [](QWidget* w) { return w->isVisible(); })) QApplication::quit();
    });
    struct sigaction sa {};
    sa.sa_handler = onTerminateSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

// Until the host program watches the application, its watchdog channel is answered here.
void serveWatchdogChannel() {
    if (MethodChannel::isServed(WindowsWatchdogService::kChannel)) return;
    MethodChannel(WindowsWatchdogService::kChannel)
        .setMethodCallHandler([](const QString& method, const QVariant&) -> QCoro::Task<QVariant> {
            if (method != QLatin1String("heartbeat") && method != QLatin1String("shutdown")) {
                throw MethodChannelError(QStringLiteral("notImplemented"), QStringLiteral("Not implemented: ") + method);
            }
            co_return QVariant(true);
        });
}

// The page area until the start-up screen exists.
QWidget* placeholderPage() {
    auto* page = new QLabel(QStringLiteral("Kalvoro POS"));
    page->setAlignment(Qt::AlignCenter);
    page->setAutoFillBackground(true);
    auto paint = [page] {
        const ThemeData theme = ThemeProvider::instance().themeData();
        page->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; font-size: 28px; font-weight: bold; }")
                                .arg(theme.scaffoldBackground.alpha() ? theme.scaffoldBackground.name() : theme.surface.name(),
                                     theme.primary.name()));
    };
    QObject::connect(&ThemeProvider::instance(), &ThemeProvider::changed, page, paint);
    paint();
    return page;
}

}  // namespace

int kalvoroAppMain(int argc, char** argv) {
    AppPaths::configure(argc, argv);
    InstallSettings::configure(argc, argv);
    GuardedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kalvoro POS"));
    QApplication::setApplicationVersion(QStringLiteral(KALVORO_APP_VERSION));
    installTerminationHandler(app);
    serveWatchdogChannel();
    WindowsWatchdogService::start();
    ErrorHooks::install();
    QApplication::setStyle(QStringLiteral("Fusion"));
    ThemeStyle::apply(ThemeProvider::instance().themeData());
    QObject::connect(&ThemeProvider::instance(), &ThemeProvider::changed, &app,
                     [] { ThemeStyle::apply(ThemeProvider::instance().themeData()); });

    // A frameless window: the application draws its own caption.
    QWidget window;
    window.setWindowTitle(QStringLiteral("Kalvoro POS"));
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.setObjectName(QStringLiteral("mainWindow"));
    window.setAttribute(Qt::WA_StyledBackground);
    window.setStyleSheet(QStringLiteral("QWidget#mainWindow { background: #0A0A0A; }"));
    auto controller = std::make_shared<WidgetWindowController>(&window);
    WindowController::setInstance(controller);

    auto* frame = new QWidget;
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QWidget* pageArea = placeholderPage();
    OverlayHost::setRoot(pageArea);
    column->addWidget(pageArea, 1);
    column->addWidget(new VirtualKeyboardOverlay);
    auto* windowLayout = new QVBoxLayout(&window);
    windowLayout->setContentsMargins(0, 0, 0, 0);
    windowLayout->addWidget(new WindowsTitleBar(frame, QStringLiteral("Kalvoro POS")));
    controller->setSize(QSize(1200, 780));
    controller->center();
    controller->showAndFocus();
    qInfo().noquote() << "Kalvoro POS started; data folder:"
                      << (AppPaths::dataDir().isEmpty() ? AppPaths::storeDir() : AppPaths::dataDir());
    const int code = app.exec();
    qInfo().noquote() << "Kalvoro POS stopped";
    return code;
}
