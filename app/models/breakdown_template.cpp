/*
 * Builds breakdown templates and their default outputs from database rows. The caller supplies the
 * joined item names and the output list, and toMap writes only the template's own columns.
 */
#include "breakdown_template.h"

#include "models/map_read.h"

using namespace mapread;

BreakdownTemplateOutput BreakdownTemplateOutput::fromMap(const Json& row, std::optional<QString> itemName) {
    requireMap(row, "a breakdown template output");
    // The template id is type-checked but not stored; an output belongs to whichever template's
    // list the caller puts it in.
    checkIntOrNull(row, "templateId");
    BreakdownTemplateOutput o;
    o.id = optInt(row, "id");
    o.itemId = requireInt(row, "itemId");
    o.itemName = std::move(itemName);
    o.defaultQty = requireReal(row, "defaultQty");
    o.defaultCost = requireReal(row, "defaultCost");
    return o;
}

BreakdownTemplate BreakdownTemplate::fromMap(const Json& row, QList<BreakdownTemplateOutput> outputs,
                                             std::optional<QString> inputItemName) {
    requireMap(row, "a breakdown template");
    BreakdownTemplate t;
    t.id = optInt(row, "id");
    const auto name = optText(row, "name");
    // A missing name becomes "Template #7" for id 7, or just "Template #" when the id is missing
    // too.
    t.name = name ? *name : QStringLiteral("Template #") + (t.id ? QString::number(*t.id) : QString());
    t.inputItemId = requireInt(row, "parentItemId");
    t.inputItemName = std::move(inputItemName);
    t.outputs = std::move(outputs);
    return t;
}

Json BreakdownTemplate::toMap() const {
    return Json{{"id", jsonOpt(id)}, {"name", str(name)}, {"parentItemId", inputItemId}, {"isSynced", 0}};
}
