/*
 * Shows a PIN gate and the secured settings on a QStackedLayout. The gate is on top until
 * verifyPin accepts a four-digit PIN. The content's switches come from the kSwitches table, and
 * each toggle is written to InventoryProvider at once. The content also has a grid-count stepper,
 * catalog wipe, storage cleanup, a preferences reset and the administrator password dialog.
 * refresh re-reads everything from the provider on InventoryProvider::changed and after local
 * actions, with refreshing_ set so switch callbacks do not write back what it sets.
 */
#include "screens/settings/secured_settings_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/preferences.h"
#include "providers/settings/admin_password.h"
#include "providers/settings/secured_settings_rules.h"
#include "providers/shell/text_editing_controller.h"
#include "providers/shell/theme_provider.h"
#include "providers/store/inventory_provider.h"
#include "screens/settings/settings_widgets.h"
#include "support/app_error.h"
#include "support/async.h"
#include "widgets/look.h"
#include "widgets/ui_kit.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text_field.h"
#include "widgets/literal_text.h"
#include "widgets/shell_icons.h"

namespace {

// One table row per switch. field reads the current value from StoreSettings, and update names the
// optional in SettingsUpdate to set. This lets a single loop build the switches and another
// refresh them.
struct SwitchSpec {
    const char* group;  // nullptr: same group as the row before
    const char* title;
    const char* subtitle;
    bool StoreSettings::*field;
    std::optional<bool> SettingsUpdate::*update;
};

// Each title is also the key refresh uses to find its switch by object name, so titles must stay
// distinct. The first row must name a group, because a null group reuses the previous card and
// there is none before it.
const SwitchSpec kSwitches[] = {
    {"Scale Hardware Control", "Enable Scales System", "Toggle visibility of scale hardware and auto-weighing",
     &StoreSettings::isScalesSystemEnabled, &SettingsUpdate::isScalesSystemEnabled},
    {nullptr, "Enable Pre-Ordering System", "Toggle visibility of Pre-Order terminal and fulfillment workflows",
     &StoreSettings::isPreOrderSystemEnabled, &SettingsUpdate::isPreOrderSystemEnabled},
    {"Persistence & Lifecycle Control", "Persist Customer Display on Close",
     "If disabled, swiping the app away will fully terminate the process to release hardware resources.",
     &StoreSettings::persistCustomerDisplayOnClose, &SettingsUpdate::persistCustomerDisplayOnClose},
    {"Android System Controls", "Disable Android Display Over Other Apps",
     "If enabled, stops requesting Display Over Other Apps (System Alert Window) permission on Android and "
     "suppresses floating overlays.",
     &StoreSettings::disableAndroidDisplayOverOtherApps, &SettingsUpdate::disableAndroidDisplayOverOtherApps},
    {"Windows Platform Controls", "Enable Virtual Keyboard",
     "Toggle the universal QWERTY virtual keyboard for Windows touch displays.",
     &StoreSettings::isVirtualKeyboardEnabled, &SettingsUpdate::isVirtualKeyboardEnabled},
    {"POS Layout & Cart Controls", "Use Extractable Cart Even On Wide Screen",
     "By default, auto-detects screen size and displays a side cart on wide screens. If enabled, forces the "
     "bottom extractable drawer cart on all screen sizes.",
     &StoreSettings::useExtractableCartOnWideScreen, &SettingsUpdate::useExtractableCartOnWideScreen},
};

// Object names equal the visible text, so the buttons can be found by their labels.
QPushButton* actionButton(const QString& text, const QString& kind, QWidget* parent) {
    QPushButton* b = UiKit::button(text, kind, parent);
    b->setObjectName(text);
    b->setMinimumHeight(38);
    return b;
}

}  // namespace

SecuredSettingsTab::SecuredSettingsTab(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("securedSettingsTab"));
    // Made before buildGate, because the gate's PIN field is bound to it.
    pin_ = new TextEditingController(QString(), this);
    stack_ = new QStackedLayout(this);
    buildGate();
    buildContent();
    // Both pages are built up front, and the content stays behind the gate until verifyPin
    // switches pages.
    stack_->setCurrentWidget(gate_);
    connect(&InventoryProvider::instance(), &InventoryProvider::changed, this, &SecuredSettingsTab::refresh);
    // The controller also tells cursor moves: a PIN is checked once per change of its text.
    connect(pin_, &TextEditingController::changed, this, [this, checked = QString()]() mutable {
        if (pin_->text() == checked) return;
        checked = pin_->text();
        // Typing 1, 12, 123 checks nothing; 1234 triggers verifyPin. A wrong PIN clears the field,
        // which resets checked to empty, so the same four digits can be tried again.
        if (checked.size() == 4) verifyPin();
    });
    // Storage figures are loaded before the first refresh, so the storage rows can be drawn on
    // that refresh.
    loadStorageStats();
    refresh();
}

// False when the tab has no window yet. Otherwise it compares the window's width with kWideWindow,
// which feeds the grid limits and the auto hint.
bool SecuredSettingsTab::isWide() const { return window() && window()->width() > SecuredSettings::kWideWindow; }

void SecuredSettingsTab::buildGate() {
    gate_ = new QWidget(this);
    gate_->setObjectName(QStringLiteral("securedGate"));
    auto* col = new QVBoxLayout(gate_);
    col->setAlignment(Qt::AlignCenter);
    col->setSpacing(12);
    auto* lock = new QLabel(gate_);
    lock->setAlignment(Qt::AlignCenter);
    UiKit::onThemeChange(lock, [lock] {
        lock->setPixmap(ShellIcons::pixmap(ShellIcon::adminPanelSettings, Look::roles().danger, 64, lock->devicePixelRatioF()));
    });
    auto* title = new QLabel(QStringLiteral("SECURED SETTINGS"), gate_);
    title->setAlignment(Qt::AlignCenter);
    Look::setFont(title, 22, true, 2);
    auto* line = new QLabel(QStringLiteral("Please enter Admin PIN to continue"), gate_);
    line->setAlignment(Qt::AlignCenter);
    Look::setKind(line, QStringLiteral("muted"));
    AppTextFieldParams p;
    p.controller = pin_;
    p.decoration.hintText = QStringLiteral("****");
    p.keyboardType = TextInputType::numberWithOptions();
    p.virtualKeyboardType = KeyboardType::numeric;
    p.obscureText = true;
    p.textAlign = Qt::AlignCenter;
    p.autofocus = true;
    auto* field = new AppTextField(p, gate_);
    field->setObjectName(QStringLiteral("adminPin"));
    field->setFixedWidth(240);
    // Hidden until verifyPin gets an error, and hidden again on unlock.
    pinErrorLabel_ = new QLabel(gate_);
    pinErrorLabel_->setObjectName(QStringLiteral("pinError"));
    pinErrorLabel_->setAlignment(Qt::AlignCenter);
    Look::setKind(pinErrorLabel_, QStringLiteral("danger"));
    Look::setFont(pinErrorLabel_, 0, true);
    pinErrorLabel_->hide();
    col->addWidget(lock);
    col->addWidget(title);
    col->addWidget(line);
    col->addWidget(field, 0, Qt::AlignHCenter);
    col->addWidget(pinErrorLabel_);
    stack_->addWidget(gate_);
}

void SecuredSettingsTab::buildContent() {
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("securedContent"));
    auto* outer = new QVBoxLayout(content_);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* col = nullptr;
    outer->addWidget(settingsScrollPage(content_, &col, 20));

    SettingsCard* card = nullptr;
    // A row with a group starts a new header and card. A row without one adds to the last card, so
    // Pre-Ordering shares the scales card.
    for (const auto& entry : kSwitches) {
        if (entry.group) {
            col->addWidget(_sectionHeader(this, QString::fromUtf8(entry.group)));
            card = new SettingsCard(content_);
            col->addWidget(card);
        }
        // Only the member pointer is captured, so each callback sets exactly its own optional
        // field of a fresh SettingsUpdate.
        const auto update = entry.update;
        card->addRow(_buildSwitchSetting(
            [this, update](bool on) {
                // Skips the write while refresh is setting the switch from the provider's own
                // value.
                if (refreshing_) return;
                SettingsUpdate u;
                u.*update = on;
                InventoryProvider::instance().updateSettings(u);
            },
            QString::fromUtf8(entry.subtitle), QString::fromUtf8(entry.title),
            InventoryProvider::instance().settings().*entry.field));
    }

    // The grid count stepper.
    auto* stepper = new QWidget(content_);
    auto* stepRow = new QHBoxLayout(stepper);
    stepRow->setContentsMargins(0, 0, 0, 0);
    auto* box = new QFrame(stepper);
    box->setObjectName(QStringLiteral("gridStepper"));
    Look::setKind(box, QStringLiteral("outlined-card"));
    auto* boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(4, 2, 4, 2);
    auto* minus = new QToolButton(box);
    minus->setObjectName(QStringLiteral("gridMinus"));
    minus->setText(QStringLiteral("−"));
    auto* plus = new QToolButton(box);
    plus->setObjectName(QStringLiteral("gridPlus"));
    plus->setText(QStringLiteral("+"));
    for (auto* b : {minus, plus}) {
        b->setAutoRaise(true);
        b->setFixedSize(34, 34);
        Look::setFont(b, 18, true);
    }
    auto* valueCol = new QVBoxLayout;
    valueCol->setSpacing(0);
    gridValue_ = new QLabel(box);
    gridValue_->setObjectName(QStringLiteral("gridValue"));
    gridValue_->setAlignment(Qt::AlignCenter);
    gridValue_->setMinimumWidth(48);
    Look::setFont(gridValue_, 14, true);
    gridHint_ = new QLabel(box);
    gridHint_->setObjectName(QStringLiteral("gridAutoHint"));
    gridHint_->setAlignment(Qt::AlignCenter);
    Look::setKind(gridHint_, QStringLiteral("muted"));
    Look::setFont(gridHint_, 10);
    valueCol->addWidget(gridValue_);
    valueCol->addWidget(gridHint_);
    boxRow->addWidget(minus);
    boxRow->addLayout(valueCol);
    boxRow->addWidget(plus);
    auto* reset = new QToolButton(stepper);
    reset->setObjectName(QStringLiteral("gridReset"));
    reset->setToolTip(QStringLiteral("Reset to Auto"));
    reset->setText(QStringLiteral("⟲"));
    reset->setAutoRaise(true);
    gridReset_ = reset;
    stepRow->addWidget(box);
    stepRow->addWidget(reset);
    connect(minus, &QToolButton::clicked, this, &SecuredSettingsTab::gridMinus);
    connect(plus, &QToolButton::clicked, this, &SecuredSettingsTab::gridPlus);
    connect(reset, &QToolButton::clicked, this, &SecuredSettingsTab::gridReset);
    // Added to whatever card the switch loop built last, which is the POS Layout & Cart Controls
    // card.
    card->addRow(_buildListTileSetting(QStringLiteral("Number of products displayed horizontally in the grid"),
                                       QStringLiteral("Product Grid Count"), stepper));

    col->addWidget(_sectionHeader(this, QStringLiteral("Database Maintenance")));
    auto* db = new SettingsCard(content_);
    wipeButton_ = actionButton(QStringLiteral("WIPE & RESYNC"), QStringLiteral("danger"), content_);
    connect(wipeButton_, &QAbstractButton::clicked, this, &SecuredSettingsTab::wipeAndResync);
    db->addRow(_buildListTileSetting(QStringLiteral("Emergency recovery: Wipes local data and pulls from cloud"),
                                     QStringLiteral("Wipe & Re-sync Catalog"), wipeButton_));
    col->addWidget(db);

    col->addWidget(_sectionHeader(this, QStringLiteral("Storage & Cleanup")));
    auto* storage = new SettingsCard(content_);
    auto* rows = new QWidget(content_);
    storageRows_ = new QVBoxLayout(rows);
    storageRows_->setContentsMargins(0, 4, 0, 4);
    storage->addRow(rows);
    cleanupButton_ = actionButton(QStringLiteral("DEEP CLEANUP"), QStringLiteral("primary"), content_);
    connect(cleanupButton_, &QAbstractButton::clicked, this, &SecuredSettingsTab::runCleanup);
    storage->addRow(_buildListTileSetting(
        QStringLiteral("Removes unused ads, old product images, clears logs, and prunes backups."),
        QStringLiteral("Optimization Cleanup"), cleanupButton_));
    col->addWidget(storage);

    col->addWidget(_sectionHeader(this, QStringLiteral("Preferences Management")));
    auto* prefs = new SettingsCard(content_);
    auto* clearPrefs = actionButton(QStringLiteral("CLEAR PREFS"), QStringLiteral("warning"), content_);
    connect(clearPrefs, &QAbstractButton::clicked, this, &SecuredSettingsTab::clearPreferencesStore);
    prefs->addRow(_buildListTileSetting(
        QStringLiteral("Clears corrupted or cached local configuration flags and preferences on disk"),
        QStringLiteral("Local Preferences Store"), clearPrefs));
    col->addWidget(prefs);

    col->addWidget(_sectionHeader(this, QStringLiteral("Administrator Password")));
    auto* password = new SettingsCard(content_);
    passwordButton_ = actionButton(QStringLiteral("SET PASSWORD"), QStringLiteral("primary"), content_);
    connect(passwordButton_, &QAbstractButton::clicked, this, &SecuredSettingsTab::openPasswordDialog);
    // The subtitle of a single space makes the tile build its subtitle label. The label is then
    // found by its tileSubtitle name, so refresh can write the password state into it.
    auto* passwordRow = _buildListTileSetting(QStringLiteral(" "), QStringLiteral("Administrator Password"), passwordButton_);
    passwordState_ = passwordRow->findChild<QLabel*>(QStringLiteral("tileSubtitle"));
    password->addRow(passwordRow);
    col->addWidget(password);

    auto* warning = new QLabel(
        QStringLiteral("⚠  DISABLING scales will hide all scale tabs and enable manual weight entry in the POS terminal."),
        content_);
    warning->setWordWrap(true);
    Look::setKind(warning, QStringLiteral("notice-danger"));
    Look::setFont(warning, 0, true);
    col->addSpacing(16);
    col->addWidget(warning);
    col->addStretch(1);
    stack_->addWidget(content_);
}

void SecuredSettingsTab::refresh() {
    refreshing_ = true;
    const StoreSettings& s = InventoryProvider::instance().settings();
    for (const auto& entry : kSwitches) {
        if (auto* sw = content_->findChild<SettingsSwitch*>(QString::fromUtf8(entry.title))) sw->setChecked(s.*entry.field);
    }
    // posGridCount 0 means auto: the hint shows and the reset button hides. Any other count
    // reverses both.
    gridValue_->setText(SecuredSettings::gridValueText(s.posGridCount));
    gridHint_->setText(SecuredSettings::gridAutoHint(isWide()));
    gridHint_->setVisible(s.posGridCount == 0);
    gridReset_->setVisible(s.posGridCount != 0);
    // The wipe button is disabled and reads WORKING... while the provider reports loading, so a
    // second wipe cannot start mid-run.
    wipeButton_->setEnabled(!InventoryProvider::instance().isLoading());
    wipeButton_->setText(InventoryProvider::instance().isLoading() ? QStringLiteral("WORKING...")
                                                                   : literalText(QStringLiteral("WIPE & RESYNC")));
    cleanupButton_->setEnabled(!cleaning_);
    cleanupButton_->setText(cleaning_ ? QStringLiteral("CLEANING...") : QStringLiteral("DEEP CLEANUP"));

    // The storage rows are rebuilt from scratch on each refresh. takeAt(0) drains the layout until
    // it returns null, and each row widget is deleted along with its layout item.
    while (QLayoutItem* item = storageRows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // With no stats loaded, nothing is drawn, not even the divider.
    if (stats_) {
        const std::pair<const char*, const char*> rows[] = {{"Media Ads (Videos/Images)", "ads"},
                                                            {"Product Images", "products"},
                                                            {"Database (Core Data)", "db"},
                                                            {"Backups & Logs", "backups"}};
        for (const auto& [label, key] : rows) {
            auto* row = new QWidget;
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 2, 0, 2);
            h->addWidget(new QLabel(QString::fromUtf8(label), row), 1);
            // Each figure is looked up in stats_ by its short key and formatted as megabytes.
            auto* value = new QLabel(SecuredSettings::megabytesText(SecuredSettings::storageFigure(*stats_, key)), row);
            value->setObjectName(QStringLiteral("storage_") + QString::fromLatin1(key));
            Look::setFont(value, 0, true);
            h->addWidget(value);
            storageRows_->addWidget(row);
        }
        storageRows_->addWidget(UiKit::divider());
    }
    // The row text and the button label follow AdminPassword::isSet.
    const bool hasPassword = AdminPassword::isSet();
    passwordState_->setText(hasPassword ? QStringLiteral("Set. Guards the database purge and restore.")
                                        : AdminPassword::kNotSetText);
    passwordButton_->setText(hasPassword ? QStringLiteral("CHANGE PASSWORD") : QStringLiteral("SET PASSWORD"));
    refreshing_ = false;
}

void SecuredSettingsTab::verifyPin() {
    const auto result = SecuredSettings::verifyAdminPin(pin_->text());
    // On success the error is cleared and the content page is shown, then refreshed, because
    // switch and grid values may have changed while the gate was up.
    if (result.unlocked) {
        unlocked_ = true;
        pinError_.reset();
        pinErrorLabel_->hide();
        stack_->setCurrentWidget(content_);
        refresh();
        return;
    }
    // A result with neither an unlock nor an error leaves the gate and the typed PIN as they are.
    if (!result.error) return;
    pinError_ = result.error;
    pinErrorLabel_->setText(*pinError_);
    pinErrorLabel_->show();
    // Clearing the field also resets the change handler's last-checked text, so a new PIN is
    // checked again.
    pin_->clear();
}

void SecuredSettingsTab::gridPlus() {
    auto& store = InventoryProvider::instance();
    // The next count comes from SecuredSettings given the current count and the window width. When
    // it equals the current count, the limit is reached and nothing is written.
    const int next = SecuredSettings::gridPlus(store.settings().posGridCount, isWide());
    if (next == store.settings().posGridCount) return;
    SettingsUpdate u;
    u.posGridCount = next;
    store.updateSettings(u);
}

// The mirror of gridPlus for the minus button: the same limit check, and no update when the count
// would not change.
void SecuredSettingsTab::gridMinus() {
    auto& store = InventoryProvider::instance();
    const int next = SecuredSettings::gridMinus(store.settings().posGridCount, isWide());
    if (next == store.settings().posGridCount) return;
    SettingsUpdate u;
    u.posGridCount = next;
    store.updateSettings(u);
}

void SecuredSettingsTab::gridReset() {
    SettingsUpdate u;
    // Zero stores auto, which refresh shows as the hint with no reset button.
    u.posGridCount = 0;
    InventoryProvider::instance().updateSettings(u);
}

void SecuredSettingsTab::loadStorageStats() {
    try {
        // On failure stats_ keeps its previous value, or stays empty, and only a warning is
        // logged.
        stats_ = InventoryProvider::instance().getStorageUsage();
    } catch (const std::exception& e) {
        qWarning().noquote() << "Storage figures unavailable:" << errorText(e);
    }
}

void SecuredSettingsTab::runCleanup() {
    // cleaning_ blocks a second run and makes refresh show CLEANING... with the button disabled.
    if (cleaning_) return;
    cleaning_ = true;
    refresh();
    QPointer<SecuredSettingsTab> self(this);
    // Let the busy state paint before the file work starts.
    QTimer::singleShot(0, this, [self] {
        // singleShot with this as context already drops the call if the tab is gone. The second
        // check below covers the tab being destroyed during the cleanup itself.
        if (!self) return;
        InventoryProvider::instance().performStorageCleanup();
        if (!self) return;
        // Stats are reloaded before cleaning_ is cleared, so the refresh that follows draws the
        // new figures and re-enables the button.
        self->loadStorageStats();
        self->cleaning_ = false;
        self->refresh();
        showSettingsSnack(self, QStringLiteral("Storage cleanup completed successfully"), SnackTone::neutral);
    });
}

void SecuredSettingsTab::wipeAndResync() {
    auto run = [](QPointer<SecuredSettingsTab> self) -> QCoro::Task<> {
        // The wipe starts only after the confirmation dialog returns yes, and only if the tab
        // still exists.
        const bool yes = co_await askSettingsQuestion(
            self, QStringLiteral("Wipe Local Catalog?"),
            QStringLiteral("This will delete all products and categories from THIS device and download a fresh copy "
                           "from the cloud. \n\nTransactions and sales history will NOT be affected."),
            QStringLiteral("CANCEL"), QStringLiteral("WIPE & RESYNC"));
        if (!self || !yes) co_return;
        std::optional<QString> warning;
        try {
            // wipeAndResyncCatalog may finish with a warning text instead of throwing. The warning
            // is then shown in place of the success message.
            warning = co_await InventoryProvider::instance().wipeAndResyncCatalog();
        } catch (const std::exception& e) {
            // Every snack after an await checks self, since the tab may have been destroyed while
            // the work ran.
            if (self) showSettingsSnack(self, QStringLiteral("Error: ") + errorText(e), SnackTone::failure);
            co_return;
        }
        if (self && warning) showSettingsSnack(self, *warning, SnackTone::warning);
        else if (self) showSettingsSnack(self, QStringLiteral("Catalog wiped and resynced successfully"), SnackTone::success);
    };
    startDetached(run(QPointer<SecuredSettingsTab>(this)));
}

void SecuredSettingsTab::clearPreferencesStore() {
    auto run = [](QPointer<SecuredSettingsTab> self) -> QCoro::Task<> {
        const bool yes = co_await askSettingsQuestion(
            self, QStringLiteral("Clear Local Preferences Store?"),
            QStringLiteral("Every locally saved preference (cached settings, corrupt flags and preferences) will be "
                           "cleared and the application will reset its preferences to their defaults. Continue?"),
            QStringLiteral("CANCEL"), QStringLiteral("CLEAR PREFS"));
        if (!self || !yes) co_return;
        try {
            // Runs only after confirmation. A thrown error is reported with its text, and nothing
            // else on the tab changes.
            Preferences::instance().clear();
        } catch (const std::exception& e) {
            if (self)
                showSettingsSnack(self, QStringLiteral("Failed to clear the preferences store: ") + errorText(e),
                                  SnackTone::failure);
            co_return;
        }
        if (self) showSettingsSnack(self, QStringLiteral("Local preferences store cleared"), SnackTone::success);
    };
    startDetached(run(QPointer<SecuredSettingsTab>(this)));
}

bool SecuredSettingsTab::changeAdminPassword(const std::optional<QString>& current, const QString& next,
                                             const QString& confirmation) {
    try {
        // AdminPassword::change is handed the current password, or nullopt when none is set, along
        // with the new one and its repeat. Any problem arrives as an exception whose text is
        // shown.
        AdminPassword::change(current, next, confirmation);
    } catch (const std::exception& e) {
        showSettingsSnack(this, errorText(e), SnackTone::failure);
        // Returning false keeps the dialog open with its fields filled, so the entry can be
        // corrected.
        return false;
    }
    refresh();
    showSettingsSnack(this, QStringLiteral("Administrator password saved"), SnackTone::success);
    return true;
}

void SecuredSettingsTab::openPasswordDialog() {
    // Read once when the dialog opens: with a password set, a CURRENT PASSWORD field is added and
    // the title says CHANGE.
    const bool hasPassword = AdminPassword::isSet();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("adminPasswordDialog"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(24, 22, 24, 16);
    col->setSpacing(10);
    auto* title = new QLabel(hasPassword ? QStringLiteral("CHANGE ADMINISTRATOR PASSWORD")
                                         : QStringLiteral("SET ADMINISTRATOR PASSWORD"),
                             content);
    Look::setFont(title, 16, true);
    col->addWidget(title);
    auto field = [&](const QString& label, const QString& name) {
        AppTextFieldParams p;
        p.decoration.labelText = label;
        p.obscureText = true;
        auto* f = new AppTextField(p, content);
        f->setObjectName(name);
        col->addWidget(f);
        return f;
    };
    AppTextField* current = hasPassword ? field(QStringLiteral("CURRENT PASSWORD"), QStringLiteral("currentPassword")) : nullptr;
    AppTextField* next = field(QStringLiteral("NEW PASSWORD"), QStringLiteral("newPassword"));
    AppTextField* again = field(QStringLiteral("REPEAT NEW PASSWORD"), QStringLiteral("repeatPassword"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("CANCEL"), content);
    cancel->setObjectName(QStringLiteral("CANCEL"));
    cancel->setFlat(true);
    auto* save = actionButton(QStringLiteral("SAVE"), QStringLiteral("primary"), content);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    col->addLayout(buttons);
    // CANCEL closes the dialog with no result, leaving the password untouched.
    connect(cancel, &QPushButton::clicked, cancel, [cancel] { AppDialog::of(cancel)->done(); });
    QPointer<SecuredSettingsTab> self(this);
    // The connection's context is the SAVE button, so it ends with the dialog. self guards the
    // tab, and the dialog closes with true only after a successful change.
    connect(save, &QPushButton::clicked, save, [self, save, current, next, again] {
        if (!self) return;
        const std::optional<QString> old = current ? std::optional<QString>(current->text()) : std::nullopt;
        if (self->changeAdminPassword(old, next->text(), again->text())) AppDialog::of(save)->done(true);
    });
    // fixedDialog(440) gives the dialog its fixed width. The content widget is built without a
    // parent and handed to AppDialog::show.
    AppDialog::show(this, content, fixedDialog(440));
}
