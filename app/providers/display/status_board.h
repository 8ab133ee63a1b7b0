#pragma once
#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QString>
#include <optional>

#include "support/date_time.h"
#include "support/json.h"

// The order status board of the customer display: which orders go in which column and what
// each ticket and menu row says.
namespace StatusBoard {

struct Column {
    QString status;  // the orders' "status" value
    QString title;
    QColor colour;
};
// RECEIVED, PREPARING, READY FOR PICKUP, left to right.
const QList<Column>& orderColumns();
QColor menuColour();
QColor readyGreen();

// The last four characters of the order number ("ORD-20261213-HUB-B007" gives "B007").
QString pickupNumber(const Json& order);
// The items' names joined with ", ".
QString itemsText(const Json& order);
// "HH:mm" of the order's time; the current time when it has none.
QString ticketTime(const Json& order, const DateTime& now);
// The orders of one status, in the order received.
QList<Json> ordersWithStatus(const Json& orders, const QString& status);
// "No orders received." for "Pending", else "No orders <status lower-cased>.".
QString emptyText(const QString& status);

struct MenuEntry {
    QString name, category, price;
    std::optional<QString> imagePath;
};
// The catalogue, or the demo menu while it is empty.
QList<MenuEntry> menuEntries(const Json& catalogue);
constexpr int kMenuRows = 1000;

}  // namespace StatusBoard

// One column's tickets for a list view.
class OrderTicketModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { pickupRole = Qt::UserRole + 1, timeRole, itemsRole };
    explicit OrderTicketModel(QString status, QObject* parent = nullptr);
    const QString& status() const { return status_; }
    // Takes this column's orders from the whole list.
    void setOrders(const Json& orders, const DateTime& now);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    struct Ticket {
        QString pickup, time, items;
        bool operator==(const Ticket&) const = default;
    };
    QString status_;
    QList<Ticket> tickets_;
};

// The menu column: kMenuRows rows repeating the entries.
class MenuModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { nameRole = Qt::UserRole + 1, categoryRole, priceRole, imageRole };
    using QAbstractListModel::QAbstractListModel;
    void setCatalogue(const Json& catalogue);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const StatusBoard::MenuEntry& entry(int row) const;

private:
    QList<StatusBoard::MenuEntry> entries_ = StatusBoard::menuEntries(Json::array());
};
