#pragma once
#include <QWidget>

#include "providers/cloud/onboarding_flow.h"

class AppTextField;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;

// Links a new terminal to its cloud branch and downloads the branch's data before first use:
// a choice page, then the company and branch steps with the download view. Opened from the
// landing screen; ends on the landing (first launch pending) or the PIN login.
class OnboardingScreen : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingScreen(QWidget* parent = nullptr);

    OnboardingFlow& flow() { return *flow_; }
    int pageIndex() const;
    QWidget* onlineCard() const { return onlineCard_; }
    QToolButton* gearButton() const { return gear_; }
    QToolButton* backButton() const { return back_; }
    QLabel* heading() const { return heading_; }
    AppTextField* companyIdField() const { return companyId_; }
    AppTextField* companyPasswordField() const { return companyPassword_; }
    QComboBox* branchChoice() const { return branchChoice_; }
    AppTextField* linkKeyField() const { return linkKey_; }
    QPushButton* stepButton() const { return step_; }
    QWidget* downloadView() const { return download_; }

    void showOnlineFlow();
    void _showSettings();
    void _showConnectionDialog();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildChoicePage();
    QWidget* buildOnlinePage();
    void refresh();

    OnboardingFlow* flow_;
    QStackedWidget* pages_ = nullptr;
    QWidget* onlineCard_ = nullptr;
    QToolButton* gear_ = nullptr;
    QWidget* form_ = nullptr;
    QToolButton* back_ = nullptr;
    QLabel* heading_ = nullptr;
    AppTextField* companyId_ = nullptr;
    AppTextField* companyPassword_ = nullptr;
    QComboBox* branchChoice_ = nullptr;
    AppTextField* linkKey_ = nullptr;
    QPushButton* step_ = nullptr;
    QWidget* download_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
    bool leaving_ = false;
};
