#pragma once
#include <QString>
#include <optional>

#include "models/item.h"
#include "providers/store/money_format.h"

// What the sale screen's widgets draw, worked out without widgets: the layout by window
// size, the grid's columns, a product card's badges and a cart line's texts.
namespace till_view {

// The side cart: a window wider than 950 with the extractable cart off.
bool isWideLayout(int width, bool useExtractableCart);
// The shorter side of the window is above 600.
bool isTablet(int width, int height);
// The product grid's columns: the setting when 1 or more, else base / scale rounded
// (halves up) and held to 1..6, base 6 wide, 5 on a tablet, 3 otherwise.
int gridColumns(int gridCountSetting, double uiScale, bool wide, bool tablet);
// The card's shape, width over height.
double cardAspect(double uiScale, bool wide);

// A counted quantity without decimals when whole, else 3 decimals less trailing zeros;
// a weighed one with exactly 3.
QString quantityText(double qty, bool weighted);

struct ProductCard {
    bool outOfStock = false;
    bool onSale = false;
    std::optional<QString> stockBadge;    // none for a service item
    bool stockBadgeWarn = false;          // orange: nothing available
    std::optional<QString> reservedLine;  // "Res: 2"
    QString codeBadge;
    QString priceText;                    // "KSh 100/pc"
    std::optional<QString> offerText;     // on sale: "KSh 90/pc"

    static ProductCard of(const Item& item, bool labelPrintingMode, const MoneyFormat& money);
};

// The till top bar's store name: upper case and whole; the bar cuts it only where it lacks the room.
QString storeNameLine(const QString& storeName);
// The cashier line: the name in upper case, "GUEST" when nobody is logged in.
QString cashierLine(const std::optional<QString>& cashierName);

// The weighing dialog's confirm button: a weight above 0.005 kg, or a counted item in
// label printing mode.
bool canConfirmWeight(double effectiveWeight, bool labelPrintingMode, bool itemWeighted);

// The floating pre-order buttons at the lower left: each shows only while its screen can
// be opened; the order board also needs listed orders and none being fulfilled.
struct PreOrderButtons {
    bool newOrder = false;
    bool kiosk = false;
    bool orderBoard = false;
    QString badge;  // the pending order count on the order board
    int bottom = 20;  // from the screen's lower edge

    bool any() const { return newOrder || kiosk || orderBoard; }
};
struct PreOrderPages {
    bool ordering = false;
    bool kiosk = false;
    bool board = false;
};
PreOrderButtons preOrderButtons(bool systemEnabled, int pendingOrders, bool fulfilling, bool wide,
                                const PreOrderPages& pages);

}  // namespace till_view
