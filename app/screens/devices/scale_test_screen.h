#pragma once
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

#include "screens/devices/device_page_parts.h"

class PrinterTestProvider;
class QPlainTextEdit;
class QTabBar;
class QVBoxLayout;
class ScaleConfigTab;
class ScaleTestProvider;
class ScaleSlotCard;

// The scale settings page: the three slots, the live weight, linking the selected slot to a
// serial port, its configuration (CONFIG tab) and its bus log. It stores nothing itself: every
// change goes to the scale service, and the page follows its notifications in place (a field
// being typed in is never rewritten).
class ScaleTestScreen : public QWidget {
    Q_OBJECT
public:
    explicit ScaleTestScreen(QWidget* parent = nullptr);
    ScaleTestScreen(ScaleTestProvider& scales, PrinterTestProvider& printers, QWidget* parent = nullptr);

    // The file dialogs of the profile export and import; tests replace them.
    struct FilePicker {
        // The chosen destination, or none when cancelled.
        std::function<QCoro::Task<std::optional<QString>>(QWidget* context, QString title, QString suggestedName)> save;
        std::function<QCoro::Task<std::optional<QString>>(QWidget* context)> open;
    };
    static void setFilePicker(FilePicker picker);
    // How long the handshake dialog stays after a successful link.
    static void setHandshakeHoldMs(int ms);

    int contentMargin() const { return margin_; }
    QTabBar* tabBar() const { return tabs_; }
    ScaleConfigTab* configTab() const { return config_; }
    QString headerText() const;
    QString slotWeightText(int index) const;
    QList<deviceparts::DeviceCard*> portCards() const { return portCards_; }
    QPushButton* scanButton() const { return scan_; }
    QPushButton* zeroButton() const { return zero_; }
    QPushButton* tareButton() const { return tare_; }
    QPushButton* purgeButton() const { return purge_; }
    void selectSlot(int index);

    QCoro::Task<> _connectWithFeedback(QString port);
    QCoro::Task<> _handleExport();
    QCoro::Task<> _handleImport();
    QCoro::Task<> _forget();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void refresh();
    void refreshPorts(bool canEdit);
    void snack(const QString& text);

    ScaleTestProvider& scales_;
    PrinterTestProvider& printers_;
    int margin_ = 24;

    QVBoxLayout* content_ = nullptr;
    QLabel* headerLine_ = nullptr;
    QPushButton* zero_ = nullptr;
    QPushButton* tare_ = nullptr;
    std::array<ScaleSlotCard*, 3> slots_{};
    QLabel* weight_ = nullptr;
    QLabel* stableIcon_ = nullptr;
    QLabel* stableText_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QWidget* serial_ = nullptr;
    ScaleConfigTab* config_ = nullptr;
    deviceparts::ActionButton* scan_ = nullptr;
    QVBoxLayout* portList_ = nullptr;
    QStringList shownPorts_;
    QList<deviceparts::DeviceCard*> portCards_;
    QPushButton* purge_ = nullptr;
    QPlainTextEdit* log_ = nullptr;
    QStringList shownLog_;
};
