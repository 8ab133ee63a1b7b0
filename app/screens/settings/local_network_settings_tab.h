#pragma once
#include <QWidget>

class AppTextField;
class QLabel;
class QPushButton;
class SettingsSwitch;
class TextEditingController;

// "LOCAL NETWORK": terminal-to-terminal orders over the local network, on or off, and the
// branch's hub key (typed masked; the stored key is never put back into the field).
class LocalNetworkSettingsTab : public QWidget {
    Q_OBJECT
public:
    explicit LocalNetworkSettingsTab(QWidget* parent = nullptr);
    SettingsSwitch* p2pSwitch() const { return switch_; }
    AppTextField* hubKeyField() const { return keyField_; }

private:
    void refresh();
    void saveKey();
    void clearKey();
    SettingsSwitch* switch_ = nullptr;
    TextEditingController* key_ = nullptr;
    AppTextField* keyField_ = nullptr;
    QLabel* keyStatus_ = nullptr;
    QPushButton* clearKey_ = nullptr;
    bool refreshing_ = false;
};
