#pragma once
#include <QList>
#include <QString>
#include <optional>

#include "support/json.h"

// One default output of a breakdown template (a row of "conversion_template_outputs").
class BreakdownTemplateOutput {
public:
    std::optional<qint64> id;
    qint64 itemId = 0;
    std::optional<QString> itemName;  // joined from "items"
    double defaultQty = 0;
    double defaultCost = 0;

    // "templateId" must be an integer or null; it is not kept.
    static BreakdownTemplateOutput fromMap(const Json& row, std::optional<QString> itemName = {});

    bool operator==(const BreakdownTemplateOutput&) const = default;
};

// A saved breakdown of one input item into default outputs (a row of "conversion_templates";
// the input item is the column "parentItemId").
class BreakdownTemplate {
public:
    std::optional<qint64> id;
    QString name;
    qint64 inputItemId = 0;
    std::optional<QString> inputItemName;  // joined from "items"
    QList<BreakdownTemplateOutput> outputs;

    // The input item under its column's name.
    qint64 parentItemId() const { return inputItemId; }

    // A row without a name reads as "Template #<id>".
    static BreakdownTemplate fromMap(const Json& row, QList<BreakdownTemplateOutput> outputs = {},
                                     std::optional<QString> inputItemName = {});
    // "id", "name", "parentItemId", "isSynced" (always 0); without the outputs.
    Json toMap() const;

    bool operator==(const BreakdownTemplate&) const = default;
};
