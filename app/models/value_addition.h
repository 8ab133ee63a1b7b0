#pragma once
#include <QList>
#include <QString>
#include <optional>

#include "support/date_time.h"
#include "support/json.h"

// One input line of a value-addition run (a row of "value_addition_inputs").
class ValueAdditionInput {
public:
    std::optional<qint64> id;
    qint64 itemId = 0;
    std::optional<QString> itemName;  // joined from "items"
    double quantity = 0;
    double costPrice = 0;  // per unit when the run was started

    // "valueAdditionId" must be an integer or null; it is not kept.
    static ValueAdditionInput fromMap(const Json& row, std::optional<QString> itemName = {});

    bool operator==(const ValueAdditionInput&) const = default;
};

// One production run that turns input items into an output item (a row of "value_additions").
// Status "PENDING" (inputs taken from stock), "COMPLETED" (output put into stock) or "CANCELLED".
class ValueAddition {
public:
    std::optional<qint64> id;
    DateTime dateTime;
    qint64 cashierId = 0;
    qint64 outputItemId = 0;
    double expectedOutputQuantity = 0;
    std::optional<double> actualOutputQuantity;  // absent until completed
    QString status;
    double totalCost = 0;
    std::optional<QString> notes;
    bool isSynced = false;
    QList<ValueAdditionInput> inputs;

    static ValueAddition fromMap(const Json& row, QList<ValueAdditionInput> inputs = {});
    // Without the inputs.
    Json toMap() const;

    bool operator==(const ValueAddition&) const = default;
};
