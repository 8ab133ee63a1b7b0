/*
 * Keeps the names of the items that loaded production records point at, and builds the merged
 * report of breakdowns and value additions. Refresh decides from the list buffers, sizes and the
 * first and last ids whether the lists were reloaded, grew by a page, or are unchanged. It then
 * asks one query for the ids it has not yet read. Names are held in two parallel arrays sorted by
 * id, and name lookups binary-search them. Events filters by mode and sorts newest first, and csv
 * writes them using the names for the item column.
 */
#include "providers/backoffice/conversions_report.h"

#include <algorithm>

#include "services/database/database_service.h"
#include "support/number_text.h"

bool ProductionNames::refresh(const QList<Conversion>& conversions, const QList<ValueAddition>& valueAdditions) {
    // The store state replaces its lists when it reloads them, and a notification without a
    // reload leaves them as they were.
    if (conversions.constData() == conversionsData_ && conversions.size() == conversionsSize_ &&
        valueAdditions.constData() == valueAdditionsData_ && valueAdditions.size() == valueAdditionsSize_)
        return false;
    // A further page keeps the breakdowns before it and the runs as they were; a reload starts
    // again from its first page.
    const bool furtherPage = conversionsSize_ > 0 && conversions.size() > conversionsSize_ &&
                             valueAdditions.constData() == valueAdditionsData_ &&
                             valueAdditions.size() == valueAdditionsSize_ &&
                             conversions.first().id == firstConversionId_ &&
                             conversions[conversionsSize_ - 1].id == lastConversionId_;
    // For example, 50 breakdowns before and 100 now as a further page reads ids from index 50
    // onward only.
    const qsizetype from = furtherPage ? conversionsSize_ : 0;
    conversionsData_ = conversions.constData();
    conversionsSize_ = conversions.size();
    valueAdditionsData_ = valueAdditions.constData();
    valueAdditionsSize_ = valueAdditions.size();
    firstConversionId_ = conversions.isEmpty() ? std::nullopt : conversions.first().id;
    lastConversionId_ = conversions.isEmpty() ? std::nullopt : conversions.last().id;
    // A reload drops every name, so items renamed or deleted since are read again.
    if (!furtherPage) {
        ids_.clear();
        names_.clear();
    }
    std::vector<qint64> ids;
    ids.reserve(conversions.size() - from + (furtherPage ? 0 : valueAdditions.size()));
    for (qsizetype i = from; i < conversions.size(); ++i) ids.push_back(conversions[i].inputItemId);
    if (!furtherPage)
        for (const auto& v : valueAdditions) ids.push_back(v.outputItemId);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    // Ids already asked for are dropped, and ids_ being sorted allows the binary search. After a
    // reload ids_ is empty, so nothing is dropped.
    std::erase_if(ids, [this](qint64 id) { return std::binary_search(ids_.begin(), ids_.end(), id); });
    // A reload whose records name no item still counts as not queried, even though the old names
    // were cleared.
    if (ids.empty()) return false;
    ask(ids);
    return true;
}

void ProductionNames::ask(const std::vector<qint64>& ids) {
    std::vector<std::optional<QString>> found(ids.size());
    // The ids are sent as one JSON array text such as [3,7,12], which json_each unpacks in the
    // query.
    std::string list = "[";
    list.reserve(ids.size() * 8);
    for (qint64 id : ids) {
        if (list.size() > 1) list += ',';
        list += std::to_string(id);
    }
    list += ']';
    // The ids lead, each looked up by its key, in their (sorted) order.
    SqliteStatement st = DatabaseService::instance().database().cached(
        "SELECT i.id, i.name FROM json_each(?) j CROSS JOIN items i ON i.id = j.value");
    st.bind(1, list);
    auto at = ids.begin();
    while (st.step()) {
        const qint64 id = st.columnInt(0);
        // Rows usually come back in the order of the ids, so the cursor advances by one. If a row
        // is out of step, lower_bound finds its place again.
        if (at == ids.end() || *at != id) at = std::lower_bound(ids.begin(), ids.end(), id);
        if (at == ids.end() || *at != id) continue;
        // An id with no matching item row keeps an empty name, which name() shows as "Deleted
        // Item".
        found[at - ids.begin()] = st.columnText(1);
        ++at;
    }
    // With no earlier names, which is the case after a reload or the first read, the new arrays
    // are taken as they are.
    if (ids_.empty()) {
        ids_ = ids;
        names_ = std::move(found);
        return;
    }
    // A further page: merged into the ids asked before.
    std::vector<qint64> mergedIds;
    std::vector<std::optional<QString>> mergedNames;
    mergedIds.reserve(ids_.size() + ids.size());
    mergedNames.reserve(ids_.size() + ids.size());
    size_t a = 0, b = 0;
    // A two-way merge of two sorted arrays. Refresh removed every id already held, so no id
    // appears twice and the result stays sorted.
    while (a < ids_.size() || b < ids.size()) {
        if (b == ids.size() || (a < ids_.size() && ids_[a] < ids[b])) {
            mergedIds.push_back(ids_[a]);
            mergedNames.push_back(std::move(names_[a++]));
        } else {
            mergedIds.push_back(ids[b]);
            mergedNames.push_back(std::move(found[b++]));
        }
    }
    ids_ = std::move(mergedIds);
    names_ = std::move(mergedNames);
}

QString ProductionNames::name(qint64 itemId) const {
    const auto at = std::lower_bound(ids_.begin(), ids_.end(), itemId);
    if (at == ids_.end() || *at != itemId) return QStringLiteral("Deleted Item");
    return names_[at - ids_.begin()].value_or(QStringLiteral("Deleted Item"));
}

namespace ConversionsReport {

// Only notes equal to exactly this text count, so any other or extra note makes a breakdown
// manual.
bool isAutomatic(const Conversion& conversion) { return conversion.notes == QStringLiteral("Auto-Build"); }

QList<Event> events(const QList<Conversion>& conversions, const QList<ValueAddition>& valueAdditions, Mode mode) {
    QList<Event> out;
    out.reserve(conversions.size() + valueAdditions.size());
    for (const auto& c : conversions) {
        const bool automatic = isAutomatic(c);
        // Automatic mode keeps only automatic breakdowns, manual mode keeps only the others, and
        // all mode keeps both.
        if ((mode == Mode::automatic && !automatic) || (mode == Mode::manual && automatic)) continue;
        out.append(Event{true, c, {}});
    }
    if (mode != Mode::automatic)
        for (const auto& v : valueAdditions) out.append(Event{false, {}, v});
    // The sort is stable, so events with the same time keep breakdowns before value additions,
    // each in its loaded order.
    std::stable_sort(out.begin(), out.end(), [](const Event& a, const Event& b) { return a.dateTime() > b.dateTime(); });
    return out;
}

QString csv(const QList<Event>& events, const ProductionNames& names) {
    QString text = QStringLiteral("Type,Date,Item,Status,Quantity,Cost,Spoilage,Mode\n");
    // Reserves about 80 characters per event, so that the appends rarely reallocate.
    text.reserve(text.size() + events.size() * 80);
    const QString comma = QStringLiteral(",");
    for (const auto& e : events) {
        const QString date = e.dateTime().format(QStringLiteral("yyyy-MM-dd HH:mm"));
        if (e.isBreakdown) {
            const Conversion& c = e.conversion;
            text += QStringLiteral("Breakdown,") + date + comma + names.name(c.inputItemId) +
                    QStringLiteral(",Completed,") + numberText(c.inputQuantity) + comma + numberText(c.inputCost) +
                    comma + numberText(c.spoilageQuantity) + comma +
                    (isAutomatic(c) ? QStringLiteral("Auto") : QStringLiteral("Manual"));
        } else {
            const ValueAddition& v = e.valueAddition;
            // The quantity is the actual output when one was recorded, else the expected output.
            // Value additions always write spoilage 0 and mode Manual.
            text += QStringLiteral("Value Addition,") + date + comma + names.name(v.outputItemId) + comma + v.status +
                    comma + numberText(v.actualOutputQuantity.value_or(v.expectedOutputQuantity)) + comma +
                    numberText(v.totalCost) + QStringLiteral(",0,Manual");
        }
        text += QLatin1Char('\n');
    }
    return text;
}

}  // namespace ConversionsReport
