#pragma once
#include <QWidget>

class QLabel;

// "ABOUT": the product, its version and processor, the update page and a test log entry.
class AboutSoftwareTab : public QWidget {
    Q_OBJECT
public:
    explicit AboutSoftwareTab(QWidget* parent = nullptr);
    QString architecture() const { return architecture_; }
    QString versionLine() const;
    void checkForUpdates();
    void sendTestLog();

private:
    QString architecture_ = QStringLiteral("Detecting...");
    QLabel* version_ = nullptr;
};
