#include "screens/settings/local_network_settings_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "providers/store/inventory_provider.h"
#include "screens/settings/settings_widgets.h"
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
    icon->setPixmap(ShellIcons::pixmap(ShellIcon::hubOutlined, QColor(0x54, 0x6e, 0x7a), 24, devicePixelRatioF()));
    headingRow->addWidget(icon);
    auto* heading = new QLabel(QStringLiteral("Terminal Networking"), this);
    heading->setStyleSheet(QStringLiteral("color: #546e7a; font-size: 18px; font-weight: bold;"));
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
    switch_->setOnColor(QColor(0x2e, 0x7d, 0x32));
    card->addRow(row);
    col->addWidget(card);
    col->addSpacing(12);
    auto* note = new QLabel(QStringLiteral("For P2P ordering to work, all devices must be on the same WiFi network and "
                                           "allowed to communicate with each other."),
                            this);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("background: rgba(255,193,7,30); border: 1px solid rgba(255,160,0,120);"
                                       " border-radius: 10px; padding: 14px; color: #6d4c00;"));
    col->addWidget(note);
    col->addStretch(1);
    connect(&InventoryProvider::instance(), &InventoryProvider::changed, this, &LocalNetworkSettingsTab::refresh);
}

void LocalNetworkSettingsTab::refresh() {
    refreshing_ = true;
    switch_->setChecked(InventoryProvider::instance().settings().isP2PEnabled);
    refreshing_ = false;
}
