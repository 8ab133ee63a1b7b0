/*
 * Converts a category between a database row map, which must carry a name, and the Category model.
 */
#include "category.h"

#include "models/map_read.h"

using namespace mapread;

Category Category::fromMap(const Json& row) {
    requireMap(row, "a category");
    Category c;
    c.id = optInt(row, "id");
    c.name = requireText(row, "name");
    return c;
}

Json Category::toMap() const { return Json{{"id", jsonOpt(id)}, {"name", str(name)}}; }
