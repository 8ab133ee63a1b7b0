/*
 * Builds the local network tab: one switch for terminal-to-terminal orders and a card for the
 * branch's hub key. Every shown value comes from InventoryProvider's settings and from HubKey
 * through refresh. Refresh runs once at construction and again on each InventoryProvider::changed.
 * Saving a typed key and making a new one both run as detached coroutines that hold a QPointer to
 * the tab, and both first pass through mayReplaceKey. Neither action edits a label itself, so the
 * shown key changes only when refresh runs.
 */
#include "screens/settings/local_network_settings_tab.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "providers/settings/ordering_settings_rules.h"
#include "providers/shell/text_editing_controller.h"
#include "providers/store/hub_key.h"
#include "providers/store/inventory_provider.h"
#include "support/app_error.h"
#include "support/async.h"
#include "widgets/app_alert.h"
#include "widgets/app_text_field.h"
#include "screens/settings/settings_widgets.h"
#include "widgets/look.h"
#include "widgets/ui_kit.h"
#include "widgets/shell_icons.h"

LocalNetworkSettingsTab::LocalNetworkSettingsTab(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("localNetworkSettingsTab"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* col = nullptr;
    outer->addWidget(settingsScrollPage(this, &col, 24));
    col->addSpacing(16);
    auto* headingRow = new QHBoxLayout;
    auto* icon = new QLabel(this);
    UiKit::onThemeChange(icon, [icon] {
        icon->setPixmap(ShellIcons::pixmap(ShellIcon::hubOutlined, Look::roles().muted, 24, icon->devicePixelRatioF()));
    });
    headingRow->addWidget(icon);
    auto* heading = new QLabel(QStringLiteral("Terminal Networking"), this);
    Look::setKind(heading, QStringLiteral("muted"));
    Look::setFont(heading, 18, true);
    headingRow->addWidget(heading, 1);
    col->addLayout(headingRow);
    col->addSpacing(8);
    auto* card = new SettingsCard(this);
    // refreshing_ is true only inside refresh. If refresh's setChecked reaches this callback, the
    // value just read from the provider is not written back to it.
    auto* row = _buildSwitchSetting(
        [this](bool on) {
            if (!refreshing_) InventoryProvider::instance().setP2PEnabled(on);
        },
        QStringLiteral("Allows Ordering Terminals to send data directly to the Main Terminal via local WiFi (No Cloud)"),
        QStringLiteral("Enable Terminal-to-Terminal Orders"), InventoryProvider::instance().settings().isP2PEnabled);
    // The switch is taken out of the built row because refresh and p2pSwitch both need it. The row
    // must contain a SettingsSwitch, or the next line dereferences null.
    switch_ = row->findChild<SettingsSwitch*>();
    switch_->setOnRole(&ColourRoles::success);
    card->addRow(row);
    col->addWidget(card);
    col->addSpacing(12);
    auto* note = new QLabel(QStringLiteral("For P2P ordering to work, all devices must be on the same WiFi network and "
                                           "allowed to communicate with each other."),
                            this);
    note->setWordWrap(true);
    Look::setKind(note, QStringLiteral("notice-warning"));
    col->addWidget(note);
    col->addSpacing(16);

    auto* keyCard = new SettingsCard(this);
    auto* keyBox = new QWidget(keyCard);
    auto* keyCol = new QVBoxLayout(keyBox);
    keyCol->setContentsMargins(16, 12, 16, 12);
    keyCol->setSpacing(8);
    auto* keyTitle = new QLabel(QStringLiteral("Hub Key"), keyBox);
    Look::setKind(keyTitle, QStringLiteral("title"));
    Look::setFont(keyTitle, 16, true);
    keyCol->addWidget(keyTitle);
    // keyCode_ carries the stored key in grouped form on a main terminal only. It is
    // mouse-selectable so the code can be selected and copied.
    keyCode_ = new QLabel(keyBox);
    keyCode_->setObjectName(QStringLiteral("hubKeyCode"));
    keyCode_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    keyCode_->setFont(mono);
    Look::setKind(keyCode_, QStringLiteral("title"));
    Look::setFont(keyCode_, 26, true, 1.5);
    // The shown key and the button that replaces it, side by side.
    auto* codeRow = new QHBoxLayout;
    codeRow->addWidget(keyCode_, 1);
    newKey_ = UiKit::button(QStringLiteral("NEW KEY"), QStringLiteral("neutral"), keyBox);
    newKey_->setObjectName(QStringLiteral("newHubKey"));
    newKey_->setFixedHeight(48);
    connect(newKey_, &QPushButton::clicked, this, &LocalNetworkSettingsTab::newKey);
    codeRow->addWidget(newKey_);
    keyCol->addLayout(codeRow);
    keyStatus_ = new QLabel(keyBox);
    keyStatus_->setObjectName(QStringLiteral("hubKeyStatus"));
    keyStatus_->setWordWrap(true);
    Look::setKind(keyStatus_, QStringLiteral("muted"));
    keyCol->addWidget(keyStatus_);
    keyCaption_ = new QLabel(keyBox);
    Look::setKind(keyCaption_, QStringLiteral("body"));
    Look::setFont(keyCaption_, 13, true);
    keyCol->addSpacing(4);
    keyCol->addWidget(keyCaption_);
    auto* keyRow = new QHBoxLayout;
    // key_ holds what the operator types. saveKey reads it, and it is emptied only after a
    // successful save.
    key_ = new TextEditingController(QString(), this);
    AppTextFieldParams p;
    p.controller = key_;
    p.decoration.hintText = QStringLiteral("XXXX-XXXX-XXXX-XXXX-XXXX-XXXX-XXXX");
    keyField_ = new AppTextField(p, keyBox);
    keyField_->setObjectName(QStringLiteral("hubKey"));
    keyRow->addWidget(keyField_, 1);
    keyRow->addSpacing(12);
    saveKey_ = UiKit::button(QStringLiteral("SAVE KEY"), QStringLiteral("primary"), keyBox);
    saveKey_->setObjectName(QStringLiteral("saveHubKey"));
    saveKey_->setFixedHeight(48);
    connect(saveKey_, &QPushButton::clicked, this, &LocalNetworkSettingsTab::saveKey);
    keyRow->addWidget(saveKey_);
    keyCol->addLayout(keyRow);
    keyCard->addRow(keyBox);
    col->addWidget(keyCard);
    col->addStretch(1);
    // Connected before the first refresh, so every later settings change redraws the switch, the
    // key code and the captions.
    connect(&InventoryProvider::instance(), &InventoryProvider::changed, this, &LocalNetworkSettingsTab::refresh);
    refresh();
}

bool LocalNetworkSettingsTab::isMain() const {
    return InventoryProvider::instance().settings().terminalRole == TerminalRole::main;
}

// refresh hides keyCode_ on non-main terminals and whenever no key is stored, so in both cases
// this returns an empty string rather than the label's text.
QString LocalNetworkSettingsTab::shownKey() const { return keyCode_->isHidden() ? QString() : keyCode_->text(); }

namespace {
// Replacing the main terminal's key stops every other terminal until it has the new one.
QCoro::Task<bool> mayReplaceKey(QWidget* context) {
    // Only a main terminal that already has a key is asked. Otherwise this returns true and the
    // replacement goes ahead with no dialog.
    if (!HubKey::isSet() || InventoryProvider::instance().settings().terminalRole != TerminalRole::main) co_return true;
    co_return co_await askSettingsQuestion(
        context, QStringLiteral("Replace the hub key?"),
        QStringLiteral("Every Ordering Terminal and Kiosk stops sending orders until the new key is typed on it."),
        QStringLiteral("CANCEL"), QStringLiteral("REPLACE KEY"));
}
}  // namespace

void LocalNetworkSettingsTab::saveKey() {
    const QString typed = key_->text();
    // Both checks run synchronously and end with an error toast before any coroutine starts, so an
    // empty or rejected key never reaches HubKey::save.
    if (typed.isEmpty()) {
        AppAlert::showToast(this, QStringLiteral("Type the hub key first."), ToastOptions{std::nullopt, true, false});
        return;
    }
    if (const auto why = HubKey::problem(typed)) {
        AppAlert::showToast(this, *why, ToastOptions{std::nullopt, true, false});
        return;
    }
    // self and typed are parameters, not captures. A coroutine lambda's captures die with the
    // temporary lambda object, while parameters are copied into the coroutine frame and survive
    // the await.
    auto run = [](QPointer<LocalNetworkSettingsTab> self, QString typed) -> QCoro::Task<> {
        const bool yes = co_await mayReplaceKey(self);
        // The question dialog can outlive the tab. A null QPointer or a refusal ends the task
        // without saving.
        if (!self || !yes) co_return;
        try {
            // If saving throws, the error text is shown and the typed key stays in the field so it
            // can be corrected.
            HubKey::save(InventoryProvider::instance(), typed);
        } catch (const std::exception& e) {
            AppAlert::showToast(self, errorText(e), ToastOptions{std::nullopt, true, false});
            co_return;
        }
        self->key_->setText(QString());
        AppAlert::showToast(self, QStringLiteral("Hub key saved."));
    };
    // startDetached runs the task without waiting, so saveKey returns before the question is
    // answered.
    startDetached(run(QPointer<LocalNetworkSettingsTab>(this), typed));
}

void LocalNetworkSettingsTab::newKey() {
    auto run = [](QPointer<LocalNetworkSettingsTab> self) -> QCoro::Task<> {
        const bool yes = co_await mayReplaceKey(self);
        if (!self || !yes) co_return;
        try {
            // Same path as saveKey: ask if needed, stop if the tab is gone, then show a toast
            // either way. Here the key is made by HubKey::renew instead of taken from the field.
            HubKey::renew(InventoryProvider::instance());
        } catch (const std::exception& e) {
            AppAlert::showToast(self, errorText(e), ToastOptions{std::nullopt, true, false});
            co_return;
        }
        AppAlert::showToast(self, QStringLiteral("New hub key made."));
    };
    startDetached(run(QPointer<LocalNetworkSettingsTab>(this)));
}

void LocalNetworkSettingsTab::refresh() {
    refreshing_ = true;
    const auto& settings = InventoryProvider::instance().settings();
    switch_->setChecked(settings.isP2PEnabled);
    const bool main = isMain();
    const QString key = HubKey::stored();
    // A main terminal with a stored key shows the code and NEW KEY. A main terminal with no key
    // hides both and offers USE THIS KEY for a typed one. Any other role hides both and shows SAVE
    // KEY.
    keyCode_->setVisible(main && !key.isEmpty());
    // The text is cleared on other roles too, so the stored key is never left sitting in a hidden
    // label.
    keyCode_->setText(main ? HubKey::grouped(key) : QString());
    // hubKeyStatus picks the status sentence from the role and from whether any key is stored.
    keyStatus_->setText(OrderingSettings::hubKeyStatus(settings.terminalRole, !key.isEmpty()));
    keyCaption_->setText(main ? QStringLiteral("Or type a key of your own") : QStringLiteral("Hub key shown on the Main Terminal"));
    saveKey_->setText(main ? QStringLiteral("USE THIS KEY") : QStringLiteral("SAVE KEY"));
    newKey_->setVisible(main && !key.isEmpty());
    refreshing_ = false;
}
