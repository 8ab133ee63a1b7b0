#include "screens/settings/local_network_settings_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "providers/settings/ordering_settings_rules.h"
#include "providers/shell/text_editing_controller.h"
#include "providers/store/hub_key.h"
#include "providers/store/inventory_provider.h"
#include "support/app_error.h"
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
    auto* row = _buildSwitchSetting(
        [this](bool on) {
            if (!refreshing_) InventoryProvider::instance().setP2PEnabled(on);
        },
        QStringLiteral("Allows Ordering Terminals to send data directly to the Main Terminal via local WiFi (No Cloud)"),
        QStringLiteral("Enable Terminal-to-Terminal Orders"), InventoryProvider::instance().settings().isP2PEnabled);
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
    auto* keyTitle = new QLabel(QStringLiteral("Hub Key"), keyBox);
    Look::setKind(keyTitle, QStringLiteral("title"));
    Look::setFont(keyTitle, 16, true);
    keyCol->addWidget(keyTitle);
    auto* keyHint = new QLabel(QStringLiteral("Enter the same key on the Main Terminal and on every Ordering Terminal and "
                                              "Kiosk of this branch. Terminals with another key are refused."),
                               keyBox);
    keyHint->setWordWrap(true);
    Look::setKind(keyHint, QStringLiteral("muted"));
    keyCol->addWidget(keyHint);
    auto* keyRow = new QHBoxLayout;
    key_ = new TextEditingController(QString(), this);
    AppTextFieldParams p;
    p.controller = key_;
    p.obscureText = true;
    p.decoration.labelText = QStringLiteral("New hub key");
    keyField_ = new AppTextField(p, keyBox);
    keyField_->setObjectName(QStringLiteral("hubKey"));
    keyRow->addWidget(keyField_, 1);
    keyRow->addSpacing(12);
    QPushButton* save = UiKit::button(QStringLiteral("SAVE KEY"), QStringLiteral("primary"), keyBox);
    save->setObjectName(QStringLiteral("saveHubKey"));
    save->setFixedHeight(48);
    connect(save, &QPushButton::clicked, this, &LocalNetworkSettingsTab::saveKey);
    keyRow->addWidget(save, 0, Qt::AlignBottom);
    clearKey_ = UiKit::button(QStringLiteral("REMOVE KEY"), QStringLiteral("neutral"), keyBox);
    clearKey_->setObjectName(QStringLiteral("removeHubKey"));
    clearKey_->setFixedHeight(48);
    connect(clearKey_, &QPushButton::clicked, this, &LocalNetworkSettingsTab::clearKey);
    keyRow->addWidget(clearKey_, 0, Qt::AlignBottom);
    keyCol->addLayout(keyRow);
    keyStatus_ = new QLabel(keyBox);
    keyStatus_->setObjectName(QStringLiteral("hubKeyStatus"));
    keyStatus_->setWordWrap(true);
    Look::setKind(keyStatus_, QStringLiteral("muted"));
    keyCol->addWidget(keyStatus_);
    keyCard->addRow(keyBox);
    col->addWidget(keyCard);
    col->addStretch(1);
    connect(&InventoryProvider::instance(), &InventoryProvider::changed, this, &LocalNetworkSettingsTab::refresh);
    refresh();
}

void LocalNetworkSettingsTab::saveKey() {
    const QString typed = key_->text();
    if (typed.isEmpty()) {
        AppAlert::showToast(this, QStringLiteral("Type the hub key first."), ToastOptions{std::nullopt, true, false});
        return;
    }
    try {
        HubKey::save(InventoryProvider::instance(), typed);
    } catch (const std::exception& e) {
        AppAlert::showToast(this, errorText(e), ToastOptions{std::nullopt, true, false});
        return;
    }
    key_->setText(QString());
    AppAlert::showToast(this, QStringLiteral("Hub key saved."));
}

void LocalNetworkSettingsTab::clearKey() {
    try {
        HubKey::save(InventoryProvider::instance(), QString());
    } catch (const std::exception& e) {
        AppAlert::showToast(this, errorText(e), ToastOptions{std::nullopt, true, false});
        return;
    }
    key_->setText(QString());
    AppAlert::showToast(this, QStringLiteral("Hub key removed."));
}

void LocalNetworkSettingsTab::refresh() {
    refreshing_ = true;
    switch_->setChecked(InventoryProvider::instance().settings().isP2PEnabled);
    const bool keySet = HubKey::isSet();
    keyStatus_->setText(OrderingSettings::hubKeyStatus(keySet));
    clearKey_->setEnabled(keySet);
    refreshing_ = false;
}
