#pragma once
#include <QCoro/QCoroTask>
#include <QSet>
#include <QWidget>

#include "providers/reports/sales_report_state.h"

class InventoryProvider;
class CardListModel;
class QComboBox;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class SaleCardList;
class SaleCardModel;

// The back-office page "sales_reports": the choice of view, then the sales of a period as
// sale cards (opened to show lines and payments) or summed by day, week, item or cashier,
// with reprint, void, prints and the CSV export.
class SalesReportsTab : public QWidget {
    Q_OBJECT
public:
    explicit SalesReportsTab(InventoryProvider& store, QWidget* parent = nullptr);

    SalesReportState& state() { return state_; }
    QPushButton* typeButton(SalesReportType type) const;
    SaleCardList* saleList() const { return list_; }
    QListView* summaryList() const { return summary_; }
    QLabel* emptyLabel() const { return empty_; }
    QLabel* revenueLabel() const { return revenue_; }
    QPushButton* periodButton() const { return period_; }
    QComboBox* modeBox() const { return mode_; }
    QPushButton* printSummaryButton() const { return printSummary_; }

    // The actions of the sale at that row, as its card offers them.
    QStringList saleActions(int row) const;
    // Opens a closed sale to show its lines and payments, or closes an open one.
    void toggleSale(int row);
    void reprint(int row);
    void openVoidDialog(int row);
    void printReport();
    void printSummary();
    void exportCsv();
    // rebuild false: only a further page came in.
    void refresh(bool rebuild = true);

private:
    void expandSale(int row);
    QCoro::Task<> runPickPeriod();
    QCoro::Task<> runExport();

    InventoryProvider& store_;
    SalesReportState state_;
    QStackedWidget* faces_;
    QList<QPushButton*> typeButtons_;
    QPushButton* back_;
    QPushButton* period_;
    QComboBox* mode_;
    QPushButton* share_;
    QPushButton* printSummary_;
    QPushButton* print_;
    QLabel* typeLabel_;
    QLabel* revenue_;
    QLabel* periodLabel_;
    SaleCardList* list_;
    SaleCardModel* cards_;
    QListView* summary_;
    CardListModel* summaryModel_;
    std::vector<SalesReportState::Row> rows_;
    QLabel* empty_;
    QSet<int> expanded_;
    int shownSales_ = 0;
    qint64 lastShownId_ = 0;
};
