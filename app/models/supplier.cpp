/*
 * Reads a supplier from a row map and writes the same four keys back. The name is required, and
 * the id, phone and email may be empty.
 */
#include "supplier.h"

#include "models/map_read.h"

using namespace mapread;

Supplier Supplier::fromMap(const Json& row) {
    requireMap(row, "a supplier");
    Supplier s;
    s.id = optInt(row, "id");
    s.name = requireText(row, "name");
    s.phone = optText(row, "phone");
    s.email = optText(row, "email");
    return s;
}

Json Supplier::toMap() const {
    return Json{{"id", jsonOpt(id)}, {"name", str(name)}, {"phone", jsonOpt(phone)}, {"email", jsonOpt(email)}};
}
