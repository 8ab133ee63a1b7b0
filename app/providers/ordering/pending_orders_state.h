#pragma once
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <optional>

#include "models/item.h"
#include "models/pre_order.h"

class InventoryProvider;

// The pre-order board without widgets: the search and status filter, the grid's columns and
// scale, the texts of a card, which cards are collapsed, and the actions PROCESS, READY,
// checkout at the till and VOID.
class PendingOrdersState : public QObject {
    Q_OBJECT
public:
    static inline const QStringList kStatuses{QStringLiteral("All"),        QStringLiteral("Pending"),
                                              QStringLiteral("Processing"), QStringLiteral("Ready for Collection"),
                                              QStringLiteral("Completed"),  QStringLiteral("Cancelled")};

    explicit PendingOrdersState(InventoryProvider& store, QObject* parent = nullptr);

    InventoryProvider& store() const { return store_; }

    const QString& searchQuery() const { return searchQuery_; }
    void setSearchQuery(const QString& text);
    const QString& statusFilter() const { return statusFilter_; }
    void setStatusFilter(const QString& status);
    QList<PreOrder> _getFilteredOrders(const QList<PreOrder>& orders) const;
    // The active orders under "All" and the active statuses; the ended orders of this
    // terminal's store under "Completed" and "Cancelled".
    QList<PreOrder> shownOrders() const;
    // "No matching orders found" while searching, else "No pending pre-orders".
    QString emptyText() const;
    bool emptyShowsCreateButton() const { return searchQuery_.isEmpty(); }

    // ---- Layout by window width ----
    static bool isCompact(int width) { return width < 800; }
    static double scaleFor(int width);
    static bool isWide(int width) { return width > 900; }
    static int columnsFor(int width);

    // ---- A card's texts ----
    static QString shortNumber(const QString& orderNumber);  // "#" + the last four characters
    static QString timeText(const PreOrder& order);          // "HH:mm"
    static QString subtitle(const PreOrder& order);          // "Mar 05, 14:30 • Guest"
    static QString amountText(double amount);                // "KSh 5,679"
    static QString lineText(const PreOrderItem& line, const QString& priceText);  // "2.0 pcs x KSh 150.00"
    QString lineText(const PreOrderItem& line) const;
    static QString pickupText(const PreOrder& order);        // "PICKUP: <notes>", empty without notes
    // "PROCESS" for "Pending", "READY" for "Processing", else none.
    static std::optional<QString> advanceLabel(const QString& status);
    static QString checkoutLabel(const QString& status);     // "CHECKOUT AT POS" or "POS"
    // A completed or cancelled order is shown without buttons: it is neither fulfilled, edited
    // nor voided again.
    static bool hasActions(const QString& status);
    // The money summary's last row. A completed order was paid at the till when it was
    // collected: what was left after the deposit shows as paid there, not as still due.
    struct BalanceRow {
        QString label;  // "Balance Due" or "Paid at Collection"
        double amount;
        bool due;       // shown as owed
    };
    static BalanceRow balanceRow(const PreOrder& order);

    bool isCollapsed(const QString& orderNumber) const { return collapsed_.contains(orderNumber); }
    void toggleCollapsed(const QString& orderNumber);
    bool isBusy(qint64 id) const { return busy_.contains(id); }

    // A line's catalogue item, looked up once per id.
    std::optional<Item> lineItem(qint64 itemId);

    // PROCESS or READY; a tap while the order's request runs does nothing.
    QCoro::Task<> advance(PreOrder order);
    // CHECKOUT AT POS / POS: the order goes to the till.
    void checkout(const PreOrder& order);
    // YES, CANCEL: true when the dialog closes.
    QCoro::Task<bool> cancel(PreOrder order);

signals:
    void changed();
    void toast(const QString& message, bool isError);

private:
    InventoryProvider& store_;
    QString searchQuery_;
    QString statusFilter_ = QStringLiteral("All");
    QSet<QString> collapsed_;
    QSet<qint64> busy_;
    QHash<qint64, std::optional<Item>> itemCache_;
    // The ended orders of the chosen final status, read again after each change of the store.
    mutable std::optional<QList<PreOrder>> closed_;
};
