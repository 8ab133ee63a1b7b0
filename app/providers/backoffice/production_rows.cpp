#include "providers/backoffice/production_rows.h"

#include "support/typed_number.h"

namespace Production {

double readQty(const QString& text) { return TypedNumber::read(text, TypedNumber::quantity).value_or(0); }

Item placeholder(const QString& name, std::optional<qint64> id, double costPrice) {
    Item item;
    item.id = id;
    item.name = name;
    item.costPrice = costPrice;
    return item;
}

void removeRow(QList<Row>& rows, int index) {
    if (rows.size() <= 1 || index < 0 || index >= rows.size()) return;
    rows.removeAt(index);
}

}  // namespace Production
