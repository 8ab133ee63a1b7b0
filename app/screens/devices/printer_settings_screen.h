/*
 * Declares the receipt printer page, built against a printer service and a store: either the
 * shared instances or ones passed in. Callers can switch tabs and reach the IP and port fields.
 * Everything else is private widget state, made once by the build helpers and kept current by
 * refresh.
 */
#pragma once
#include <QHash>
#include <QList>
#include <QWidget>
#include <functional>

#include "models/printer_config.h"

class ActionButton;
class AppTextField;
class ChoiceChip;
class DeviceCardList;
class InventoryProvider;
class PrinterTestProvider;
class QLabel;
class QPushButton;
class QScrollArea;
class QTabBar;
class QVBoxLayout;
class StatusPill;
class ToggleSwitch;
class HardwareMapCard;

// The receipt printer's page: how it is reached, linking, paper and print options for admins
// and managers; the diagnostic prints and the saved configuration for everyone. It stores
// nothing itself and follows the printer service's notifications in place.
class PrinterSettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit PrinterSettingsScreen(QWidget* parent = nullptr);
    PrinterSettingsScreen(PrinterTestProvider& printer, InventoryProvider& store, QWidget* parent = nullptr);
    ~PrinterSettingsScreen() override;

    // 0: CONFIGURATION, 1: DIAGNOSTICS.
    int currentTab() const;
    void setCurrentTab(int index);
    AppTextField* ipField() const { return ipField_; }
    AppTextField* portField() const { return portField_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // One connection type's section.
    struct TypeBlock;
    void build();
    QWidget* buildConfigurationTab();
    QWidget* buildDiagnosticsTab();
    TypeBlock* buildTypeBlock(PrinterType type);
    void refresh();
    void changeConfig(const std::function<void(PrinterConfig&)>& change);

    // Held by reference, so both providers must outlive the page.
    PrinterTestProvider& printer_;
    InventoryProvider& store_;

    QScrollArea* scroll_ = nullptr;
    QWidget* column_ = nullptr;
    QLabel* headerLine_ = nullptr;
    StatusPill* pill_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QWidget* configTab_ = nullptr;
    QWidget* diagnosticsTab_ = nullptr;

    // Chips keyed by the int value of their enum and matched in refresh against the configuration.
    QHash<int, ChoiceChip*> typeChips_;
    QHash<int, ChoiceChip*> paperChips_;
    // The records are deleted in the destructor; their widgets belong to the configuration tab.
    QList<TypeBlock*> blocks_;
    ToggleSwitch* graphicBarcodes_ = nullptr;
    ToggleSwitch* powerOnPrint_ = nullptr;
    QPushButton* reset_ = nullptr;
    // Created by the configuration tab and laid out inside the network block.
    AppTextField* ipField_ = nullptr;
    AppTextField* portField_ = nullptr;
    ActionButton* networkLink_ = nullptr;

    ActionButton* testPage_ = nullptr;
    ActionButton* mockup_ = nullptr;
    ActionButton* hardwareMap_ = nullptr;
    HardwareMapCard* mapCard_ = nullptr;
};
