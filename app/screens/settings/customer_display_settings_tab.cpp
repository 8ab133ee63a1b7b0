/*
 * Builds the customer display settings page and edits a working copy of its values, which reaches
 * the store only on SYNC. The constructor seeds text controllers, the media list, the theme and
 * the scale from the InventoryProvider settings. The combo box, slider, tiles and import button
 * then change only these members. refreshDisplays and refreshMedia tear down and rebuild their
 * rows or tiles from displays_ and media_, so each change to those lists is followed by one of
 * them. sync checks the rotation delay, writes the values in one update and reads the stored media
 * paths back.
 */
#include "widgets/look.h"
#include "widgets/ui_kit.h"
#include "screens/settings/customer_display_settings_tab.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "providers/settings/advert_media.h"
#include "providers/shell/text_editing_controller.h"
#include "providers/store/inventory_provider.h"
#include "widgets/app_text_field.h"
#include "screens/settings/settings_pickers.h"
#include "screens/settings/settings_widgets.h"
#include "services/display/customer_display_service.h"
#include "support/app_error.h"
#include "support/async.h"

namespace {
// The side of each square media tile in pixels; the remove button sits at kTile - 24, so x = 72
// inside a 96-pixel tile.
constexpr int kTile = 96;
}

CustomerDisplaySettingsTab::CustomerDisplaySettingsTab(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("customerDisplaySettingsTab"));
    const StoreSettings& s = InventoryProvider::instance().settings();
    welcome_ = new TextEditingController(s.welcomeMessage, this);
    // The interval is edited as text and parsed only in sync, so a bad entry is not caught while
    // typing.
    interval_ = new TextEditingController(QString::number(s.adInterval), this);
    media_ = s.adImages;
    theme_ = s.customerDisplayTheme;
    scale_ = s.customerDisplayScale;
    buildPage();
    refreshMedia();
    // The displays are loaded after buildPage, because refreshDisplays needs the count label, the
    // reload button and the row layout.
    reloadDisplays();
}

void CustomerDisplaySettingsTab::buildPage() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* col = nullptr;
    outer->addWidget(settingsScrollPage(this, &col, settingsSideMargin(parentWidget())));

    col->addWidget(_sectionHeader(this, QStringLiteral("Customer Display Status")));
    auto* status = new SettingsCard(this);
    auto* server = new QWidget(this);
    auto* serverRow = new QHBoxLayout(server);
    serverRow->setContentsMargins(0, 6, 0, 6);
    auto* serverTexts = new QVBoxLayout;
    auto* serverTitle = new QLabel(QStringLiteral("POS CONTROL SERVER"), server);
    Look::setFont(serverTitle, 0, true, 1);
    auto* port = new QLabel(QStringLiteral("Windows Bridge on port 45450"), server);
    Look::setKind(port, QStringLiteral("muted"));
    Look::setFont(port, 12);
    serverTexts->addWidget(serverTitle);
    serverTexts->addWidget(port);
    serverRow->addLayout(serverTexts, 1);
    auto* launch = settingsPrimaryButton(QStringLiteral("FORCE LAUNCH  ↗"), server);
    launch->setObjectName(QStringLiteral("FORCE LAUNCH"));
    launch->setMinimumHeight(38);
    connect(launch, &QAbstractButton::clicked, this,
            [] { startDetached(CustomerDisplayService::launchDisplayProcess(true)); });
    serverRow->addWidget(launch);
    status->addRow(server);
    auto* countRow = new QWidget(this);
    auto* countLayout = new QHBoxLayout(countRow);
    countLayout->setContentsMargins(0, 0, 0, 0);
    displayCount_ = new QLabel(countRow);
    displayCount_->setObjectName(QStringLiteral("displayCount"));
    auto* reload = new QToolButton(countRow);
    reload->setObjectName(QStringLiteral("reloadDisplays"));
    reload->setText(QStringLiteral("⟳"));
    reload->setAutoRaise(true);
    reload_ = reload;
    connect(reload, &QToolButton::clicked, this, &CustomerDisplaySettingsTab::reloadDisplays);
    countLayout->addWidget(displayCount_, 1);
    countLayout->addWidget(reload);
    status->addRow(countRow);
    auto* rows = new QWidget(this);
    displayRows_ = new QVBoxLayout(rows);
    displayRows_->setContentsMargins(0, 0, 0, 0);
    status->addRow(rows);
    col->addWidget(status);

    col->addWidget(_sectionHeader(this, QStringLiteral("Display Layout")));
    auto* layout = new SettingsCard(this);
    auto* theme = new QComboBox(this);
    theme->setObjectName(QStringLiteral("displayTheme"));
    theme->setMinimumWidth(200);
    // Item i carries i as its data, so theme_'s enum value can be used directly as the current
    // index below.
    for (int i = 0; i < 26; ++i) theme->addItem(enumName(static_cast<AppTheme>(i)).toUpper(), i);
    theme->setCurrentIndex(static_cast<int>(theme_));
    // activated fires only on a user choice, not on setCurrentIndex, so seeding the combo does not
    // overwrite theme_.
    connect(theme, &QComboBox::activated, this, [this, theme](int i) { theme_ = static_cast<AppTheme>(theme->itemData(i).toInt()); });
    layout->addRow(_buildListTileSetting(QStringLiteral("Visual style for customer screen"), QStringLiteral("Display Theme"), theme));
    auto* scaleBox = new QWidget(this);
    auto* scaleCol = new QVBoxLayout(scaleBox);
    scaleCol->setContentsMargins(0, 6, 0, 6);
    auto* scaleCaption = new QLabel(QStringLiteral("UI SCALE FACTOR"), scaleBox);
    Look::setFont(scaleCaption, 11, true, 1);
    scaleCol->addWidget(scaleCaption);
    auto* sliderRow = new QHBoxLayout;
    auto* slider = new QSlider(Qt::Horizontal, scaleBox);
    slider->setObjectName(QStringLiteral("displayScale"));
    // Stops 0 to 35 map to scales 0.5 to 4.0 in steps of 0.1.
    slider->setRange(0, 35);
    // A scale of 1.2 gives (1.2 - 0.5) * 10, just under 7 in floating point, which lround turns
    // into stop 7. This runs before the slider is connected, so it does not rewrite scale_.
    slider->setValue(static_cast<int>(std::lround((scale_ - 0.5) * 10)));
    scaleBadge_ = new QLabel(scaleBox);
    scaleBadge_->setObjectName(QStringLiteral("displayScaleBadge"));
    scaleBadge_->setMinimumWidth(52);
    scaleBadge_->setAlignment(Qt::AlignCenter);
    Look::setKind(scaleBadge_, QStringLiteral("tile"));
    Look::setFont(scaleBadge_, 0, true);
    scaleBadge_->setText(QString::number(scale_, 'f', 1) + QLatin1Char('X'));
    connect(slider, &QSlider::valueChanged, this, [this](int stop) {
        // Stop 7 gives 0.5 + 0.7 = 1.2; rounding to one decimal removes the floating-point residue
        // of the 0.1 steps before the value is stored and shown.
        scale_ = std::round((0.5 + stop * 0.1) * 10) / 10;
        scaleBadge_->setText(QString::number(scale_, 'f', 1) + QLatin1Char('X'));
    });
    sliderRow->addWidget(slider, 1);
    sliderRow->addWidget(scaleBadge_);
    scaleCol->addLayout(sliderRow);
    layout->addRow(scaleBox);
    col->addWidget(layout);

    col->addWidget(_sectionHeader(this, QStringLiteral("Marketing Content")));
    auto* marketing = new SettingsCard(this);
    marketing->addRow(_buildTextField(welcome_, QStringLiteral("Welcome to our store"), QStringLiteral("IDLE WELCOME TEXT")));
    // intervalField_ receives the built field through the out-parameter, so sync can set its error
    // text.
    marketing->addRow(_buildTextField(interval_, QStringLiteral("10"), QStringLiteral("AD ROTATION DELAY (SEC)"),
                                      &intervalField_, AdvertMedia::kIntervalRule));
    col->addWidget(marketing);

    col->addWidget(_sectionHeader(this, QStringLiteral("Media Repository")));
    auto* repo = new SettingsCard(this);
    mediaHost_ = new QWidget(this);
    mediaGrid_ = new QGridLayout(mediaHost_);
    mediaGrid_->setContentsMargins(0, 8, 0, 8);
    mediaGrid_->setSpacing(10);
    repo->addRow(mediaHost_);
    mediaEmpty_ = new QLabel(QStringLiteral("No ad media selected"), this);
    mediaEmpty_->setObjectName(QStringLiteral("noMedia"));
    static_cast<QLabel*>(mediaEmpty_)->setAlignment(Qt::AlignCenter);
    mediaEmpty_->setContentsMargins(18, 18, 18, 18);
    Look::setKind(mediaEmpty_, QStringLiteral("muted"));
    Look::setFont(mediaEmpty_, 13);
    repo->addRow(mediaEmpty_);
    auto* import = new QPushButton(QStringLiteral("IMPORT AD MEDIA"), this);
    import->setObjectName(QStringLiteral("IMPORT AD MEDIA"));
    import->setMinimumHeight(42);
    import_ = import;
    connect(import, &QPushButton::clicked, this, &CustomerDisplaySettingsTab::pickMedia);
    repo->addRow(import);
    col->addWidget(repo);

    auto* syncButton = settingsPrimaryButton(QStringLiteral("SYNC CUSTOMER DISPLAY"), this);
    connect(syncButton, &QAbstractButton::clicked, this, &CustomerDisplaySettingsTab::sync);
    col->addSpacing(20);
    col->addWidget(syncButton);
    col->addStretch(1);
}

void CustomerDisplaySettingsTab::reloadDisplays() {
    // availableDisplays runs synchronously between the two refreshes, so the reload button is
    // disabled only for the length of that call.
    if (loadingDisplays_) return;
    loadingDisplays_ = true;
    refreshDisplays();
    displays_ = availableDisplays();
    loadingDisplays_ = false;
    refreshDisplays();
}

void CustomerDisplaySettingsTab::refreshDisplays() {
    reload_->setEnabled(!loadingDisplays_);
    displayCount_->setText(AdvertMedia::displayCountText(int(displays_.size())));
    // takeAt(0) empties the layout one item at a time; each row's widget and its layout item are
    // both deleted.
    while (QLayoutItem* item = displayRows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& d : displays_) {
        // The label has no parent until addWidget reparents it into the rows widget.
        auto* row = new QLabel(QStringLiteral("▭  ") + d);
        row->setContentsMargins(0, 2, 0, 2);
        row->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        displayRows_->addWidget(row);
    }
}

void CustomerDisplaySettingsTab::refreshMedia() {
    while (QLayoutItem* item = mediaGrid_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Tiles fill a grid five to a row: media index 7 goes to row 1, column 2.
    for (int i = 0; i < media_.size(); ++i) {
        const QString path = media_[i];
        auto* tile = new QLabel(mediaHost_);
        tile->setObjectName(QStringLiteral("mediaTile"));
        tile->setFixedSize(kTile, kTile);
        tile->setAlignment(Qt::AlignCenter);
        Look::setKind(tile, QStringLiteral("tile"));
        tile->setProperty("isVideo", AdvertMedia::isVideo(path));
        // Videos are not decoded; their tile shows a text label only.
        if (AdvertMedia::isVideo(path)) {
            tile->setText(QStringLiteral("▶ VIDEO"));
            Look::setFont(tile, 0, true);
        } else {
            const QPixmap pix(path);
            // A path that no longer loads as an image shows a warning glyph instead of failing.
            if (pix.isNull()) tile->setText(QStringLiteral("⚠"));
            else
                tile->setPixmap(pix.scaled(kTile, kTile, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                                    .copy(0, 0, kTile, kTile));
        }
        tile->setToolTip(QFileInfo(path).fileName());
        auto* remove = new QToolButton(tile);
        remove->setObjectName(QStringLiteral("removeMedia"));
        remove->setText(QStringLiteral("✕"));
        remove->setFixedSize(22, 22);
        remove->move(kTile - 24, 2);
        Look::setKind(remove, QStringLiteral("danger-dot"));
        // The captured index is valid only until the next rebuild, and every change to media_
        // triggers one.
        connect(remove, &QToolButton::clicked, this, [this, i] { removeMedia(i); });
        mediaGrid_->addWidget(tile, i / 5, i % 5, Qt::AlignLeft);
    }
    mediaHost_->setVisible(!media_.isEmpty());
    mediaEmpty_->setVisible(media_.isEmpty());
    // Importing is allowed only while AdvertMedia::canImport accepts the current list.
    import_->setEnabled(AdvertMedia::canImport(media_));
}

void CustomerDisplaySettingsTab::pickMedia() {
    // The limit is checked here as well as through the button's enabled state.
    if (!AdvertMedia::canImport(media_)) return;
    const auto picked = SettingsPickers::files(this, AdvertMedia::kPickerExtensions);
    if (!picked) return;
    media_ = AdvertMedia::appendPicked(media_, *picked);
    refreshMedia();
}

void CustomerDisplaySettingsTab::removeMedia(int index) {
    // Out-of-range indexes are ignored, so a click on a tile from an older rebuild changes
    // nothing.
    if (index < 0 || index >= media_.size()) return;
    media_.removeAt(index);
    // The tile that was tapped goes with the rebuild.
    QTimer::singleShot(0, this, [this] { refreshMedia(); });
}

void CustomerDisplaySettingsTab::sync() {
    const auto interval = AdvertMedia::readInterval(interval_->text());
    // A valid entry clears any earlier error; an invalid one marks the field and nothing is saved.
    intervalField_->setErrorText(interval ? QString() : AdvertMedia::kIntervalError);
    if (!interval) return;
    SettingsUpdate u;
    u.welcomeMessage = welcome_->text();
    u.adInterval = *interval;
    u.adImages = media_;
    u.customerDisplayTheme = theme_;
    u.customerDisplayScale = scale_;
    // If the update throws, the snack reports it and the working copy is left as edited.
    try {
        InventoryProvider::instance().updateSettings(u);
    } catch (const std::exception& e) {
        showSettingsSnack(this, QStringLiteral("Error: ") + errorText(e), SnackTone::failure);
        return;
    }
    // The store state keeps the copies it made in the advert folder.
    media_ = InventoryProvider::instance().settings().adImages;
    refreshMedia();
    showSettingsSnack(this, QStringLiteral("Display settings updated"), SnackTone::success);
}
