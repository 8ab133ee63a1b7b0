#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QFrame>
#include <QWidget>
#include <functional>

#include "providers/backoffice/production_rows.h"
#include "widgets/back_office_icons.h"

class InventoryProvider;
class QLabel;
class QPushButton;
class QToolButton;
class QHBoxLayout;
class QVBoxLayout;

// The period of the production records, shared by the breakdown history and the report: the
// range text, the picker behind it and the clear button.
class ProductionPeriodBar : public QWidget {
    Q_OBJECT
public:
    explicit ProductionPeriodBar(InventoryProvider& store, QWidget* parent = nullptr);
    QPushButton* rangeButton() const { return range_; }
    QToolButton* clearButton() const { return clear_; }
    static QString rangeText(const InventoryProvider& store);
    void refresh();
    void selectDateRange();

private:
    InventoryProvider& store_;
    QPushButton* range_;
    QToolButton* clear_;
};

// The item rows of a production form: a picker, the quantity with the scale chip for weighed
// items, and the remove button. The rows live in the form's state.
class ProductionRowsView : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString hint;               // the empty picker's text
        bool showBalance = false;   // "<name> (Bal: <stock>)"
        std::function<bool()> chipsAllowed;  // none: always
    };
    ProductionRowsView(QList<Production::Row>& rows, Options options, QWidget* parent = nullptr);
    void rebuild();

signals:
    void pickRequested(int index);
    void removeRequested(int index);
    void quantityEdited();

private:
    QList<Production::Row>& rows_;
    Options options_;
    QVBoxLayout* layout_;
};

// The light box that shows where the items go: a top line of chips, an arrow, a bottom line.
class ProductionFlowPanel : public QFrame {
    Q_OBJECT
public:
    struct Chip {
        QString name;
        QString kind;  // a badge kind: "badge-primary", "badge-success", "badge-info"
    };
    explicit ProductionFlowPanel(QWidget* parent = nullptr);
    // Hidden when both lines are empty.
    void setChips(const QList<Chip>& top, const QList<Chip>& bottom);

private:
    QVBoxLayout* layout_;
};

namespace ProductionUi {
QLabel* sectionTitle(const QString& text, QWidget* parent);
// A chooser button: muted while empty, bold once something is chosen.
QPushButton* picker(QWidget* parent);
void showPicked(QPushButton* picker, const QString& text, bool chosen);
// The top of a form: the embedded copy's badge, then icon and title (with room for more before
// the dialog's close button), then a divider. Returns the title row.
QHBoxLayout* header(QVBoxLayout* outer, BoIcon icon, const QString& title, const QString& badge, bool isEmbedded,
                    QWidget* form);
// A quantity text: three decimals at most, trailing zeros dropped.
QString qty(double value);
}  // namespace ProductionUi
