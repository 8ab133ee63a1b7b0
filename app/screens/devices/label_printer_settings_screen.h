#pragma once
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

#include "screens/devices/device_page_parts.h"

class PrinterTestProvider;
class QComboBox;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

// The label printer's settings page: how it is reached, the language it speaks, the label
// template and size, and its diagnostics. It stores nothing itself: every change goes to the
// printer service, and the page follows the service's notifications in place.
class LabelPrinterSettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit LabelPrinterSettingsScreen(QWidget* parent = nullptr);
    LabelPrinterSettingsScreen(PrinterTestProvider& printers, QWidget* parent = nullptr);

    // The stored templates as (id, name), newest first. Reads the store unless a test sets it.
    using TemplateLister = std::function<QList<std::pair<QString, QString>>()>;
    static void setTemplateLister(TemplateLister lister);

    int contentMargin() const { return margin_; }
    QTabBar* tabBar() const { return tabs_; }
    QComboBox* templateList() const { return templateList_; }

signals:
    // "OPEN LABEL DESIGNER": the host opens the designer over the settings screen.
    void openLabelDesigner();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    QWidget* buildConfiguration();
    QWidget* buildDiagnostics();
    void refresh();
    void refreshDevices(bool canEdit);
    void loadTemplates();
    void saveDimension(const QString& text, int which);

    PrinterTestProvider& printers_;
    int margin_ = 24;
    bool templatesRequested_ = false;
    QList<std::pair<QString, QString>> templates_;

    QVBoxLayout* outer_ = nullptr;
    QLabel* statusLine_ = nullptr;
    deviceparts::StatusPill* pill_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QStackedWidget* pages_ = nullptr;

    QList<std::pair<int, deviceparts::ChoiceChip*>> typeChips_;
    QList<std::pair<int, deviceparts::ChoiceChip*>> protocolChips_;
    deviceparts::ChoiceChip* paperChip_ = nullptr;
    QComboBox* templateList_ = nullptr;
    QLabel* noTemplates_ = nullptr;
    QWidget* dimensions_ = nullptr;
    deviceparts::CaptionedField width_, height_, dpi_, offset_;
    // One block per connection type.
    QWidget* bluetoothBlock_ = nullptr;
    QWidget* networkBlock_ = nullptr;
    QWidget* usbBlock_ = nullptr;
    QWidget* serialBlock_ = nullptr;
    QWidget* windowsBlock_ = nullptr;
    deviceparts::CaptionedField ip_, port_;
    deviceparts::ActionButton* networkLink_ = nullptr;
    QList<deviceparts::ActionButton*> scanButtons_;
    QList<std::pair<int, deviceparts::ChoiceChip*>> usbMethodChips_;
    QList<std::pair<int, deviceparts::ChoiceChip*>> baudChips_;
    QVBoxLayout* bluetoothCards_ = nullptr;
    QVBoxLayout* usbCards_ = nullptr;
    QVBoxLayout* serialCards_ = nullptr;
    QVBoxLayout* windowsCards_ = nullptr;
    QStringList shownDeviceKeys_[4];
    QList<deviceparts::DeviceCard*> cards_;
    QPushButton* reset_ = nullptr;

    deviceparts::ActionButton* openDesigner_ = nullptr;
    deviceparts::ActionButton* testPage_ = nullptr;
    deviceparts::ActionButton* printMap_ = nullptr;
    QFrame* mapCard_ = nullptr;
    QLabel* mapHeading_ = nullptr;
    deviceparts::MapRows* mapRows_ = nullptr;
};
