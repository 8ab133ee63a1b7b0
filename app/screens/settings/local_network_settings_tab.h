#pragma once
#include <QWidget>

class AppTextField;
class QLabel;
class QPushButton;
class SettingsSwitch;
class TextEditingController;

// "LOCAL NETWORK": terminal-to-terminal orders over the local network, on or off, and the
// branch's hub key: the main terminal shows its key as a code to type (and can make a new one
// or take one typed); the other terminals take the key typed, and never show a stored key.
class LocalNetworkSettingsTab : public QWidget {
    Q_OBJECT
public:
    explicit LocalNetworkSettingsTab(QWidget* parent = nullptr);
    SettingsSwitch* p2pSwitch() const { return switch_; }
    AppTextField* hubKeyField() const { return keyField_; }
    // The code shown on the main terminal; empty elsewhere or before the key is made.
    QString shownKey() const;

    // The buttons' actions (a main terminal asks before it replaces its key).
    void saveKey();
    void newKey();

private:
    void refresh();
    bool isMain() const;
    SettingsSwitch* switch_ = nullptr;
    TextEditingController* key_ = nullptr;
    AppTextField* keyField_ = nullptr;
    QLabel* keyCode_ = nullptr;
    QLabel* keyStatus_ = nullptr;
    QLabel* keyCaption_ = nullptr;
    QPushButton* saveKey_ = nullptr;
    QPushButton* newKey_ = nullptr;
    bool refreshing_ = false;
};
