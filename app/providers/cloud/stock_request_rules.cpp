/*
 * Stateless helpers for the stock request page: quantity text, filtering of loaded requests, the
 * buttons each status offers, titles, line texts, the print table, and the lines built from the
 * receive and return dialogs. The dialogs pass lookups keyed by line id, and each builder reads
 * the typed text back through them line by line. Receiving is measured against the dispatched
 * quantity when there is one, else the ordered one. Returning is capped first by the item's stock
 * and then by what the line received.
 */
#include "providers/cloud/stock_request_rules.h"

#include <QRegularExpression>
#include <algorithm>

#include "support/date_time.h"
#include "support/number_text.h"
#include "support/typed_number.h"

namespace StockRequestRules {

namespace {

const QString kDot = QStringLiteral(" \u2022 ");

std::optional<double> quantityOf(const QString& text) { return TypedNumber::read(text, TypedNumber::quantity); }

// A line without an id is looked up under key 0.
qint64 lineKey(const StockRequestItem& line) { return line.id.value_or(0); }

QString dayLabel(const QDate& d) { return DateTime::local(d.year(), d.month(), d.day()).format(QStringLiteral("MMM dd")); }

}  // namespace

QString _formatQty(double value) {
    // The match has to reach the end of the text, so only zeros after the point go: 100 gives
    // "100.000", and the match found is ".000", which leaves "100".
    static const QRegularExpression trailing(QStringLiteral("\\.?0+$"));
    QString text = toFixed(value, 3);
    const auto match = trailing.match(text);
    if (match.hasMatch()) text.remove(match.capturedStart(), match.capturedLength());
    return text;
}

const QStringList& filterStatuses() {
    static const QStringList list{QStringLiteral("Pending"), QStringLiteral("Dispatched"), QStringLiteral("Partial"),
                                  QStringLiteral("Received"), QStringLiteral("Returned")};
    return list;
}

// Only exact, case-sensitive names match; anything else, such as "Finalized", is neutral.
QString statusTone(const QString& status) {
    if (status == QLatin1String("Pending")) return QStringLiteral("warning");
    if (status == QLatin1String("Dispatched")) return QStringLiteral("info");
    if (status == QLatin1String("Partial")) return QStringLiteral("primary");
    if (status == QLatin1String("Received")) return QStringLiteral("success");
    if (status == QLatin1String("Returned")) return QStringLiteral("danger");
    return QStringLiteral("neutral");
}

bool Filter::matches(const StockRequest& r) const {
    // The three filters must all pass; an unset one passes every request.
    if (status && *status != r.status) return false;
    if (supplierId) {
        // External requests are compared by supplier id and internal ones by source branch id; any
        // other request type fails whenever a supplier filter is set.
        const bool external = r.requestType == QLatin1String("External") && r.supplierId == supplierId;
        const bool internal = r.requestType == QLatin1String("Internal") && r.sourceBranchId == supplierId;
        if (!external && !internal) return false;
    }
    if (dateRange) {
        const QDate& a = dateRange->first;
        const QDate& b = dateRange->second;
        const DateTime start = DateTime::local(a.year(), a.month(), a.day());
        // The end is exclusive at the start of the day after the last date. For Jan 5 to Jan 10
        // the accepted span is Jan 5 00:00 up to but not including Jan 11 00:00, so a request at
        // 23:59 on Jan 10 passes.
        const DateTime endExclusive = DateTime::local(b.year(), b.month(), b.day()).addSecs(86400);
        if (r.dateTime < start || !(r.dateTime < endExclusive)) return false;
    }
    return true;
}

QList<StockRequest> Filter::apply(const QList<StockRequest>& requests) const {
    // With no filter set, the input list comes back unchanged.
    if (!isSet()) return requests;
    QList<StockRequest> out;
    for (const auto& r : requests)
        if (matches(r)) out.append(r);
    return out;
}

QString dateChipLabel(const std::optional<std::pair<QDate, QDate>>& range) {
    if (!range) return QStringLiteral("ALL DATES");
    return (dayLabel(range->first) + QStringLiteral(" - ") + dayLabel(range->second)).toUpper();
}

Actions actionsFor(const QString& status) {
    const QString receive = QStringLiteral("RECEIVE STOCK");
    // Fields go in the order receive, returnToSupplier, finalize. "Finalized" gives empty Actions
    // and so no row, while any unknown status is treated like Pending.
    if (status == QLatin1String("Pending")) return {receive, false, false};
    if (status == QLatin1String("Dispatched")) return {receive, false, true};
    if (status == QLatin1String("Partial")) return {QStringLiteral("RECEIVE REMAINING"), true, true};
    if (status == QLatin1String("Received")) return {std::nullopt, true, false};
    if (status == QLatin1String("Returned")) return {receive, true, true};
    if (status == QLatin1String("Finalized")) return {};
    return {receive, false, false};
}

QString title(const StockRequest& r, const Json& branches) {
    QString out = QStringLiteral("SR #%1").arg(r.id.value_or(0));
    const QString device = r.deviceId.value_or(QString());
    // The device suffix needs at least four characters: id 12 with device "abc9f1e2" gives "SR
    // #12-F1E2".
    if (device.size() >= 4) out += QLatin1Char('-') + device.right(4).toUpper();
    out += kDot;
    if (r.requestType == QLatin1String("Internal")) {
        QString name;
        if (r.sourceBranchId && branches.is_array()) {
            for (const auto& b : branches) {
                if (!b.is_object() || !b.contains("id")) continue;
                // Branch ids are compared as text, so the branch list's id is matched against the
                // decimal form of sourceBranchId.
                if (jsonText(b, "id") == QString::number(*r.sourceBranchId)) {
                    name = jsonText(b, "name");
                    break;
                }
            }
        }
        if (name.isEmpty())
            name = r.sourceBranchId ? QStringLiteral("Branch #%1").arg(*r.sourceBranchId) : QStringLiteral("Branch");
        return out + QStringLiteral("Sister Branch: ") + name;
    }
    return out + QStringLiteral("Supplier: ") + r.supplierName.value_or(QStringLiteral("Unknown"));
}

QString lineQuantities(const StockRequestItem& l) {
    QString out = QStringLiteral("Ordered: ") + _formatQty(l.orderedQty) + QStringLiteral(" | Received: ") +
                  _formatQty(l.receivedQty);
    if (l.returnedQty > 0) out += QStringLiteral(" | Returned: ") + _formatQty(l.returnedQty);
    return out;
}

namespace {
QString signedVariance(const StockRequestItem& l) {
    const double v = l.receivedQty - l.orderedQty;
    // Only a positive variance gets a sign added; a negative one keeps the minus from formatting,
    // and zero prints as "0".
    return (v > 0 ? QStringLiteral("+") : QString()) + _formatQty(v);
}
}  // namespace

QString varianceText(const StockRequestItem& l) { return QStringLiteral("VAR: ") + signedVariance(l); }

QString varianceTone(const StockRequestItem& l) {
    const double v = l.receivedQty - l.orderedQty;
    if (v > 0) return QStringLiteral("success");
    if (v < 0) return QStringLiteral("danger");
    return QStringLiteral("neutral");
}

PrintTable printTable(const StockRequest& r) {
    PrintTable t;
    for (const auto& l : r.items)
        t.rows.push_back({l.itemName, _formatQty(l.orderedQty), _formatQty(l.receivedQty), signedVariance(l)});
    t.headers = {QStringLiteral("ITEM"), QStringLiteral("ORD"), QStringLiteral("REC"), QStringLiteral("VAR")};
    t.title = QStringLiteral("STOCK REQUEST #%1").arg(r.id.value_or(0));
    t.colWidths = {6, 2, 2, 2};
    return t;
}

// Ordered 10, dispatched 8 and received 5 gives 3 remaining, so the line shows; with nothing
// dispatched it is 10 − 5 = 5.
double expectedQty(const StockRequestItem& l) { return l.dispatchedQty > 0 ? l.dispatchedQty : l.orderedQty; }
double remainingQty(const StockRequestItem& l) { return expectedQty(l) - l.receivedQty; }
bool showsInReceive(const StockRequestItem& l) { return remainingQty(l) > 0; }

QString receivePrefill(const StockRequestItem& l) {
    const double left = remainingQty(l);
    // An over-received line, such as 12 received against 10 expected, prefills "0" rather than a
    // negative number.
    return left > 0 ? numberText(left) : QStringLiteral("0");
}

QString costPrefill(const StockRequestItem& l) { return l.dispatchedCost > 0 ? numberText(l.dispatchedCost) : QString(); }

QList<StockRequestItem> receiveLines(const StockRequest& r, const std::function<QString(qint64)>& qtyText,
                                     const std::function<QString(qint64)>& costText) {
    QList<StockRequestItem> out;
    for (const auto& l : r.items) {
        // A line is skipped when its quantity text does not read or is 0 or below.
        const auto qty = quantityOf(qtyText(lineKey(l)));
        if (!qty || *qty <= 0) continue;
        const auto cost = TypedNumber::read(costText(lineKey(l)), TypedNumber::money);
        StockRequestItem line;
        line.id = l.id;
        line.requestId = l.requestId;
        line.itemId = l.itemId;
        line.itemName = l.itemName;
        line.orderedQty = l.orderedQty;
        line.dispatchedQty = l.dispatchedQty;
        line.dispatchedCost = cost.value_or(l.dispatchedCost);
        // receivedQty holds only the quantity typed now, not a running total; fields that are not
        // copied keep their defaults.
        line.receivedQty = *qty;
        out.append(line);
    }
    return out;
}

bool showsInReturn(const StockRequestItem& l) { return l.receivedQty > 0; }

double returnMax(const StockRequestItem& l, double inStock) { return std::min(l.receivedQty, inStock); }

QString returnQtyLabel(const StockRequestItem& l, double inStock) {
    return QStringLiteral("Qty (Max: ") + _formatQty(returnMax(l, inStock)) + QLatin1Char(')');
}

QList<StockRequestItem> returnLines(const StockRequest& r, const std::function<QString(qint64)>& qtyText,
                                    const std::function<QString(qint64)>& reasonText,
                                    const std::function<double(qint64)>& inStock) {
    QList<StockRequestItem> out;
    for (const auto& l : r.items) {
        const auto typed = quantityOf(qtyText(lineKey(l)));
        if (!typed || *typed <= 0) continue;
        double qty = *typed;
        // Typed 8 with stock 5 and received 6 gives 5; with stock 10 it gives 6. A stock of 0 or
        // below lowers the quantity to 0 or less, and the line is skipped.
        const double stock = inStock(l.itemId);
        if (qty > stock) qty = stock;
        if (qty > l.receivedQty) qty = l.receivedQty;
        if (qty <= 0) continue;
        StockRequestItem line;
        line.id = l.id;
        line.requestId = l.requestId;
        line.itemId = l.itemId;
        line.itemName = l.itemName;
        line.returnedQty = qty;
        line.returnReason = reasonText(lineKey(l));
        out.append(line);
    }
    return out;
}

// Unlike _formatQty, the trailing zeros are kept: 1.2 gives "1.200".
QString scaleText(double netWeight) { return toFixed(netWeight, 3); }

}  // namespace StockRequestRules
