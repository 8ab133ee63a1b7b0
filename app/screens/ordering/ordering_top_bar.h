#pragma once
#include <QFrame>
#include <QPointer>
#include <optional>

#include "providers/ordering/ordering_status.h"
#include "screens/till/till_icons.h"

class PreOrderScreenState;
class PrinterTestProvider;
class QLabel;
class QPushButton;
class ScalePanel;
class ScaleTestProvider;
class Spinner;

// A link's icon with its letter under it: dimmed while not linked, a spinner at its corner while
// busy, else a green or red dot. A tap asks for a reconnect.
class LinkIndicator : public QWidget {
    Q_OBJECT
public:
    LinkIndicator(TillIcon icon, const QString& letter, QWidget* parent = nullptr);
    void setLink(ordering_status::Link link);
    ordering_status::Link link() const { return link_; }
    QString letter() const { return letter_; }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TillIcon icon_;
    QString letter_;
    ordering_status::Link link_;
    Spinner* spinner_ = nullptr;
};

// The ordering terminal's two-row bar: sync state, the terminal's network role, the title,
// the expense button and the scale and printer links; under them the scale panel (with scales
// on) and the member of the order at the right.
class OrderingTopBar : public QFrame {
    Q_OBJECT
public:
    OrderingTopBar(PreOrderScreenState& state, bool showBack, QWidget* parent = nullptr);
    void refresh();

    QLabel* syncLine() const { return syncText_; }
    QLabel* storeName() const { return storeName_; }
    // What the role icon shows; none while it is hidden.
    std::optional<ordering_status::Role> shownRole() const { return role_; }
    LinkIndicator* scaleLink() const { return scaleLink_; }
    LinkIndicator* printerLink() const { return printerLink_; }
    ScalePanel* scalePanel() const { return scalePanel_; }
    QPushButton* expenseButton() const { return expense_; }
    QPushButton* memberButton() const { return memberButton_; }
    QLabel* memberChip() const { return memberChip_; }
    QPushButton* memberDrop() const { return memberDrop_; }

signals:
    void backRequested();
    void memberRequested();

private:
    void refreshLinks();

    PreOrderScreenState& state_;
    ScaleTestProvider& scales_;
    PrinterTestProvider& printers_;
    QLabel* syncIcon_ = nullptr;
    Spinner* syncSpinner_ = nullptr;
    QLabel* syncText_ = nullptr;
    QLabel* roleIcon_ = nullptr;
    std::optional<ordering_status::Role> role_;
    QLabel* storeName_ = nullptr;
    QPushButton* expense_ = nullptr;
    LinkIndicator* scaleLink_ = nullptr;
    LinkIndicator* printerLink_ = nullptr;
    QFrame* second_ = nullptr;
    ScalePanel* scalePanel_ = nullptr;
    QPushButton* memberButton_ = nullptr;
    QLabel* memberChip_ = nullptr;
    QPushButton* memberDrop_ = nullptr;
};
