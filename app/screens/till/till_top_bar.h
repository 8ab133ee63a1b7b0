#pragma once
#include <QFrame>

class InventoryProvider;
class QLabel;
class QPushButton;
class QWidget;

// The strip above the sale screen: who sells, the store name, the sync state and the two
// printers; with scales on, the scale panel (ZERO, TARE, net weight).
class TillTopBar : public QFrame {
    Q_OBJECT
public:
    explicit TillTopBar(InventoryProvider& store, QWidget* parent = nullptr);
    // The window size decides the narrow and wide forms.
    void setWindowSize(QSize size);
    void refresh();

    QLabel* storeNameLabel() const { return storeName_; }
    QLabel* cashierLabel() const { return cashier_; }
    QWidget* cashierBlock() const { return cashierBlock_; }
    QWidget* statusIcons() const { return icons_; }
    QWidget* scalePanel() const { return scalePanel_; }
    QPushButton* zeroButton() const { return zero_; }
    QPushButton* tareButton() const { return tare_; }
    QLabel* netWeightCaption() const { return netCaption_; }
    QLabel* netWeight() const { return net_; }

private:
    InventoryProvider& store_;
    QSize size_{1280, 800};
    QWidget* panel_ = nullptr;
    QWidget* cashierBlock_ = nullptr;
    QLabel* avatar_ = nullptr;
    QLabel* storeName_ = nullptr;
    QLabel* cashier_ = nullptr;
    QWidget* scalePanel_ = nullptr;
    QPushButton* zero_ = nullptr;
    QPushButton* tare_ = nullptr;
    QLabel* netCaption_ = nullptr;
    QLabel* net_ = nullptr;
    QWidget* icons_ = nullptr;
    QLabel* sync_ = nullptr;
    QLabel* receipt_ = nullptr;
    QLabel* label_ = nullptr;
};
