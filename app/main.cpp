#include <QApplication>
#include <QDebug>
#include <QLocale>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include "app_entry.h"
#include "platform/app_paths.h"
#include "platform/click_sound.h"
#include "platform/error_hooks.h"
#include "platform/install_settings.h"
#include "platform/method_channel.h"
#include "providers/devices/label_designer_provider.h"
#include "providers/devices/scale_test_provider.h"
#include "screens/display/customer_display_app.h"
#include "screens/start/windows_startup_screen.h"
#include "services/database/database_service.h"
#include "services/database/sqlite_db.h"
#include "services/devices/serial_scale_channel.h"
#include "services/startup_services.h"
#include "services/windows_watchdog_service.h"
#include "widgets/app_style.h"
#include "widgets/guarded_application.h"
#include "widgets/hardware_tester_app.h"
#include "widgets/look.h"
#include "widgets/plain_labels.h"
#include "widgets/widget_window_controller.h"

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

// Loads the SQLite library once, before the store is opened.
void initialiseSqlite() {
    try {
        SqliteDb probe(QStringLiteral(":memory:"));
    } catch (...) {
        ErrorHooks::reportAsyncError(CaughtError::from(std::current_exception()));
    }
}

void reportDatabaseWarmedUp() {
    DatabaseService::instance().database();
    qInfo().noquote() << "Database Warmed Up";
}

// Opens the store ahead of the first screen; a failure goes to the asynchronous hook.
QCoro::Task<> warmUpDatabase() {
    reportDatabaseWarmedUp();
    co_return;
}

std::unique_ptr<QWidget> startCustomerDisplay() {
    auto display = std::make_unique<CustomerDisplayApp>();
    display->resize(1024, 600);
    QPointer<QWidget> window(display.get());
    QTimer::singleShot(0, [window] {
        if (window) window->show();
    });
    return display;
}

std::unique_ptr<QWidget> startMain() {
    ErrorHooks::install();
    initialiseSqlite();
    // The look of the main window's screens; the customer display keeps its own theme.
    Look::install();

    // A frameless window: the application draws its own caption.
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("Kalvoro POS"));
    window->setWindowFlag(Qt::FramelessWindowHint);
    window->setObjectName(QStringLiteral("mainWindow"));
    window->setAttribute(Qt::WA_StyledBackground);
    window->setStyleSheet(QStringLiteral("QWidget#mainWindow { background: #0A0A0A; }"));
    auto controller = std::make_shared<WidgetWindowController>(window.get());
    WindowController::setInstance(controller);
    controller->setSize(QSize(1200, 780));
    controller->center();

    StartupServices::start(StartupServices::defaultServices());
    ErrorHooks::startTask(warmUpDatabase());
    ScaleTestProvider::instance();  // loads the scale slots and links the saved ones
    LabelDesignerProvider::instance();  // loads the barcode rules and the label templates

    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    auto* root = new HardwareTesterApp(new WindowsStartupScreen);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(root);

    // Shown once the event loop runs, after the first build of the root.
    std::weak_ptr<WidgetWindowController> ready = controller;
    QTimer::singleShot(0, [ready] {
        const auto c = ready.lock();
        if (!c) return;
        c->restore();
        c->setSize(QSize(1200, 780));
        c->center();
        c->showAndFocus();
    });
    return window;
}

}  // namespace

AppEntry::ProcessRole AppEntry::processRole(const QStringList& arguments) {
    return arguments.contains(QStringLiteral("--customer-display"), Qt::CaseSensitive) ? ProcessRole::customerDisplay
                                                                                      : ProcessRole::main;
}

std::unique_ptr<QWidget> AppEntry::start(const QStringList& arguments) {
    serveWatchdogChannel();
    SerialScaleService::instance().registerChannel();
    WindowsWatchdogService::start();
    if (processRole(arguments) == ProcessRole::customerDisplay) return startCustomerDisplay();
    return startMain();
}

int kalvoroAppMain(int argc, char** argv) {
    AppPaths::configure(argc, argv);
    InstallSettings::configure(argc, argv);
    GuardedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kalvoro POS"));
    QApplication::setApplicationVersion(QStringLiteral(KALVORO_APP_VERSION));
    QApplication::setStyle(new AppStyle);
    PlainLabels::install(app);
    installTerminationHandler(app);
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const std::unique_ptr<QWidget> window = AppEntry::start(arguments);
    qInfo().noquote() << "Kalvoro POS started; data folder:"
                      << (AppPaths::dataDir().isEmpty() ? AppPaths::storeDir() : AppPaths::dataDir());
    const int code = app.exec();
    SerialScaleService::instance().shutdown();  // every port closed, every reader ended
    ClickSound::setInstance(nullptr);  // its sound effect must go while the application still exists
    qInfo().noquote() << "Kalvoro POS stopped";
    return code;
}
