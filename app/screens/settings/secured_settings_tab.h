#pragma once
#include <QPointer>
#include <QWidget>
#include <optional>

#include "support/json.h"

class AppTextField;
class QAbstractButton;
class QLabel;
class QStackedLayout;
class QVBoxLayout;
class TextEditingController;

// "SECURED": locked behind an admin PIN; then the system switches, the grid count, the
// catalogue wipe, the storage clean-up, the preferences reset and the administrator password.
class SecuredSettingsTab : public QWidget {
    Q_OBJECT
public:
    explicit SecuredSettingsTab(QWidget* parent = nullptr);

    bool isUnlocked() const { return unlocked_; }
    std::optional<QString> pinError() const { return pinError_; }
    TextEditingController* pinController() const { return pin_; }
    const std::optional<Json>& storageStats() const { return stats_; }
    bool isCleaning() const { return cleaning_; }

    void verifyPin();
    void gridPlus();
    void gridMinus();
    void gridReset();
    void runCleanup();
    void wipeAndResync();
    void clearPreferencesStore();
    // Sets or changes the administrator password from the password dialog's fields.
    bool changeAdminPassword(const std::optional<QString>& current, const QString& next, const QString& confirmation);

private:
    void buildGate();
    void buildContent();
    void refresh();
    void loadStorageStats();
    void openPasswordDialog();
    bool isWide() const;

    TextEditingController* pin_ = nullptr;
    bool unlocked_ = false;
    std::optional<QString> pinError_;
    std::optional<Json> stats_;
    bool cleaning_ = false;

    QStackedLayout* stack_ = nullptr;
    QWidget* gate_ = nullptr;
    QLabel* pinErrorLabel_ = nullptr;
    QWidget* content_ = nullptr;
    QLabel* gridValue_ = nullptr;
    QLabel* gridHint_ = nullptr;
    QWidget* gridReset_ = nullptr;
    QVBoxLayout* storageRows_ = nullptr;
    QAbstractButton* cleanupButton_ = nullptr;
    QAbstractButton* wipeButton_ = nullptr;
    QLabel* passwordState_ = nullptr;
    QAbstractButton* passwordButton_ = nullptr;
    bool refreshing_ = false;
};
