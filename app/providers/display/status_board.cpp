/*
 * Turns the till's order and catalogue JSON into what the status board draws. Free functions in
 * StatusBoard pick one column's orders and format each ticket's pickup number, time and item list.
 * OrderTicketModel holds one column's tickets and MenuModel holds the menu rows. Each model is
 * rebuilt by its set method and compared with what it already holds, so unchanged data causes no
 * view update. MenuModel reports a fixed kMenuRows rows that cycle through its entries.
 */
#include "providers/display/status_board.h"

namespace StatusBoard {

const QList<Column>& orderColumns() {
    // Built once, on the first call. Each status must equal an order's "status" text exactly for
    // ordersWithStatus to place the order in that column.
    static const QList<Column> columns = {
        {QStringLiteral("Pending"), QStringLiteral("RECEIVED"), QColor::fromRgb(0x7DB0F2)},
        {QStringLiteral("Processing"), QStringLiteral("PREPARING"), QColor::fromRgb(0xF6B95A)},
        {QStringLiteral("Ready for Collection"), QStringLiteral("READY FOR PICKUP"), readyGreen()},
    };
    return columns;
}

QColor menuColour() { return QColor::fromRgb(0xE8571F); }
QColor readyGreen() { return QColor::fromRgb(0x6FDD9C); }

QString pickupNumber(const Json& order) {
    const QString barcode = jsonText(order, "order_barcode");
    // Barcodes shorter than four characters are shown whole, so "A12" stays "A12".
    return barcode.size() >= 4 ? barcode.right(4) : barcode;
}

QString itemsText(const Json& order) {
    QStringList names;
    const auto it = order.find("items");
    // A missing or non-array "items" gives an empty string; non-object entries are skipped rather
    // than shown blank.
    if (it != order.end() && it->is_array())
        for (const auto& entry : *it)
            if (entry.is_object()) names << jsonText(entry, "itemName");
    return names.join(QStringLiteral(", "));
}

QString ticketTime(const Json& order, const DateTime& now) {
    const auto parsed = DateTime::parse(jsonText(order, "dateTime"));
    // An absent or unparsable "dateTime" shows the current time passed in, so every ticket has a
    // time.
    return (parsed ? *parsed : now).format(QStringLiteral("HH:mm"));
}

QList<Json> ordersWithStatus(const Json& orders, const QString& status) {
    QList<Json> out;
    if (!orders.is_array()) return out;
    // A case-sensitive exact match; non-object orders and a non-array list are skipped.
    for (const auto& o : orders)
        if (o.is_object() && jsonText(o, "status") == status) out.append(o);
    return out;
}

QString emptyText(const QString& status) {
    // Only "Pending" is renamed. For example, "Ready for Collection" gives "No orders ready for
    // collection."
    return QStringLiteral("No orders ") +
           (status == QLatin1String("Pending") ? QStringLiteral("received") : status.toLower()) + QLatin1Char('.');
}

QList<MenuEntry> menuEntries(const Json& catalogue) {
    QList<MenuEntry> out;
    if (catalogue.is_array())
        for (const auto& c : catalogue) {
            if (!c.is_object()) continue;
            MenuEntry e{jsonText(c, "name"), jsonText(c, "category", QStringLiteral("General")), jsonText(c, "price"),
                        std::nullopt};
            // This covers a "category" that is present but empty; the fallback passed to jsonText
            // covers a missing one.
            if (e.category.isEmpty()) e.category = QStringLiteral("General");
            const auto image = c.find("imagePath");
            if (image != c.end() && image->is_string()) e.imagePath = qstr(image->get<std::string>());
            out.append(e);
        }
    // The result is never empty. With no usable entries, including a catalogue of only
    // non-objects, the demo menu is returned, and MenuModel::entry relies on this for its modulo.
    if (!out.isEmpty()) return out;
    return {{"Cappuccino", "Coffee", "KES 350", {}},     {"Butter Croissant", "Bakery", "KES 250", {}},
            {"Full Breakfast", "Kitchen", "KES 650", {}}, {"Garden Salad", "Healthy", "KES 480", {}},
            {"Beef Burger", "Kitchen", "KES 720", {}},    {"Penne Arrabbiata", "Pasta", "KES 590", {}},
            {"Fresh Juice", "Drinks", "KES 280", {}},     {"Carrot Cake", "Bakery", "KES 320", {}}};
}

}  // namespace StatusBoard

OrderTicketModel::OrderTicketModel(QString status, QObject* parent)
    : QAbstractListModel(parent), status_(std::move(status)) {}

void OrderTicketModel::setOrders(const Json& orders, const DateTime& now) {
    QList<Ticket> next;
    for (const auto& o : StatusBoard::ordersWithStatus(orders, status_))
        next.append({StatusBoard::pickupNumber(o), StatusBoard::ticketTime(o, now), StatusBoard::itemsText(o)});
    if (next == tickets_) return;  // the clock's redraws keep the view's scroll
    // A full reset, since a column's tickets can change in number and order at once.
    beginResetModel();
    tickets_ = std::move(next);
    endResetModel();
}

int OrderTicketModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(tickets_.size()); }

QVariant OrderTicketModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= tickets_.size()) return {};
    const Ticket& t = tickets_.at(index.row());
    switch (role) {
    case pickupRole: return t.pickup;
    case timeRole: return t.time;
    case itemsRole:
    // itemsRole and DisplayRole give the same text.
    case Qt::DisplayRole: return t.items;
    default: return {};
    }
}

void MenuModel::setCatalogue(const Json& catalogue) {
    auto next = StatusBoard::menuEntries(catalogue);
    // MenuEntry has no equality operator, so the lists are compared field by field, in order.
    bool same = next.size() == entries_.size();
    for (int i = 0; same && i < next.size(); ++i)
        same = next[i].name == entries_[i].name && next[i].category == entries_[i].category &&
               next[i].price == entries_[i].price && next[i].imagePath == entries_[i].imagePath;
    if (same) return;
    entries_ = std::move(next);
    // The row count is fixed at kMenuRows, so a content change is reported as dataChanged over
    // every row instead of a reset.
    emit dataChanged(index(0), index(StatusBoard::kMenuRows - 1));
}

int MenuModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : StatusBoard::kMenuRows; }

// Rows cycle through the entries: with 8 entries, row 10 shows entry 2. The modulo never divides
// by zero, because menuEntries never returns an empty list.
const StatusBoard::MenuEntry& MenuModel::entry(int row) const { return entries_.at(row % entries_.size()); }

QVariant MenuModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= StatusBoard::kMenuRows) return {};
    const auto& e = entry(index.row());
    switch (role) {
    case nameRole:
    case Qt::DisplayRole: return e.name;
    case categoryRole: return e.category;
    case priceRole: return e.price;
    // An entry without a picture gives an empty string.
    case imageRole: return e.imagePath.value_or(QString());
    default: return {};
    }
}
