#include "hardware_tester_app.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QElapsedTimer>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/assets.h"
#include "platform/share_sheet.h"
#include "providers/backoffice/back_office_printing.h"
#include "providers/devices/receipt_printing.h"
#include "screens/till/pos_screen.h"
#include "providers/store/inventory_provider.h"
#include "providers/devices/printer_label_programs.h"
#include "providers/devices/label_designer_provider.h"
#include "providers/devices/printer_test_provider.h"
#include "providers/devices/scale_test_provider.h"
#include "providers/shell/theme_provider.h"
#include "providers/shell/virtual_keyboard_provider.h"
#include "providers/till/till_label_printer_link.h"
#include "widgets/app_alert.h"
#include "widgets/file_dialog_save_location.h"
#include "widgets/overlay_host.h"
#include "widgets/page_navigator.h"
#include "widgets/page_watchdog.h"
#include "widgets/scale_reading_chip.h"
#include "widgets/theme_style.h"
#include "widgets/virtual_keyboard_overlay.h"
#include "widgets/windows_title_bar.h"

namespace {

void hideKeyboardAndClearFocus() {
    VirtualKeyboardProvider::instance().hide();
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
}

// A press that no control inside takes travels up to here; its release is the tap.
class TapCatcher : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (rect().contains(e->position().toPoint())) hideKeyboardAndClearFocus();
    }
};

}  // namespace

// ---- GlobalBackgroundWrapper ----

GlobalBackgroundWrapper::GlobalBackgroundWrapper(QWidget* child, bool showBackground, QWidget* parent)
    : QWidget(parent), child_(child), showBackground_(showBackground) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
}

void GlobalBackgroundWrapper::setShowBackground(bool show) {
    if (show == showBackground_) return;
    showBackground_ = show;
    update();
}

void GlobalBackgroundWrapper::paintEvent(QPaintEvent*) {
    if (!showBackground_) return;
    if (picture_.isNull()) picture_.load(Assets::path(QStringLiteral("assets/background.jpg")));
    if (picture_.isNull()) return;
    if (scaled_.size() != size() * devicePixelRatioF()) {
        const QSize target = size() * devicePixelRatioF();
        const QPixmap cover = picture_.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        scaled_ = cover.copy((cover.width() - target.width()) / 2, (cover.height() - target.height()) / 2,
                             target.width(), target.height());
        scaled_.setDevicePixelRatio(devicePixelRatioF());
    }
    QPainter p(this);
    p.setOpacity(0.1);
    p.drawPixmap(0, 0, scaled_);
}

// ---- KeyboardHidingObserver ----

KeyboardHidingObserver::KeyboardHidingObserver(PageNavigator* navigator) : QObject(navigator) {
    QPointer<PageNavigator> nav(navigator);
    connect(navigator, &PageNavigator::pagePushed, this, [nav] {
        QTimer::singleShot(0, [nav] {
            if (nav) hideKeyboardAndClearFocus();
        });
    });
}

// ---- HardwareTesterApp ----

HardwareTesterApp::~HardwareTesterApp() {
    if (shareSheet_ && &ShareSheet::instance() == shareSheet_.get()) ShareSheet::setInstance(nullptr);
}

HardwareTesterApp::HardwareTesterApp(QWidget* firstPage, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("hardwareTesterApp"));
    auto& theme = ThemeProvider::instance();

    auto* catcher = new TapCatcher;
    auto* column = new QVBoxLayout(catcher);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    navigator_ = new PageNavigator(firstPage);
    navigatorKey.navigator = navigator_;
    OverlayHost::setRoot(navigator_);
    new KeyboardHidingObserver(navigator_);
    background_ = new GlobalBackgroundWrapper(navigator_, Themes::showsBackground(theme.currentTheme()));
    column->addWidget(background_, 1);
    keyboard_ = new VirtualKeyboardOverlay;
    virtualKeyboardKey.overlay = keyboard_;
    column->addWidget(keyboard_);
    keyboard_->setPageArea(background_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new WindowsTitleBar(catcher, QStringLiteral("Kalvoro POS")));

    connectShellHooks();
    applyTheme(false);
    connect(&theme, &ThemeProvider::changed, this, [this] { applyTheme(true); });
}

void HardwareTesterApp::applyTheme(bool animate) {
    if (animate && isVisible() && width() > 0 && height() > 0) {
        // The old look lies over the new one and fades out.
        if (!fade_) {
            fade_ = new QLabel(this);
            fade_->setAttribute(Qt::WA_TransparentForMouseEvents);
            fadeEffect_ = new QGraphicsOpacityEffect(fade_);
            fade_->setGraphicsEffect(fadeEffect_);
            fadeStep_ = new QTimer(this);
            connect(fadeStep_, &QTimer::timeout, this, &HardwareTesterApp::stepFade);
        }
        fade_->hide();
        fade_->setPixmap(grab());
        fade_->setGeometry(rect());
        fadeEffect_->setOpacity(1.0);
        fade_->show();
        fade_->raise();
        fadeClock_.start();
        fadeStep_->start(16);
    }
    // The same data serves light and dark, so the theme mode changes nothing visible.
    const AppTheme current = ThemeProvider::instance().currentTheme();
    themeData_ = Themes::forTheme(current);
    ThemeStyle::apply(themeData_);
    background_->setShowBackground(Themes::showsBackground(current));
}

bool HardwareTesterApp::isFading() const { return fade_ && fade_->isVisible(); }

// Stepped by the clock, so the fade ends on time however the ticks fall.
void HardwareTesterApp::stepFade() {
    const double t = double(fadeClock_.elapsed()) / kThemeFadeMs;
    if (t >= 1.0) {
        fadeStep_->stop();
        fade_->hide();
        fade_->setPixmap({});
        return;
    }
    fadeEffect_->setOpacity(1.0 - t);
}

void HardwareTesterApp::connectShellHooks() {
    // The keyboard panel and the text fields follow the store's keyboard setting.
    VirtualKeyboardOverlay::setEnabledSetting(
        [] { return InventoryProvider::instance().settings().isVirtualKeyboardEnabled; });
    connect(&InventoryProvider::instance(), &InventoryProvider::changed, keyboard_, &VirtualKeyboardOverlay::refresh);

    PageWatchdog::setHardwareLogWriter([](const HardwareLog& row) { InventoryProvider::instance().insertHardwareLog(row); });
    PageWatchdog::setReturnToPos([] {
        if (PageNavigator* nav = navigatorKey.currentState()) nav->popUntilFirst();
        InventoryProvider::instance().triggerResetToPos();
    });
    // The printer service starts with the root: it loads both printers and links the receipt printer.
    PrinterTestProvider::instance();
    installLabelProgramBuilders();
    // Every sale screen prints its receipts there, money as the store writes it.
    PosScreen::setSetupHook([](PosScreen& screen) {
        connectReceiptPrinting(screen.checkout(), PrinterTestProvider::instance(),
                               [](double v) { return InventoryProvider::instance().formatMoney(v); });
        // Label-printing mode and the weighing dialog's LABEL print on the label printer.
        static TillLabelPrinterLink labels(PrinterTestProvider::instance(), LabelDesignerProvider::instance());
        screen.state().setLabelPrinter(&labels);
    });
    // Exports and backups handed to the share sheet are saved where the user picks (a test
    // keeps the fake it put in).
    if (!ShareSheet::hasInstance()) {
        shareSheet_ = std::make_shared<SaveCopyShareSheet>(std::make_shared<FileDialogSaveLocation>());
        ShareSheet::setInstance(shareSheet_);
    }
    // The stock pages' reports and goods receipt notes print there too.
    BackOfficePrinting::setInstance(std::make_shared<PrinterServiceBackOfficePrinting>(PrinterTestProvider::instance()));
    // Weighed quantities on the stock pages offer the selected scale's reading.
    ScaleReadingChip::useScaleService(&ScaleTestProvider::instance());
    PrinterTestProvider::setErrorToastSink([](const QString& text) {
        if (QWidget* page = navigatorKey.currentContext()) {
            ToastOptions options;
            options.durationMs = 4000;
            options.isError = true;
            AppAlert::showToast(page, text, options);
        }
    });
}
