#include "screens/settings/local_network_settings_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "providers/store/inventory_provider.h"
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
    col->addStretch(1);
    connect(&InventoryProvider::instance(), &InventoryProvider::changed, this, &LocalNetworkSettingsTab::refresh);
}

void LocalNetworkSettingsTab::refresh() {
    refreshing_ = true;
    switch_->setChecked(InventoryProvider::instance().settings().isP2PEnabled);
    refreshing_ = false;
}
