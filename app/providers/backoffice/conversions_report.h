#pragma once
#include <QList>
#include <QString>
#include <optional>
#include <vector>

#include "models/conversion.h"
#include "models/value_addition.h"

// The names of the items the loaded production records point at, read in one query each time
// the store state reloads those records, so cards never query per paint and an item beyond the
// pick list still reads by its name.
class ProductionNames {
public:
    // Reads the names when the lists are not the ones read last (a reload gives new lists);
    // a further page of breakdowns only asks for the ids it brings. True when it queried.
    bool refresh(const QList<Conversion>& conversions, const QList<ValueAddition>& valueAdditions);
    // "Deleted Item" for an id no item has.
    QString name(qint64 itemId) const;

private:
    // Reads the names of ids not asked for yet (sorted, each once).
    void ask(const std::vector<qint64>& ids);

    const void* conversionsData_ = nullptr;
    const void* valueAdditionsData_ = nullptr;
    qsizetype conversionsSize_ = -1;
    qsizetype valueAdditionsSize_ = -1;
    std::optional<qint64> firstConversionId_;
    std::optional<qint64> lastConversionId_;
    // The ids asked for, sorted, with their names (none: no item has the id). Sorted arrays
    // rather than a hash: a reload over every record of a long period fills them at once.
    std::vector<qint64> ids_;
    std::vector<std::optional<QString>> names_;
};

// The report of the production events of the period: breakdowns and value additions merged.
namespace ConversionsReport {

enum class Mode { all, manual, automatic };

// The automatic build at a sale writes these notes and no other mark.
bool isAutomatic(const Conversion& conversion);

struct Event {
    bool isBreakdown = true;
    Conversion conversion;        // when isBreakdown
    ValueAddition valueAddition;  // otherwise
    const DateTime& dateTime() const { return isBreakdown ? conversion.dateTime : valueAddition.dateTime; }
};

// The loaded breakdowns, then the value additions, filtered by mode and sorted newest first.
// "Manual" keeps everything but the automatic breakdowns.
QList<Event> events(const QList<Conversion>& conversions, const QList<ValueAddition>& valueAdditions, Mode mode);

// "Type,Date,Item,Status,Quantity,Cost,Spoilage,Mode" and one unquoted line per event, each
// ended with a line feed; numbers in their shortest form.
QString csv(const QList<Event>& events, const ProductionNames& names);

inline const QString kReportName = QStringLiteral("conversions_report");

}  // namespace ConversionsReport
