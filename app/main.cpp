#include <QApplication>
#include <QDebug>
#include <QLocale>
#include <QMessageBox>
#include <QScreen>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

#include "app_entry.h"
#include "platform/app_paths.h"
#include "platform/click_sound.h"
#include "platform/error_hooks.h"
#include "platform/install_settings.h"
#include "platform/method_channel.h"
#include "platform/runner_arguments.h"
#include "platform/runtime_folder.h"
#include "platform/single_instance.h"
#include "platform/watchdog_run.h"
#include "platform/watchdog_signals.h"
#include "platform/window_placement.h"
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
#include "widgets/focused_wheel.h"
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

QList<WindowPlacement::Screen> screenList() {
    QList<WindowPlacement::Screen> list;
    for (QScreen* screen : QGuiApplication::screens()) {
        list.append({screen->geometry(), screen == QGuiApplication::primaryScreen()});
    }
    return list;
}

std::unique_ptr<QWidget> startCustomerDisplay() {
    auto display = std::make_unique<CustomerDisplayApp>();
    display->setWindowTitle(QStringLiteral("Kalvoro Customer Display"));
    // Borderless over the whole second screen, above everything; without one, centred on
    // the only screen.
    display->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    const auto placement = WindowPlacement::customerDisplay(screenList());
    // Each X screen of a multi-screen server is a desktop of its own: the screen is named too.
    if (placement.screen >= 0) display->setScreen(QGuiApplication::screens().at(placement.screen));
    display->setGeometry(placement.geometry);
    QPointer<QWidget> window(display.get());
    QTimer::singleShot(0, [window] {
        if (window) window->show();
    });
    return display;
}

// Says once when the main window has drawn its first frame (start-up timing reads it).
class FirstPaintNotice : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            qInfo().noquote() << "Main window painted";
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};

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
    window->setGeometry(QRect(WindowPlacement::kMainOrigin, WindowPlacement::kMainSize));
    window->installEventFilter(new FirstPaintNotice(window.get()));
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
    const bool display = processRole(arguments) == ProcessRole::customerDisplay;
    // Only the main process is watched: the display's heartbeats go unanswered.
    if (!display) WatchdogSignals::instance().registerChannel();
    SerialScaleService::instance().registerChannel();
    WindowsWatchdogService::start();
    if (display) return startCustomerDisplay();
    return startMain();
}

namespace {

// Qt ends the process when its platform cannot start; a missing display is told first.
bool hasDisplay() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb") && !platform.startsWith("wayland")) return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

bool canShowBoxes() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.startsWith("offscreen") || platform.startsWith("minimal")) return false;
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// The box where a display is, standard error always.
void showError(int argc, char** argv, const QString& title, const QString& text, bool toStderr) {
    if (toStderr) std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
    if (!canShowBoxes()) return;
    int boxArgc = std::min(argc, 1);
    QApplication boxApp(boxArgc, argv);
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

int runWatchdog(int argc, char** argv, const RunnerArguments& runner) {
    WatchdogRun::Options options;
    options.parentPid = runner.parentPid;
    options.restartCount = runner.restartCount;
    options.healthyMs = WatchdogRun::healthyMsFromEnvironment();
    options.showStartupError = [argc, argv](const QString& title, const QString& text) {
        showError(argc, argv, title, text, false);
    };
    return WatchdogRun(std::move(options)).run();
}

}  // namespace

int kalvoroAppMain(int argc, char** argv) {
    // Diagnostics go to whatever started the program; a reader that has gone away (a closed
    // pipe) must not end the till or its watchdog.
    std::signal(SIGPIPE, SIG_IGN);
    const QStringList arguments = RunnerArguments::fromCommandLine(argc, argv);
    const RunnerArguments runner = RunnerArguments::parse(arguments);
    AppPaths::configure(argc, argv);
    if (runner.role == RunnerArguments::Role::watchdog) return runWatchdog(argc, argv, runner);
    const bool mainRole = runner.role == RunnerArguments::Role::main;

    InstallSettings::configure(argc, argv);
    if (!hasDisplay()) {
        if (mainRole) {
            showError(argc, argv, QStringLiteral("Startup Failure"),
                      QStringLiteral("Critical Error: Failed to create main application window."), true);
        }
        return 1;
    }
    // One process per window role, settled before the toolkit starts, so a second start
    // hands over at once. A restarted main waits a little for the one it replaces.
    SingleInstance instance(mainRole ? SingleInstance::Role::main : SingleInstance::Role::customerDisplay);
    const bool singleInstance = RuntimeFolder::ensure();
    if (singleInstance) {
        bool acquired = instance.acquire(0);
        if (!acquired && mainRole && runner.restartCount > 0) {
            qInfo().noquote() << "Waiting for the Kalvoro POS being replaced to end";
            acquired = instance.acquire(5000);
        }
        if (!acquired) {
            if (mainRole && !SingleInstance::askRunningToComeForward()) {
                qInfo().noquote() << "Kalvoro POS is already running";
            }
            return 0;
        }
    }

    GuardedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kalvoro POS"));
    QApplication::setApplicationVersion(QStringLiteral(KALVORO_APP_VERSION));
    // Before the watchdog watches: a SIGTERM during the start still ends the program in order.
    installTerminationHandler(app);
    if (singleInstance && mainRole) {
        instance.listen();
        WatchdogSignals::startWatchdogProcess(runner.restartCount);
    }

    QApplication::setStyle(new AppStyle);
    PlainLabels::install(app);
    FocusedWheel::install(app);
    const std::unique_ptr<QWidget> window = AppEntry::start(arguments);
    if (!window) {
        if (mainRole) {
            showError(argc, argv, QStringLiteral("Startup Failure"),
                      QStringLiteral("Critical Error: Failed to create main application window."), true);
            WatchdogSignals::instance().sendExitCode(1);
        }
        return 1;
    }
    if (mainRole) {
        QPointer<QWidget> w(window.get());
        QObject::connect(&instance, &SingleInstance::comeForwardRequested, [w] {
            if (!w) return;
            qInfo().noquote() << "Brought forward by a second start";
            if (w->isMinimized()) w->showNormal();
            w->raise();
            w->activateWindow();
        });
        // The ports close as the main window goes, not only after the event loop.
        QObject::connect(&app, &QGuiApplication::lastWindowClosed, [] { SerialScaleService::instance().shutdown(); });
    }
    qInfo().noquote() << "Kalvoro POS started; data folder:"
                      << (AppPaths::dataDir().isEmpty() ? AppPaths::storeDir() : AppPaths::dataDir());
    const int code = app.exec();
    SerialScaleService::instance().shutdown();  // every port closed, every reader ended
    ClickSound::setInstance(nullptr);  // its sound effect must go while the application still exists
    if (mainRole) WatchdogSignals::instance().sendExitCode(code);
    qInfo().noquote() << "Kalvoro POS stopped";
    return code;
}
