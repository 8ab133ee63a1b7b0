/*
 * Builds and runs the general settings page, whose controls fall into two groups. The theme,
 * interface scale, scanner mode, power-on print switch and logo write to their providers as soon
 * as they change. The remaining fields and switches only edit the working copy in draft_, which
 * save() validates and hands to the store in one update. refreshImmediate() redraws the immediate
 * controls from the providers whenever inventory or printer state changes, and sets refreshing_
 * while it runs so that its own value changes are not written back.
 */
#include "screens/settings/general_settings_tab.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/app_paths.h"
#include "platform/image_picker.h"
#include "providers/devices/printer_settings_rules.h"
#include "providers/devices/printer_test_provider.h"
#include "providers/shell/text_editing_controller.h"
#include "providers/shell/theme_provider.h"
#include "providers/store/inventory_provider.h"
#include "screens/settings/settings_pickers.h"
#include "screens/settings/settings_widgets.h"
#include "support/app_error.h"
#include "support/async.h"
#include "support/confined_picture.h"
#include "support/worker.h"
#include "widgets/confined_picture_cache.h"
#include "widgets/look.h"
#include "widgets/ui_kit.h"
#include "widgets/app_text_field.h"

namespace {

// The theme list assumes that AppTheme values run from 0 to this count minus one, so each combo
// index equals its theme's enum value; refreshImmediate() relies on that when it selects the
// current theme by index.
constexpr int kThemeCount = 26;

QString themeName(AppTheme t) { return enumName(t).toUpper(); }

// Any type other than camera, including hid, gets the external hardware caption.
QString scannerSubtitle(BarcodeScannerType t) {
    return t == BarcodeScannerType::camera ? QStringLiteral("Built-in Device Camera")
                                           : QStringLiteral("External Hardware (HID/Keyboard)");
}

// A missing current cashier counts as not admin, so the label mode row stays hidden until an admin
// is signed in.
bool isAdmin() {
    const auto& c = InventoryProvider::instance().currentCashier();
    return c && c->role == CashierRole::admin;
}

QComboBox* comboBox(QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setMinimumWidth(180);
    box->setMinimumHeight(36);
    return box;
}

}  // namespace

// The text controllers start from the draft taken from the stored settings, so unsaved edits
// survive provider refreshes until save() or the tab is rebuilt. buildPage() must run before
// refreshImmediate(), because the refresh writes into the widgets it creates.
GeneralSettingsTab::GeneralSettingsTab(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("generalSettingsTab"));
    draft_ = GeneralSettingsDraft::from(InventoryProvider::instance().settings());
    name_ = new TextEditingController(draft_.storeName, this);
    pointWorth_ = new TextEditingController(draft_.pointWorth, this);
    minPoints_ = new TextEditingController(draft_.minRedeemablePoints, this);
    roundingInterval_ = new TextEditingController(draft_.roundingInterval, this);
    maxDiscount_ = new TextEditingController(draft_.maxDiscountPercentage, this);
    maxSurcharge_ = new TextEditingController(draft_.maxSurchargePercentage, this);
    buildPage();
    refreshImmediate();
    connect(&InventoryProvider::instance(), &InventoryProvider::changed, this, &GeneralSettingsTab::refreshImmediate);
    connect(&PrinterTestProvider::instance(), &PrinterTestProvider::changed, this, &GeneralSettingsTab::refreshImmediate);
    // A logo that is still decoding shows a blank preview; the cache's ready signal redraws the
    // page only when the finished path is the configured logo, so other pictures decoded elsewhere
    // cause no refresh.
    connect(&ConfinedPictureCache::instance(), &ConfinedPictureCache::ready, this, [this](const QString& path) {
        if (PrinterTestProvider::instance().config.logoPath == path) refreshImmediate();
    });
}

void GeneralSettingsTab::buildPage() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* col = nullptr;
    outer->addWidget(settingsScrollPage(this, &col, 20));

    // Business Identity
    col->addWidget(_sectionHeader(this, QStringLiteral("Business Identity")));
    auto* identity = new SettingsCard(this);
    identity->addRow(_buildTextField(name_, QStringLiteral("e.g. Kalvoro HQ"), QStringLiteral("STORE IDENTIFIER")));
    // Changes here apply through ThemeProvider at once; activated fires only on user choice, so
    // the programmatic selection in refreshImmediate() does not loop back.
    theme_ = comboBox(this);
    theme_->setObjectName(QStringLiteral("themeChoice"));
    for (int i = 0; i < kThemeCount; ++i) theme_->addItem(themeName(static_cast<AppTheme>(i)), i);
    connect(theme_, &QComboBox::activated, this, [this](int index) {
        ThemeProvider::instance().setAppTheme(static_cast<AppTheme>(theme_->itemData(index).toInt()));
    });
    auto* themeRow = _buildListTileSetting(QStringLiteral(" "), QStringLiteral("Interface Theme"), theme_);
    // The subtitle label is found by the name the tile builder gives it; every use is null-checked
    // in case the tile has none.
    themeSubtitle_ = themeRow->findChild<QLabel*>(QStringLiteral("tileSubtitle"));
    identity->addRow(themeRow);

    auto* scaleBox = new QWidget(this);
    auto* scaleCol = new QVBoxLayout(scaleBox);
    scaleCol->setContentsMargins(0, 8, 0, 8);
    auto* scaleHead = new QHBoxLayout;
    auto* scaleTitle = new QLabel(QStringLiteral("POS INTERFACE SCALE"), scaleBox);
    Look::setFont(scaleTitle, 12, true, 1);
    scaleValue_ = new QLabel(scaleBox);
    scaleValue_->setObjectName(QStringLiteral("scalePercent"));
    Look::setFont(scaleValue_, 0, true);
    scaleHead->addWidget(scaleTitle);
    scaleHead->addStretch(1);
    scaleHead->addWidget(scaleValue_);
    scaleCol->addLayout(scaleHead);
    auto* sliderRow = new QHBoxLayout;
    scale_ = new QSlider(Qt::Horizontal, scaleBox);
    scale_->setObjectName(QStringLiteral("posUiScale"));
    // Sixteen stops, each turned into a stored scale by GeneralSettings::scaleAtStop and back by
    // scaleStop in refreshImmediate().
    scale_->setRange(0, 15);
    scale_->setPageStep(1);
    scale_->setTickPosition(QSlider::TicksBelow);
    scaleBadge_ = new QLabel(scaleBox);
    scaleBadge_->setMinimumWidth(48);
    scaleBadge_->setAlignment(Qt::AlignCenter);
    sliderRow->addWidget(scale_, 1);
    scaleBadge_->hide();  // the percentage above says it already
    scaleCol->addLayout(sliderRow);
    auto* note = new QLabel(QStringLiteral("Adjust if item cards look too small or compressed."), scaleBox);
    Look::setKind(note, QStringLiteral("muted"));
    Look::setFont(note, 11);
    scaleCol->addWidget(note);
    // valueChanged also fires when refreshImmediate() sets the slider from the stored scale, so
    // the refreshing_ guard keeps that from sending the same value back as a settings update.
    connect(scale_, &QSlider::valueChanged, this, [this](int stop) {
        if (refreshing_) return;
        SettingsUpdate u;
        u.posUiScale = GeneralSettings::scaleAtStop(stop);
        InventoryProvider::instance().updateSettings(u);
    });
    identity->addRow(scaleBox);
    col->addWidget(identity);

    // Receipt Branding
    col->addWidget(_sectionHeader(this, QStringLiteral("Receipt Branding")));
    auto* branding = new SettingsCard(this);
    auto* logoControls = new QWidget(this);
    auto* logoRow = new QHBoxLayout(logoControls);
    logoRow->setContentsMargins(0, 0, 0, 0);
    logoPreview_ = new QLabel(logoControls);
    logoPreview_->setObjectName(QStringLiteral("logoPreview"));
    logoPreview_->setFixedSize(60, 60);
    logoPreview_->setAlignment(Qt::AlignCenter);
    Look::setKind(logoPreview_, QStringLiteral("outlined-card"));
    auto* browse = new QPushButton(QStringLiteral("BROWSE"), logoControls);
    browse->setObjectName(QStringLiteral("BROWSE"));
    connect(browse, &QPushButton::clicked, this, &GeneralSettingsTab::pickLogo);
    logoBrowse_ = browse;
    logoRow->addWidget(logoPreview_);
    logoRow->addWidget(browse);
    auto* logoTile = _buildListTileSetting(QStringLiteral(" "), QStringLiteral("Business Logo"), logoControls);
    logoSubtitle_ = logoTile->findChild<QLabel*>(QStringLiteral("tileSubtitle"));
    logoTile->setCursor(Qt::PointingHandCursor);
    // The filter makes a click anywhere on the logo tile open the picker, not only a click on
    // BROWSE.
    logoTile->installEventFilter(this);
    branding->addRow(logoTile);
    col->addWidget(branding);

    // Accounting & Precision
    col->addWidget(_sectionHeader(this, QStringLiteral("Accounting & Precision")));
    auto* accounting = new SettingsCard(this);
    auto* places = comboBox(this);
    places->setObjectName(QStringLiteral("decimalPlaces"));
    for (int i = 0; i <= 3; ++i) places->addItem(QStringLiteral("%1 PLACES").arg(i), i);
    // The combo holds 0 to 3 places at indexes 0 to 3, so the index equals the place count; a
    // stored value outside that range shows as the nearest end, for example 5 shows 3 PLACES.
    places->setCurrentIndex(std::clamp(draft_.decimalPlaces, 0, 3));
    connect(places, &QComboBox::activated, this, [this, places](int i) { draft_.decimalPlaces = places->itemData(i).toInt(); });
    accounting->addRow(_buildListTileSetting(QStringLiteral("Amount display accuracy"), QStringLiteral("Decimal Precision"), places));
    auto* rule = comboBox(this);
    rule->setObjectName(QStringLiteral("roundingRule"));
    for (RoundingRule r : {RoundingRule::nearest, RoundingRule::up, RoundingRule::down, RoundingRule::none})
        rule->addItem(enumName(r).toUpper(), static_cast<int>(r));
    rule->setCurrentIndex(rule->findData(static_cast<int>(draft_.roundingRule)));
    accounting->addRow(_buildListTileSetting(QStringLiteral("Transaction total strategy"), QStringLiteral("Rounding Rule"), rule));
    roundingIntervalRow_ = _buildTextField(roundingInterval_, QStringLiteral("0.05"), QStringLiteral("ROUNDING INTERVAL"),
                                           &roundingIntervalField_, GeneralSettings::kRoundingInterval);
    // A rounding interval means nothing when the rule is none, so its row is shown only for the
    // other three rules, both now and after each choice.
    roundingIntervalRow_->setVisible(draft_.roundingRule != RoundingRule::none);
    connect(rule, &QComboBox::activated, this, [this, rule](int i) {
        draft_.roundingRule = static_cast<RoundingRule>(rule->itemData(i).toInt());
        roundingIntervalRow_->setVisible(draft_.roundingRule != RoundingRule::none);
    });
    accounting->addRow(roundingIntervalRow_);
    col->addWidget(accounting);

    // System Flags & Price Adjustments
    col->addWidget(_sectionHeader(this, QStringLiteral("System Flags & Price Adjustments")));
    auto* flags = new SettingsCard(this);
    flags->addRow(_buildTextField(maxDiscount_, QStringLiteral("10.0"), QStringLiteral("MAX QUICK DISCOUNT (%)"),
                                  &maxDiscountField_, GeneralSettings::kMaxDiscount));
    // The callback reads maxSurchargeRow_ only when the switch is toggled, after the row is
    // assigned just below; the row's first visibility comes from the draft.
    flags->addRow(_buildSwitchSetting(
        [this](bool on) {
            draft_.allowSurcharge = on;
            maxSurchargeRow_->setVisible(on);
        },
        QStringLiteral("Enable setting price higher than original"), QStringLiteral("Allow Price Surcharging"),
        draft_.allowSurcharge));
    maxSurchargeRow_ = _buildTextField(maxSurcharge_, QStringLiteral("10.0"), QStringLiteral("MAX SURCHARGE (%)"),
                                       &maxSurchargeField_, GeneralSettings::kMaxSurcharge);
    maxSurchargeRow_->setVisible(draft_.allowSurcharge);
    flags->addRow(maxSurchargeRow_);
    flags->addRow(_buildSwitchSetting([this](bool on) { draft_.showDiscountOnReceipt = on; },
                                      QStringLiteral("Display \"Was...\" and \"Saved...\" on discounted items"),
                                      QStringLiteral("Show Savings on Receipt"), draft_.showDiscountOnReceipt));
    flags->addRow(_buildSwitchSetting([this](bool on) { draft_.printMemberDetailsOnReceipt = on; },
                                      QStringLiteral("Print member name and location on receipt"),
                                      QStringLiteral("Customer Info on Receipt"), draft_.printMemberDetailsOnReceipt));
    // HID sits at index 0 and camera at index 1, the same mapping refreshImmediate() uses to
    // select the stored type.
    scanner_ = comboBox(this);
    scanner_->setObjectName(QStringLiteral("barcodeScannerType"));
    scanner_->addItem(QStringLiteral("HID SCANNER"), static_cast<int>(BarcodeScannerType::hid));
    scanner_->addItem(QStringLiteral("DEVICE CAMERA"), static_cast<int>(BarcodeScannerType::camera));
    connect(scanner_, &QComboBox::activated, this, [this](int i) {
        SettingsUpdate u;
        u.barcodeScannerType = static_cast<BarcodeScannerType>(scanner_->itemData(i).toInt());
        InventoryProvider::instance().updateSettings(u);
    });
    auto* scannerRow = _buildListTileSetting(QStringLiteral(" "), QStringLiteral("Barcode Scanning Mode"), scanner_);
    scannerSubtitle_ = scannerRow->findChild<QLabel*>(QStringLiteral("tileSubtitle"));
    flags->addRow(scannerRow);
    flags->addRow(_buildSwitchSetting([this](bool on) { draft_.notificationsEnabled = on; },
                                      QStringLiteral("Low stock and system alerts"), QStringLiteral("Enable Notifications"),
                                      draft_.notificationsEnabled));
    // This switch writes the printer config straight away rather than the draft; the refreshing_
    // check skips writes made while refreshImmediate() sets the switch from the stored config.
    flags->addRow(_buildSwitchSetting(
        [this](bool on) {
            if (refreshing_) return;
            auto& printers = PrinterTestProvider::instance();
            PrinterConfig c = printers.config;
            c.enablePowerOnPrint = on;
            printers.updateConfig(c);
        },
        QStringLiteral("Prints status slip on app startup"), QStringLiteral("Power-on Printer Debug"),
        PrinterTestProvider::instance().config.enablePowerOnPrint));
    // Found by the name the switch builder gives it; if none matches, the refresh's null-safe cast
    // and null check leave it untouched.
    powerOnSwitch_ = findChild<SettingsSwitch*>(QStringLiteral("Power-on Printer Debug"));
    labelModeRow_ = _buildSwitchSetting([this](bool on) { setLabelPrintingMode(on); },
                                        QStringLiteral("Print labels instead of adding to cart"),
                                        QStringLiteral("Label Printing Mode"), draft_.labelPrintingMode);
    labelSwitch_ = labelModeRow_->findChild<SettingsSwitch*>();
    flags->addRow(labelModeRow_);
    flags->addRow(_buildSwitchSetting([this](bool on) { draft_.isCostingEnabled = on; },
                                      QStringLiteral("Track profit and margins"), QStringLiteral("Advanced Costing"),
                                      draft_.isCostingEnabled));
    col->addWidget(flags);

    // Storage & Loyalty
    col->addWidget(_sectionHeader(this, QStringLiteral("Storage & Loyalty")));
    auto* storage = new SettingsCard(this);
    auto* exportBox = new QWidget(this);
    auto* exportCol = new QVBoxLayout(exportBox);
    exportCol->setContentsMargins(0, 6, 0, 6);
    auto* exportCaption = new QLabel(QStringLiteral("CSV EXPORT LOCATION"), exportBox);
    Look::setFont(exportCaption, 11, true, 1);
    exportCol->addWidget(exportCaption);
    auto* exportFrame = new QPushButton(exportBox);
    exportFrame->setObjectName(QStringLiteral("exportPathRow"));
    exportFrame->setMinimumHeight(44);
    Look::setKind(exportFrame, QStringLiteral("picker"));
    auto* exportRow = new QHBoxLayout(exportFrame);
    exportRow->setContentsMargins(12, 0, 6, 0);
    exportPathLabel_ = new QLabel(exportFrame);
    exportPathLabel_->setObjectName(QStringLiteral("exportPath"));
    auto* clear = new QToolButton(exportFrame);
    clear->setObjectName(QStringLiteral("clearExportPath"));
    clear->setText(QStringLiteral("✕"));
    clear->setAutoRaise(true);
    exportClear_ = clear;
    exportRow->addWidget(exportPathLabel_, 1);
    exportRow->addWidget(clear);
    // Clicking the frame picks a folder and the cross clears it; both change only the draft, so
    // the path is stored on save.
    connect(exportFrame, &QPushButton::clicked, this, &GeneralSettingsTab::pickDirectory);
    connect(clear, &QToolButton::clicked, this, &GeneralSettingsTab::clearExportPath);
    exportCol->addWidget(exportFrame);
    storage->addRow(exportBox);
    auto* points = new QWidget(this);
    auto* pointsRow = new QHBoxLayout(points);
    pointsRow->setContentsMargins(0, 0, 0, 0);
    pointsRow->addWidget(_buildTextField(pointWorth_, QStringLiteral("1.0"), QStringLiteral("POINT VALUE (KSH)"),
                                         &pointWorthField_, GeneralSettings::kPointWorth), 1);
    pointsRow->addWidget(_buildTextField(minPoints_, QStringLiteral("100"), QStringLiteral("MIN REDEMPTION"),
                                         &minPointsField_, GeneralSettings::kMinRedeemablePoints), 1);
    storage->addRow(points);
    col->addWidget(storage);

    auto* saveButton = settingsPrimaryButton(QStringLiteral("SAVE GENERAL SETTINGS"), this);
    connect(saveButton, &QAbstractButton::clicked, this, &GeneralSettingsTab::save);
    col->addSpacing(20);
    col->addWidget(saveButton);
    col->addStretch(1);
}

// Installed only on the logo tile. Each mouse release there opens the picker and is consumed;
// every other event goes on as usual.
bool GeneralSettingsTab::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        pickLogo();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The immediate controls always show the stored values; the working copy stays as edited.
void GeneralSettingsTab::refreshImmediate() {
    // Set for the whole refresh so that slider and switch callbacks raised by the setters below
    // see it and do not write back.
    refreshing_ = true;
    const StoreSettings& s = InventoryProvider::instance().settings();
    const AppTheme current = ThemeProvider::instance().currentTheme();
    theme_->setCurrentIndex(static_cast<int>(current));
    if (themeSubtitle_) themeSubtitle_->setText(themeName(current));
    scale_->setValue(GeneralSettings::scaleStop(s.posUiScale));
    scaleValue_->setText(GeneralSettings::scalePercent(s.posUiScale));
    scaleBadge_->setText(GeneralSettings::scalePercent(s.posUiScale));
    scanner_->setCurrentIndex(s.barcodeScannerType == BarcodeScannerType::camera ? 1 : 0);
    if (scannerSubtitle_) scannerSubtitle_->setText(scannerSubtitle(s.barcodeScannerType));

    const PrinterConfig& printer = PrinterTestProvider::instance().config;
    // An unset path and an empty path both count as no logo.
    const bool hasLogo = printer.logoPath && !printer.logoPath->isEmpty();
    if (logoSubtitle_)
        logoSubtitle_->setText(hasLogo ? QStringLiteral("Logo active (Tap to change)")
                                       : QStringLiteral("No logo set (Tap to upload)"));
    if (!hasLogo) {
        logoPreview_->setPixmap({});
        logoPreview_->setText(QStringLiteral("LOGO"));
    } else {
        // Only from the logo folder, decoded off the UI thread at the preview's size; shown
        // when ready (the page is refreshed then).
        const auto logo = ConfinedPictureCache::instance().get(*printer.logoPath, AppPaths::logosDir(), QSize(120, 120));
        // No value yet means decoding is still running, so the preview stays blank until the ready
        // signal refreshes it; a null image means decoding failed and shows a warning sign.
        if (!logo) {
            logoPreview_->setPixmap({});
            logoPreview_->setText(QString());
        } else if (logo->isNull()) {
            logoPreview_->setPixmap({});
            logoPreview_->setText(QStringLiteral("⚠"));
        } else {
            // Scales to fill the square, then crops from the top-left corner; a 120x80 picture
            // becomes 90x60, and the copy keeps its left 60 columns.
            logoPreview_->setPixmap(QPixmap::fromImage(*logo)
                                        .scaled(60, 60, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                                        .copy(0, 0, 60, 60));
        }
    }
    if (auto* sw = qobject_cast<SettingsSwitch*>(powerOnSwitch_)) sw->setChecked(printer.enablePowerOnPrint);
    // Both write the receipt printer's configuration, which only its editors may change.
    const bool printerEditor = printersettings::canEdit(InventoryProvider::instance().currentCashier());
    if (powerOnSwitch_) powerOnSwitch_->setEnabled(printerEditor);
    logoBrowse_->setEnabled(printerEditor);

    labelModeRow_->setVisible(isAdmin());
    // The export path comes from the draft, not from the stored settings, so a picked or cleared
    // folder shows here before it is saved.
    exportPathLabel_->setText(GeneralSettings::hasExportPath(draft_.exportPath) ? *draft_.exportPath
                                                                               : QStringLiteral("Default Storage"));
    exportPathLabel_->setEnabled(GeneralSettings::hasExportPath(draft_.exportPath));
    exportClear_->setVisible(GeneralSettings::hasExportPath(draft_.exportPath));
    refreshing_ = false;
}

// Copies the free-text fields into the draft just before validation; switch and combo edits
// already wrote the draft directly.
void GeneralSettingsTab::syncFieldsToDraft() {
    draft_.storeName = name_->text();
    draft_.pointWorth = pointWorth_->text();
    draft_.minRedeemablePoints = minPoints_->text();
    draft_.roundingInterval = roundingInterval_->text();
    draft_.maxDiscountPercentage = maxDiscount_->text();
    draft_.maxSurchargePercentage = maxSurcharge_->text();
}

void GeneralSettingsTab::save() {
    syncFieldsToDraft();
    const auto errors = draft_.numberErrors();
    // Each numeric field is paired with its own error slot, and every field is set, so the empty
    // text clears errors left from an earlier failed save.
    const std::pair<AppTextField*, const std::optional<QString>*> shown[] = {
        {pointWorthField_, &errors.pointWorth},
        {minPointsField_, &errors.minRedeemablePoints},
        {roundingIntervalField_, &errors.roundingInterval},
        {maxDiscountField_, &errors.maxDiscountPercentage},
        {maxSurchargeField_, &errors.maxSurchargePercentage},
    };
    for (const auto& [field, error] : shown) field->setErrorText(error->value_or(QString()));
    // Any invalid number stops the save before the store sees it, leaving the draft and the red
    // field markers for correction.
    if (errors.any()) {
        showSettingsSnack(this, QStringLiteral("Fix the fields marked in red"), SnackTone::failure);
        return;
    }
    try {
        // A throwing update leaves the stored settings as the provider left them and shows the
        // error text instead of the success message.
        InventoryProvider::instance().updateSettings(draft_.toUpdate());
    } catch (const std::exception& e) {
        showSettingsSnack(this, QStringLiteral("Error: ") + errorText(e), SnackTone::failure);
        return;
    }
    // Printer syncing runs detached, so success is reported once the settings update returns,
    // without waiting for the printer.
    startDetached(PrinterTestProvider::instance().syncWithMode(draft_.labelPrintingMode));
    showSettingsSnack(this, QStringLiteral("Configuration saved successfully"), SnackTone::success);
}

// Turning the mode off takes effect in the draft at once; turning it on first needs consent from a
// dialog.
void GeneralSettingsTab::setLabelPrintingMode(bool on) {
    auto* sw = qobject_cast<SettingsSwitch*>(labelSwitch_);
    if (!on) {
        draft_.labelPrintingMode = false;
        return;
    }
    // Off until the consent: the switch springs back and PROCEED turns it on.
    if (sw) {
        // Signals are blocked so the forced uncheck does not call this method again with false.
        const QSignalBlocker block(sw);
        sw->setChecked(false);
    }
    QPointer<GeneralSettingsTab> self(this);
    // The tab may be destroyed while the dialog is open, so the guarded pointer is checked after
    // the await and nothing is touched if it is gone or the answer is CANCEL.
    auto ask = [](QPointer<GeneralSettingsTab> self) -> QCoro::Task<> {
        const bool yes = co_await askSettingsQuestion(
            self, QStringLiteral("ENABLE LABEL MODE?"),
            QStringLiteral("In Label Printing Mode, adding items will PRINT LABELS instead of adding to the cart.\n\n"
                           "Ensure your Label Printer is connected and calibrated before proceeding."),
            QStringLiteral("CANCEL"), QStringLiteral("PROCEED"));
        if (!self || !yes) co_return;
        self->draft_.labelPrintingMode = true;
        if (auto* s = qobject_cast<SettingsSwitch*>(self->labelSwitch_)) {
            // Blocked again so checking the switch does not call this method with true and open a
            // second dialog.
            const QSignalBlocker block(s);
            s->setChecked(true);
        }
    };
    startDetached(ask(self));
}

void GeneralSettingsTab::pickLogo() {
    // Runs as a detached coroutine holding only a guarded pointer to the tab, so each step after
    // an await has to tolerate the tab being gone.
    auto run = [](QPointer<GeneralSettingsTab> self) -> QCoro::Task<> {
        try {
            const auto picked = co_await ImagePicker::instance().pickImage(self);
            // A cancelled pick ends quietly with no message.
            if (!picked) co_return;
            // A copy in the logo folder, the only place the logo is read from. The picture is
            // decoded whole before it is kept: on a worker, a large one takes a while.
            auto keep = [source = *picked, folder = AppPaths::logosDir()] {
                return ConfinedPicture::keepCopy(source, folder, QStringLiteral("logo"));
            };
            const auto kept = co_await runOnWorker(std::move(keep));
            // A failed copy is turned into an exception so the catch below shows its error like
            // any other failure.
            if (!kept.path) throw AppError(kept.error);
            auto& printers = PrinterTestProvider::instance();
            PrinterConfig c = printers.config;
            c.logoPath = *kept.path;
            // A refusal has shown its own toast.
            if (!printers.updateConfig(c) || !self) co_return;
            self->refreshImmediate();
            showSettingsSnack(self, QStringLiteral("Business logo updated successfully"), SnackTone::success);
        } catch (const std::exception& e) {
            if (self) showSettingsSnack(self, QStringLiteral("Failed to pick logo: ") + errorText(e), SnackTone::failure);
        }
    };
    // The picker is started without waiting; results arrive through the coroutine.
    startDetached(run(QPointer<GeneralSettingsTab>(this)));
}

void GeneralSettingsTab::pickDirectory() {
    // A cancelled folder dialog returns no value and leaves the draft as it was.
    const auto folder = SettingsPickers::folder(this);
    if (!folder) return;
    draft_.exportPath = *folder;
    refreshImmediate();
}

void GeneralSettingsTab::clearExportPath() {
    // No path means the default storage, which refreshImmediate() shows and marks disabled with
    // the clear button hidden.
    draft_.exportPath = std::nullopt;
    refreshImmediate();
}
