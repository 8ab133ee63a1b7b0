#pragma once
#include <QCoro/QCoroTask>
#include <QDate>
#include <QWidget>

#include "providers/reports/reconciliation.h"

class InventoryProvider;
class QGridLayout;
class QLabel;
class QPushButton;

// The back-office page "reconciliation": what each payment channel should hold for one day.
class ReconciliationTab : public QWidget {
    Q_OBJECT
public:
    explicit ReconciliationTab(InventoryProvider& store, QWidget* parent = nullptr);
    ~ReconciliationTab() override;

    const Reconciliation& figures() const { return figures_; }
    // The day is read on a worker; the figures shown are those of the last read done.
    bool isReading() const { return reading_; }
    QPushButton* dayButton() const { return day_; }
    QPushButton* shareButton() const { return share_; }
    QPushButton* printButton() const { return print_; }
    QLabel* totalLabel() const { return total_; }

signals:
    // The figures of the day on the chip are on the page.
    void figuresShown();

public:
    void showDay(const QDate& day);
    void print();
    void exportCsv();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void showFigures();
    void placeCards();
    QCoro::Task<> runRead();
    QCoro::Task<> runPickDay();
    QCoro::Task<> runExport();

    InventoryProvider& store_;
    QDate selected_;
    Reconciliation figures_;
    bool reading_ = false;
    bool readAgain_ = false;  // the store or the day changed during a read
    QLabel* dayLine_;
    QPushButton* day_;
    QPushButton* share_;
    QPushButton* print_;
    QGridLayout* grid_;
    QList<QWidget*> cards_;
    QList<QLabel*> cardLabels_;  // sales, expenses, net of each card
    QLabel* card_;
    QLabel* member_;
    QLabel* points_;
    QLabel* total_;
};
