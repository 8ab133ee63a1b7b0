#pragma once
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "models/stock_request.h"
#include "support/json.h"

// What the stock request page shows and records, without widgets: the quantity text, the
// filters, the actions each status offers, the printed table, and the lines the receive and
// return dialogs hand to the store state.
namespace StockRequestRules {

// Three decimals with the trailing zeros (and a bare point) cut: 10.5 -> "10.5", 2 -> "2",
// 10 -> "10", 1.0504 -> "1.05".
QString _formatQty(double value);

// The statuses offered by the status filter, after "All Status".
const QStringList& filterStatuses();

// The badge tone of a status: "warning", "info", "primary", "success", "danger" or "neutral".
QString statusTone(const QString& status);

// The page's three filters; none set shows every loaded request.
struct Filter {
    std::optional<QString> status;
    std::optional<qint64> supplierId;
    std::optional<std::pair<QDate, QDate>> dateRange;

    bool isSet() const { return status || supplierId || dateRange; }
    // An internal request passes the supplier filter when its sister branch has that id.
    bool matches(const StockRequest& request) const;
    QList<StockRequest> apply(const QList<StockRequest>& requests) const;
};

// "ALL DATES" or "JAN 05 - FEB 10".
QString dateChipLabel(const std::optional<std::pair<QDate, QDate>>& range);

// The buttons of a request's action row, in this order; a status without any has no row.
struct Actions {
    std::optional<QString> receive;  // "RECEIVE STOCK" or "RECEIVE REMAINING"
    bool returnToSupplier = false;
    bool finalize = false;
    bool hasRow() const { return receive || returnToSupplier || finalize; }
    bool operator==(const Actions&) const = default;
};
Actions actionsFor(const QString& status);

// "SR #12-ABCD • Supplier: Fresh Farms"; an internal request names its sister branch from the
// branch list ({"id", "name"} maps), "Branch #<id>" until that list holds it.
QString title(const StockRequest& request, const Json& branches);
// "Ordered: 10 | Received: 5", with " | Returned: 1" once something went back.
QString lineQuantities(const StockRequestItem& line);
// "VAR: +2", "VAR: -2.5", "VAR: 0", and the tone: "success", "danger" or "neutral".
QString varianceText(const StockRequestItem& line);
QString varianceTone(const StockRequestItem& line);

// The printed request.
struct PrintTable {
    std::vector<QStringList> rows;
    QStringList headers;
    QString title;
    std::vector<int> colWidths;
};
PrintTable printTable(const StockRequest& request);

// ---- Receiving ----
// Dispatched when something was dispatched, else ordered; remaining is that less received.
double expectedQty(const StockRequestItem& line);
double remainingQty(const StockRequestItem& line);
// Only lines with something left to receive are shown.
bool showsInReceive(const StockRequestItem& line);
// "Qty Received" starts at the remaining quantity (never below 0) as plain number text
// ("3.0"); "Unit Cost" at the dispatched cost, or empty when there is none.
QString receivePrefill(const StockRequestItem& line);
QString costPrefill(const StockRequestItem& line);
// One line per request line whose quantity reads above 0; a cost that does not read keeps the
// dispatched cost. Texts are looked up by line id.
QList<StockRequestItem> receiveLines(const StockRequest& request, const std::function<QString(qint64)>& qtyText,
                                     const std::function<QString(qint64)>& costText);

// ---- Returning ----
bool showsInReturn(const StockRequestItem& line);
// The most that can go back: the smaller of received and in stock.
double returnMax(const StockRequestItem& line, double inStock);
QString returnQtyLabel(const StockRequestItem& line, double inStock);
// Each quantity lowered to the item's stock and then to the line's received quantity.
QList<StockRequestItem> returnLines(const StockRequest& request, const std::function<QString(qint64)>& qtyText,
                                    const std::function<QString(qint64)>& reasonText,
                                    const std::function<double(qint64 itemId)>& inStock);

// The scale's reading as a quantity field takes it: three decimals.
QString scaleText(double netWeight);

}  // namespace StockRequestRules
