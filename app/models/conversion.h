#pragma once
#include <QList>
#include <QString>
#include <optional>

#include "support/date_time.h"
#include "support/json.h"

// One output line of a conversion (a row of "conversion_outputs"); the store writes the row.
class ConversionOutput {
public:
    std::optional<qint64> id;
    qint64 itemId = 0;
    std::optional<QString> itemName;  // joined from "items"
    double quantity = 0;
    double costPrice = 0;

    // "conversionId" must be an integer or null; it is not kept.
    static ConversionOutput fromMap(const Json& row, std::optional<QString> itemName = {});

    bool operator==(const ConversionOutput&) const = default;
};

// One input item broken down into output items (a row of "conversions"). The automatic build at a
// sale writes one too, with the notes "Auto-Build".
class Conversion {
public:
    std::optional<qint64> id;
    DateTime dateTime;
    qint64 cashierId = 0;
    qint64 inputItemId = 0;
    double inputQuantity = 0;  // spoilage included
    double inputCost = 0;
    double spoilageQuantity = 0;
    QList<ConversionOutput> outputs;
    std::optional<QString> notes;
    bool isSynced = false;

    static Conversion fromMap(const Json& row, QList<ConversionOutput> outputs = {});
    // Without the outputs.
    Json toMap() const;

    bool operator==(const Conversion&) const = default;
};
