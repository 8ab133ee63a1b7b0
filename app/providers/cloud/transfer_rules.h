#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "support/date_time.h"
#include "support/json.h"

// What the inter-store transfer page shows and sends, without widgets. Entries are the
// cloud's maps, shown as it sent them.
namespace TransferRules {

// "ALL DATES" while no start is set, else "JAN 05 - FEB 10".
QString dateChipLabel(const std::optional<DateTime>& start, const std::optional<DateTime>& end);

// Sent from this branch: "from_branch_id", as text, is this branch's id.
bool isOutgoing(const Json& entry, const std::optional<QString>& branchId);
// "TR#5 To: Kilimani" or "TR#5 From: Westlands".
QString historyTitle(const Json& entry, const std::optional<QString>& branchId);
// "created_at" (or another date key) as "MMM dd, HH:mm"; the text as sent when it does not read.
QString shortDate(const Json& entry, const char* key);
// Badge tone of a transfer status, compared in lower case.
QString statusTone(const QString& status);

// One line of an item list: "item_name" else "itemName", and "QTY: " with "qty_shipped" else
// "orderedQty".
QString lineName(const Json& line);
QString lineQty(const Json& line);

// An integer read from a number or a text; none otherwise.
std::optional<qint64> integerOf(const Json& map, const char* key);

// The lines of a transfer started here, before it is sent.
class NewTransferDraft {
public:
    void setDestination(const Json& branch) { destination_ = branch; }
    const std::optional<Json>& destination() const { return destination_; }
    // The same item may be added twice; it is then sent twice.
    void addLine(qint64 itemId, const QString& name, double qty);
    void removeLine(int index);
    const Json& lines() const { return lines_; }
    // "Quantity: 2.0"
    static QString quantityText(const Json& line);
    // A destination and a line, and the store state not busy.
    bool canSend(bool storeLoading) const;
    std::optional<qint64> destinationId() const;

private:
    std::optional<Json> destination_;
    Json lines_ = Json::array();
};

// ---- Receiving a transfer: one field per item code ----
QStringList receiveCodes(const Json& transfer);
// The first line's "qty_shipped" for the code, as text.
QString receivePrefill(const Json& transfer, const QString& code);
// Item code -> quantity; none when a field does not read (nothing is sent then).
std::optional<Json> receiveMap(const Json& transfer, const std::function<QString(const QString& code)>& fieldText);

// ---- Fulfilling a sister branch's request: one field per item id ----
QList<qint64> fulfilKeys(const Json& request);
QString fulfilPrefill(const Json& request, qint64 itemId);
// [{"itemId", "qty"}] for every line in order, zeros too; none when a field does not read.
std::optional<Json> fulfilLines(const Json& request, const std::function<QString(qint64 itemId)>& fieldText);

}  // namespace TransferRules
