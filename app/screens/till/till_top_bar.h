#pragma once
#include <QFrame>
#include <QPointer>

class InventoryProvider;
class ElidedLabel;
class QLabel;
class QPushButton;
class QTimer;
class QVariantAnimation;
class QWidget;
class ScaleTestProvider;
class PrinterTestProvider;

// One scale slot in the top bar: its name and weight; a tap selects it, a long press renames it.
class ScaleChip : public QWidget {
    Q_OBJECT
public:
    enum class Tone { selected, connected, idle };
    ScaleChip(int slot, QWidget* parent = nullptr);
    void setState(const QString& name, const QString& weight, Tone tone, bool blinking, bool narrow);
    int slot() const { return slot_; }
    QString nameText() const { return name_; }
    QString weightText() const { return weight_; }
    Tone tone() const { return tone_; }
    bool isBlinking() const { return blink_ != nullptr; }

signals:
    void tapped(int slot);
    void longPressed(int slot);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int slot_;
    QString name_;
    QString weight_;
    Tone tone_ = Tone::idle;
    QVariantAnimation* blink_ = nullptr;  // the data dot, only while it shows
    QTimer* press_ = nullptr;
    bool longPressFired_ = false;
};

// The scale chips, ZERO, TARE and the selected scale's net weight, following the scales live.
// `noReading` stands in for a weight once a slot's data has stopped.
class ScalePanel : public QWidget {
    Q_OBJECT
public:
    ScalePanel(ScaleTestProvider* scales, QString noReading, QWidget* parent = nullptr);
    // Narrow: "Z" and "T", no caption, names cut to 7 characters.
    void setNarrow(bool narrow);
    void setWeightSize(int weightPt, int unitPt);
    // Only what the readings change: the weight and the chips.
    void refresh();
    void showRenameDialog(int slot);

    QList<ScaleChip*> chips() const { return chips_; }
    QPushButton* zeroButton() const { return zero_; }
    QPushButton* tareButton() const { return tare_; }
    QLabel* caption() const { return netCaption_; }
    QLabel* netWeight() const { return net_; }

private:
    QPointer<ScaleTestProvider> scales_;
    QString noReading_;
    bool narrow_ = false;
    QWidget* chipRow_ = nullptr;
    QList<ScaleChip*> chips_;
    QPushButton* zero_ = nullptr;
    QPushButton* tare_ = nullptr;
    QLabel* netCaption_ = nullptr;
    QLabel* net_ = nullptr;
};

// The strip above the sale screen: who sells, the store name, the sync state and the two
// printers; with scales on, the scale panel (ZERO, TARE, net weight).
class TillTopBar : public QFrame {
    Q_OBJECT
public:
    // `scales` gives the live weight and the slots (none: the panel shows no reading).
    explicit TillTopBar(InventoryProvider& store, ScaleTestProvider* scales = nullptr, QWidget* parent = nullptr);
    // The window size decides the narrow and wide forms.
    void setWindowSize(QSize size);
    void refresh();
    // Only the parts the scale readings change: the weight and the chips.
    void refreshScale();
    // The printer icons follow the printers' links (none: drawn as not linked).
    void setPrinters(PrinterTestProvider* printers);
    QList<ScaleChip*> scaleChips() const;
    void showRenameDialog(int slot);

    ElidedLabel* storeNameLabel() const { return storeName_; }
    QLabel* cashierLabel() const { return cashier_; }
    QWidget* cashierBlock() const { return cashierBlock_; }
    QWidget* statusIcons() const { return icons_; }
    ScalePanel* scalePanel() const { return scalePanel_; }
    QPushButton* zeroButton() const;
    QPushButton* tareButton() const;
    QLabel* netWeightCaption() const;
    QLabel* netWeight() const;

private:
    InventoryProvider& store_;
    QPointer<ScaleTestProvider> scales_;
    QPointer<PrinterTestProvider> printers_;
    QSize size_{1280, 800};
    QWidget* panel_ = nullptr;
    QWidget* cashierBlock_ = nullptr;
    QLabel* avatar_ = nullptr;
    ElidedLabel* storeName_ = nullptr;
    QLabel* cashier_ = nullptr;
    ScalePanel* scalePanel_ = nullptr;
    QWidget* icons_ = nullptr;
    QLabel* sync_ = nullptr;
    QLabel* receipt_ = nullptr;
    QLabel* label_ = nullptr;
};
