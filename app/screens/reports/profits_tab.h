#pragma once
#include <QCoro/QCoroTask>
#include <QWidget>

#include "providers/reports/profits_report.h"
#include "providers/reports/report_periods.h"

class InventoryProvider;
class CardListModel;
class QGridLayout;
class QLabel;
class QListView;
class QPushButton;

// The back-office page "profits": one period's revenue, margin, expenses, shrinkage and net
// profit, with the yield of each item or cost batch, and its printout.
class ProfitsTab : public QWidget {
    Q_OBJECT
public:
    explicit ProfitsTab(InventoryProvider& store, QWidget* parent = nullptr);
    ~ProfitsTab() override;

    const ProfitsReport& report() const { return report_; }
    // The period is read on a worker; the figures shown are those of the last read done.
    bool isReading() const { return reading_; }
    bool byBatch() const { return byBatch_; }
    void setByBatch(bool on);
    void applyRange(const QDate& first, const QDate& last);
    void print();
    QLabel* metric(int i) const { return values_.value(i); }
    QListView* list() const { return list_; }
    QLabel* emptyLabel() const { return empty_; }
    QPushButton* periodButton() const { return period_; }

signals:
    // The figures of the period on the chip are on the page.
    void figuresShown();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void showReport();
    void placeMetrics();
    QCoro::Task<> runRead();
    QCoro::Task<> runPickRange();

    InventoryProvider& store_;
    ReportPeriods::Range range_;
    ProfitsReport report_;
    bool byBatch_ = false;
    bool reading_ = false;
    bool readAgain_ = false;  // the store or the period changed during a read
    QLabel* banner_;
    QPushButton* period_;
    QGridLayout* grid_;
    QList<QWidget*> cells_;
    QList<QLabel*> values_;
    QPushButton* byItem_;
    QPushButton* byBatchButton_;
    QListView* list_;
    CardListModel* model_;
    QLabel* empty_;
};
