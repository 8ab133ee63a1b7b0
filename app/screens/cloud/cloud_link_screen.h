/*
 * Declares the cloud connectivity screen. Besides its two dialog entry points, it exposes the
 * owned state and its inner widgets through plain accessors; every widget pointer is set by
 * build() during construction.
 */
#pragma once
#include <QHash>
#include <QWidget>

#include "providers/cloud/cloud_link_state.h"

class AppTextField;
class QComboBox;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class Spinner;

// "Cloud Connectivity": the link status, the two-step link of an unlinked terminal, the
// governance mode, the downloads with their progress, the per-module uploads with SYNC ALL,
// and the guarded "Connection Settings" and "Unlink Terminal?" dialogs.
class CloudLinkScreen : public QWidget {
    Q_OBJECT
public:
    explicit CloudLinkScreen(QWidget* parent = nullptr);

    // Reference to the state this screen created; it lives as long as the screen.
    CloudLinkState& state() { return *state_; }
    QToolButton* reloadButton() const { return reload_; }
    QToolButton* settingsButton() const { return settings_; }
    QLabel* statusHeading() const { return statusHeading_; }
    QPushButton* unlinkButton() const { return unlink_; }
    QLabel* deviceValue() const { return values_.value(QStringLiteral("Device ID")); }
    // Looks up values_ by row label: "Company ID", "Branch Name", "Branch ID", "Device ID" or "API
    // Endpoint". Any other label, including "Governance Mode", yields null.
    QLabel* rowValue(const QString& label) const { return values_.value(label); }
    AppTextField* companyIdField() const { return companyId_; }
    AppTextField* companyPasswordField() const { return companyPassword_; }
    QPushButton* loginButton() const { return login_; }
    QComboBox* branchChoice() const { return branchChoice_; }
    AppTextField* branchPasswordField() const { return branchPassword_; }
    QPushButton* linkButton() const { return link_; }
    QFrame* companyCard() const { return companyCard_; }
    QFrame* branchCard() const { return branchCard_; }
    QPushButton* fetchButton() const { return fetch_; }
    QPushButton* mediaButton() const { return media_; }
    QWidget* progressPanel() const { return progressPanel_; }
    QPushButton* syncAllButton() const { return syncAll_; }
    // Keyed by the ids from CloudLinkState::syncModules(); an unknown id yields null.
    QLabel* moduleSubtitle(const QString& module) const { return subtitles_.value(module); }
    QToolButton* moduleUpload(const QString& module) const { return uploads_.value(module); }

    void showSettings();
    void showUnlinkDialog();

private:
    void build();
    QWidget* buildStatusCard();
    QWidget* buildCompanyLogin();
    QWidget* buildBranchLinking();
    QWidget* buildDownloads();
    QWidget* buildModules();
    void refresh();
    void refreshProgress();

    // Created in the constructor as a Qt child of this screen and never reassigned.
    CloudLinkState* state_;
    QToolButton* reload_ = nullptr;
    QToolButton* settings_ = nullptr;
    QFrame* statusCard_ = nullptr;
    QLabel* statusHeading_ = nullptr;
    QLabel* statusLine_ = nullptr;
    QPushButton* unlink_ = nullptr;
    QHash<QString, QLabel*> values_;
    // Row containers by label, so refresh() can hide a whole row; unlike values_, it also holds
    // "Governance Mode".
    QHash<QString, QWidget*> valueRows_;
    QLabel* modeChip_ = nullptr;
    QToolButton* modeCheck_ = nullptr;
    QFrame* companyCard_ = nullptr;
    AppTextField* companyId_ = nullptr;
    AppTextField* companyPassword_ = nullptr;
    QPushButton* login_ = nullptr;
    QFrame* branchCard_ = nullptr;
    QComboBox* branchChoice_ = nullptr;
    AppTextField* branchPassword_ = nullptr;
    QPushButton* link_ = nullptr;
    QPushButton* fetch_ = nullptr;
    QPushButton* media_ = nullptr;
    QWidget* progressPanel_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QLabel* progressStatus_ = nullptr;
    QLabel* progressPercent_ = nullptr;
    QPushButton* syncAll_ = nullptr;
    QHash<QString, QLabel*> subtitles_;
    QHash<QString, QToolButton*> uploads_;
    // Shown in place of the module's upload button while that module is syncing.
    QHash<QString, Spinner*> spinners_;
    QHash<QString, QLabel*> moduleIcons_;
};
