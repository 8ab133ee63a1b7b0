/*
 * Converts auto-build components to and from row maps. fromMap keeps a joined componentName, but
 * toMap drops it, so a round trip loses it.
 */
#include "item_component.h"

#include "models/map_read.h"

using namespace mapread;

ItemComponent ItemComponent::fromMap(const Json& row) {
    requireMap(row, "an item component");
    ItemComponent c;
    c.id = optInt(row, "id");
    c.childItemId = requireInt(row, "childItemId");
    c.componentItemId = requireInt(row, "componentItemId");
    // A missing or null ratio reads as 1.0, the same as the field's default.
    c.ratio = readReal(row, "ratio", 1.0);
    c.componentName = optText(row, "componentName");
    c.isSynced = readFlag(row, "isSynced");
    return c;
}

Json ItemComponent::toMap() const {
    return Json{{"id", jsonOpt(id)},
                {"childItemId", childItemId},
                {"componentItemId", componentItemId},
                {"ratio", ratio},
                {"isSynced", jsonFlag(isSynced)}};
}
