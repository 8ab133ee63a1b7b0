#pragma once
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "models/sale.h"
#include "providers/reports/report_periods.h"
#include "services/devices/printer_documents.h"

class InventoryProvider;

// What the sales reports page shows: the chosen view, its period and payment mode, and the
// sales of the period loaded 50 at a time, newest first. The views and printouts work on the
// loaded sales only; voided sales are listed but count in no sum.
class SalesReportState : public QObject {
    Q_OBJECT
public:
    static constexpr int kPageSize = 50;

    // One row of a summary view.
    struct Row {
        QString title;
        QString subtitle;
        double quantity = 0;  // product view
        double amount = 0;
        QString key;  // daily view: the day "yyyy-MM-dd"
    };
    struct Table {
        std::vector<QStringList> rows;
        QStringList headers;
        QString title;
        std::vector<int> colWidths;
    };

    explicit SalesReportState(InventoryProvider& store, QObject* parent = nullptr);

    const std::optional<SalesReportType>& type() const { return type_; }
    const std::optional<ReportPeriods::Range>& period() const { return period_; }
    const std::optional<QString>& paymentMode() const { return paymentMode_; }
    const QList<Sale>& sales() const { return sales_; }
    bool hasMore() const { return hasMore_; }
    bool isLoadingMore() const { return loadingMore_; }

    // Sets the view and its first period, then loads; the mode filter stays.
    void selectReportType(SalesReportType type);
    // Back to the choice of view; the period, filter and sales stay.
    void clearType();
    void setPeriod(const QDate& first, const QDate& last);
    void setPaymentMode(const std::optional<QString>& mode);
    // The first page of the period replaces the list.
    void loadData();
    // The next page, appended; only one at a time, and none once a page came back short.
    void loadMore();
    // The sale at that row with its lines and payments (loaded once, kept in the list; no
    // change is signalled).
    const Sale& detailsAt(int row);

    // The sum of the loaded sales that are not voided.
    double revenue() const;
    // A line's quantity; weighed when the store's current page holds a weighed item of that name.
    QString quantityText(double qty, const QString& itemName) const;

    std::vector<Row> dailyRows() const;
    std::vector<Row> weeklyRows() const;
    std::vector<Row> cashierRows() const;
    // Loads the details of the sales it needs.
    std::vector<Row> productRows();

    // "Print": the lines of the detailed report (details loaded as needed).
    QStringList detailedReport();
    // "Print" of a summary view.
    Table summaryTable();
    // "Print Summary" of the detailed view.
    Table compactTable() const;
    // "Share CSV".
    QString csv() const;
    static QString csvName() { return QStringLiteral("sales_report"); }

    // The receipt printed again for a sale, as the till printed it, marked as a reprint.
    printdocs::ReceiptRequest reprintRequest(const Sale& sale);
    // Whether the logged-in cashier may void a sale.
    bool canVoid() const;
    // The reason a void is recorded with: the chosen entry, or for "Other" the typed text
    // (the word "Other" when nothing was typed).
    static QString voidReason(const QString& choice, const QString& typed);
    static const QStringList& voidReasons();

    static QString typeName(SalesReportType type);

signals:
    void changed();

private:
    QList<Sale> page(int offset) const;
    void ensureDetails(QList<Sale>& list, int row);

    InventoryProvider& store_;
    std::optional<SalesReportType> type_;
    std::optional<ReportPeriods::Range> period_;
    std::optional<QString> paymentMode_;
    QList<Sale> sales_;
    int offset_ = 0;
    bool hasMore_ = true;
    bool loadingMore_ = false;
};
