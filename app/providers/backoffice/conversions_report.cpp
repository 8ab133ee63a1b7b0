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
    const qsizetype from = furtherPage ? conversionsSize_ : 0;
    conversionsData_ = conversions.constData();
    conversionsSize_ = conversions.size();
    valueAdditionsData_ = valueAdditions.constData();
    valueAdditionsSize_ = valueAdditions.size();
    firstConversionId_ = conversions.isEmpty() ? std::nullopt : conversions.first().id;
    lastConversionId_ = conversions.isEmpty() ? std::nullopt : conversions.last().id;
    if (!furtherPage) {
        names_.clear();
        asked_.clear();
    }
    QSet<qint64> ids;
    for (qsizetype i = from; i < conversions.size(); ++i)
        if (!asked_.contains(conversions[i].inputItemId)) ids.insert(conversions[i].inputItemId);
    if (!furtherPage)
        for (const auto& v : valueAdditions) ids.insert(v.outputItemId);
    if (ids.isEmpty()) return false;
    ask(ids);
    return true;
}

void ProductionNames::ask(const QSet<qint64>& ids) {
    std::string list = "[";
    for (qint64 id : ids) {
        if (list.size() > 1) list += ',';
        list += std::to_string(id);
    }
    list += ']';
    SqliteStatement st = DatabaseService::instance().database().cached(
        "SELECT id, name FROM items WHERE id IN (SELECT value FROM json_each(?))");
    st.bind(1, list);
    while (st.step()) names_.insert(st.columnInt(0), st.columnText(1));
    asked_.unite(ids);
}

QString ProductionNames::name(qint64 itemId) const {
    return names_.value(itemId, QStringLiteral("Deleted Item"));
}

namespace ConversionsReport {

bool isAutomatic(const Conversion& conversion) { return conversion.notes == QStringLiteral("Auto-Build"); }

QList<Event> events(const QList<Conversion>& conversions, const QList<ValueAddition>& valueAdditions, Mode mode) {
    QList<Event> out;
    out.reserve(conversions.size() + valueAdditions.size());
    for (const auto& c : conversions) {
        const bool automatic = isAutomatic(c);
        if ((mode == Mode::automatic && !automatic) || (mode == Mode::manual && automatic)) continue;
        out.append(Event{true, c, {}});
    }
    if (mode != Mode::automatic)
        for (const auto& v : valueAdditions) out.append(Event{false, {}, v});
    std::stable_sort(out.begin(), out.end(), [](const Event& a, const Event& b) { return a.dateTime() > b.dateTime(); });
    return out;
}

QString csv(const QList<Event>& events, const ProductionNames& names) {
    QString text = QStringLiteral("Type,Date,Item,Status,Quantity,Cost,Spoilage,Mode\n");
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
            text += QStringLiteral("Value Addition,") + date + comma + names.name(v.outputItemId) + comma + v.status +
                    comma + numberText(v.actualOutputQuantity.value_or(v.expectedOutputQuantity)) + comma +
                    numberText(v.totalCost) + QStringLiteral(",0,Manual");
        }
        text += QLatin1Char('\n');
    }
    return text;
}

}  // namespace ConversionsReport
