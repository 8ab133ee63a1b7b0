#pragma once
#include <QWidget>

class AppTextField;
class QAbstractButton;
class QButtonGroup;
class QLabel;
class QVBoxLayout;
class TextEditingController;

// The manual hub address of an ordering or kiosk terminal, with its TEST.
class ManualIpEntry : public QWidget {
    Q_OBJECT
public:
    explicit ManualIpEntry(QWidget* parent = nullptr);
    TextEditingController* controller() const { return ip_; }
    bool isTesting() const { return testing_; }
    QString errorText() const;
    // Checks the address, then asks the hub; an address that is not one is not sent anywhere.
    void testConnection();

private:
    void refresh();
    TextEditingController* ip_ = nullptr;
    AppTextField* field_ = nullptr;
    QAbstractButton* test_ = nullptr;
    QLabel* error_ = nullptr;
    bool testing_ = false;
};

// "ORDERING SYSTEM": order announcements, the status board, the pre-order scale, the home
// page, the terminal's role and the local network link.
class OrderingSystemSettingsTab : public QWidget {
    Q_OBJECT
public:
    explicit OrderingSystemSettingsTab(QWidget* parent = nullptr);

    void save();
    void testAudio();
    QString statusText() const;
    ManualIpEntry* manualIpEntry() const { return manualIp_; }

private:
    void buildPage();
    void refresh();

    bool audioEnabled_ = true;
    double audioSpeed_ = 1.0;
    bool statusBoardMode_ = false;
    bool scaleInPreOrder_ = true;
    bool adMediaMuted_ = true;
    QString chime_;

    QWidget* audioDetails_ = nullptr;
    QLabel* speedLabel_ = nullptr;
    QButtonGroup* homePages_ = nullptr;
    QList<QAbstractButton*> preOrderPages_;
    QButtonGroup* roles_ = nullptr;
    QVBoxLayout* manualIpHost_ = nullptr;
    ManualIpEntry* manualIp_ = nullptr;
    QWidget* statusBlock_ = nullptr;
    QLabel* status_ = nullptr;
};
