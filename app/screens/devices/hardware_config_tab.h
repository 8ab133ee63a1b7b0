#pragma once
#include <QList>
#include <QWidget>

class ActionButton;
class InventoryProvider;
class PrinterTestProvider;
class QLabel;
class ReceiptLineEditor;
class ScaleTestProvider;

// The HARDWARE MAP tab: the receipt printer and the selected scale at a glance, the topology
// report, and the editors of the receipt's five header and five footer lines.
class HardwareConfigTab : public QWidget {
    Q_OBJECT
public:
    explicit HardwareConfigTab(QWidget* parent = nullptr);
    HardwareConfigTab(PrinterTestProvider& printer, ScaleTestProvider& scale, InventoryProvider& store,
                      QWidget* parent = nullptr);

    const QList<ReceiptLineEditor*>& headerEditors() const { return headers_; }
    const QList<ReceiptLineEditor*>& footerEditors() const { return footers_; }
    ActionButton* printButton() const { return print_; }

private:
    void refresh();
    void printHardwareConfig();

    PrinterTestProvider& printer_;
    ScaleTestProvider& scale_;
    InventoryProvider& store_;
    QLabel* printerType_ = nullptr;
    QLabel* printerStatus_ = nullptr;
    QLabel* scaleParsing_ = nullptr;
    QLabel* scaleStatus_ = nullptr;
    ActionButton* print_ = nullptr;
    QList<ReceiptLineEditor*> headers_;
    QList<ReceiptLineEditor*> footers_;
};
