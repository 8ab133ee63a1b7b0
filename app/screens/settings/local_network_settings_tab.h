#pragma once
#include <QWidget>

class SettingsSwitch;

// "LOCAL NETWORK": terminal-to-terminal orders over the local network, on or off.
class LocalNetworkSettingsTab : public QWidget {
    Q_OBJECT
public:
    explicit LocalNetworkSettingsTab(QWidget* parent = nullptr);
    SettingsSwitch* p2pSwitch() const { return switch_; }

private:
    void refresh();
    SettingsSwitch* switch_ = nullptr;
    bool refreshing_ = false;
};
