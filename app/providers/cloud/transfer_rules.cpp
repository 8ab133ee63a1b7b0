/*
 * Helpers for the branch transfer screens that read loosely shaped JSON entries: history titles
 * and tones, line texts, the new-transfer draft, and the payloads built from the receive and
 * fulfil dialogs. Items are read through itemsOf, which gives an empty array when "items" is
 * missing or not an array, so a malformed entry yields no lines instead of an error. Receive
 * fields are keyed by item_code and fulfil fields by itemId. Either payload comes back as none as
 * a whole when any single field does not read.
 */
#include "providers/cloud/transfer_rules.h"

#include "support/number_text.h"
#include "support/typed_number.h"

namespace TransferRules {

namespace {

std::optional<double> quantityOf(const QString& text) { return TypedNumber::read(text, TypedNumber::quantity); }

const Json& itemsOf(const Json& entry) {
    // A static empty array lets itemsOf return a reference in every case without copying.
    static const Json empty = Json::array();
    if (!entry.is_object() || !entry.contains("items") || !entry.at("items").is_array()) return empty;
    return entry.at("items");
}

}  // namespace

QString dateChipLabel(const std::optional<DateTime>& start, const std::optional<DateTime>& end) {
    if (!start) return QStringLiteral("ALL DATES");
    const QString pattern = QStringLiteral("MMM dd");
    // With a start but no end, the label stops after the dash, as in "MAR 03 - ".
    const QString last = end ? end->format(pattern) : QString();
    return (start->format(pattern) + QStringLiteral(" - ") + last).toUpper();
}

bool isOutgoing(const Json& entry, const std::optional<QString>& branchId) {
    // Without a branch id, every entry counts as incoming and is titled "From:".
    return branchId && entry.is_object() && jsonText(entry, "from_branch_id") == *branchId;
}

QString historyTitle(const Json& entry, const std::optional<QString>& branchId) {
    const bool out = isOutgoing(entry, branchId);
    return QStringLiteral("TR#") + jsonText(entry, "id") + (out ? QStringLiteral(" To: ") : QStringLiteral(" From: ")) +
           jsonText(entry, out ? "to_branch" : "from_branch");
}

QString shortDate(const Json& entry, const char* key) {
    const QString text = jsonText(entry, key);
    const auto d = DateTime::parse(text);
    // A date that does not parse is shown as its raw text.
    return d ? d->format(QStringLiteral("MMM dd, HH:mm")) : text;
}

QString statusTone(const QString& status) {
    // Case is ignored here, unlike the stock request tones.
    const QString s = status.toLower();
    if (s == QLatin1String("partial")) return QStringLiteral("warning");
    if (s == QLatin1String("cancelled")) return QStringLiteral("danger");
    if (s == QLatin1String("received")) return QStringLiteral("success");
    if (s == QLatin1String("shipped")) return QStringLiteral("info");
    return QStringLiteral("neutral");
}

QString lineName(const Json& line) {
    const QString name = jsonText(line, "item_name");
    // item_name wins whenever it is present and not null, even when empty; otherwise itemName is
    // used.
    return line.contains("item_name") && !line.at("item_name").is_null() ? name : jsonText(line, "itemName");
}

QString lineQty(const Json& line) {
    const bool shipped = line.contains("qty_shipped") && !line.at("qty_shipped").is_null();
    return QStringLiteral("QTY: ") + jsonText(line, shipped ? "qty_shipped" : "orderedQty");
}

std::optional<qint64> integerOf(const Json& map, const char* key) {
    if (!map.is_object() || !map.contains(key)) return std::nullopt;
    const Json& v = map.at(key);
    // Only JSON integers and strings holding an integer are accepted, with spaces trimmed: " 42 "
    // gives 42, while a float such as 4.0 gives none.
    if (v.is_number_integer()) return v.get<qint64>();
    if (!v.is_string()) return std::nullopt;
    bool ok = false;
    const qint64 n = qstr(v.get<std::string>()).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

void NewTransferDraft::addLine(qint64 itemId, const QString& name, double qty) {
    lines_.push_back(Json{{"itemId", itemId}, {"name", str(name)}, {"qty", qty}});
}

void NewTransferDraft::removeLine(int index) {
    // An index out of range leaves the draft unchanged.
    if (index >= 0 && index < int(lines_.size())) lines_.erase(lines_.begin() + index);
}

QString NewTransferDraft::quantityText(const Json& line) {
    return QStringLiteral("Quantity: ") + numberText(jsonNumber(line, "qty").value_or(0));
}

// Sending needs a destination, at least one line, and a store that is not loading.
bool NewTransferDraft::canSend(bool storeLoading) const { return destination_ && !lines_.empty() && !storeLoading; }

std::optional<qint64> NewTransferDraft::destinationId() const {
    // Going through integerOf lets a destination whose id is a numeric string work as well.
    return destination_ ? integerOf(*destination_, "id") : std::nullopt;
}

QStringList receiveCodes(const Json& transfer) {
    QStringList out;
    for (const auto& line : itemsOf(transfer)) {
        const QString code = jsonText(line, "item_code");
        // Each code appears once, in the order first seen.
        if (!out.contains(code)) out << code;
    }
    return out;
}

QString receivePrefill(const Json& transfer, const QString& code) {
    for (const auto& line : itemsOf(transfer))
        if (jsonText(line, "item_code") == code) return jsonText(line, "qty_shipped");
    return {};
}

std::optional<Json> receiveMap(const Json& transfer, const std::function<QString(const QString&)>& fieldText) {
    Json out = Json::object();
    for (const auto& line : itemsOf(transfer)) {
        const QString code = jsonText(line, "item_code");
        const auto qty = quantityOf(fieldText(code));
        if (!qty) return std::nullopt;
        // Lines sharing a code write the same key with the same field's quantity.
        out[str(code)] = *qty;
    }
    return out;
}

QList<qint64> fulfilKeys(const Json& request) {
    QList<qint64> out;
    for (const auto& line : itemsOf(request)) {
        const auto id = integerOf(line, "itemId");
        if (id && !out.contains(*id)) out << *id;
    }
    return out;
}

QString fulfilPrefill(const Json& request, qint64 itemId) {
    // A line without an integer itemId never matches, so its prefill stays empty.
    for (const auto& line : itemsOf(request))
        if (integerOf(line, "itemId") == itemId) return jsonText(line, "orderedQty");
    return {};
}

std::optional<Json> fulfilLines(const Json& request, const std::function<QString(qint64)>& fieldText) {
    Json out = Json::array();
    for (const auto& line : itemsOf(request)) {
        const auto id = integerOf(line, "itemId");
        // A line without a readable integer itemId fails the whole payload, just as an unreadable
        // quantity does; repeated ids each add their own entry.
        if (!id) return std::nullopt;
        const auto qty = quantityOf(fieldText(*id));
        if (!qty) return std::nullopt;
        out.push_back(Json{{"itemId", *id}, {"qty", *qty}});
    }
    return out;
}

}  // namespace TransferRules
