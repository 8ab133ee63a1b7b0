/*
 * Supplies the landing carousel's eight fixed cards, built once on first use and returned by
 * reference, and the two labels the carousel draws from a card and its page index. The cards are
 * listed in the order of their numbers, so a card's index is its number minus one.
 */
#include "providers/start/landing_setups.h"

namespace LandingSetups {

const QList<POSSetup>& setups() {
    // Each card gives, in order, its number, title, three tags, description, accent colour, icon
    // name and tint colour, following the field order of POSSetup.
    static const QList<POSSetup> list = {
        {"01", "Supermarket.", {"BARCODES", "FAST LANES", "WHOLESALE PRICING"},
         "Scan and go. Queues move, shelves stay counted, and wholesale customers get their own prices.",
         QColor::fromRgba(0xFFF26522), "shopping_cart", QColor::fromRgba(0xFFFFF5F0)},
        {"02", "Retail & shops.", {"VARIANTS", "SIZES", "STOCK BY BRANCH"},
         QString::fromUtf8("One shirt, four sizes, three colours \u2014 counted separately, wherever it's sitting."),
         QColor::fromRgba(0xFF2E3192), "checkroom", QColor::fromRgba(0xFFF0F2FF)},
        {"03", "Restaurant.", {"TABLES", "KITCHEN TICKETS", "SPLIT BILLS"},
         "Orders go straight to the kitchen. Bills split any way the table asks for.", QColor::fromRgba(0xFFED1C24),
         "restaurant", QColor::fromRgba(0xFFFFF0F0)},
        {"04", "Bar & club.", {"QUICK ROUNDS", "TABS", "FAST REORDERS"},
         "Reorder the last round in one tap. Tabs stay open until the customer closes them.",
         QColor::fromRgba(0xFF8E44AD), "local_bar", QColor::fromRgba(0xFFF9F0FF)},
        {"05", "Butchery.", {"MEAT CUTS", "WEIGHT SCALING", "COLD STORAGE"},
         "Precision weighing for primals and retail cuts. Integrated carcass management and waste tracking.",
         QColor::fromRgba(0xFFC0392B), "kebab_dining", QColor::fromRgba(0xFFFFF2F0)},
        {"06", "Grocery.", {"FRESH PRODUCE", "EXPIRY TRACKING", "LOYALTY"},
         QString::fromUtf8("From farm to fork \u2014 manage perishables with expiry alerts and reward your regular shoppers."),
         QColor::fromRgba(0xFF27AE60), "bakery_dining", QColor::fromRgba(0xFFF0FFF5)},
        {"07", "Wholesale.", {"BULK PRICING", "CREDIT CUSTOMERS", "STATEMENTS"},
         "Price tiers by quantity or by customer, with credit balances tracked on the account.",
         QColor::fromRgba(0xFFF39C12), "inventory", QColor::fromRgba(0xFFFFF9F0)},
        {"08", "Multi-branch.", {"ONE ACCOUNT", "EVERY LOCATION", "TRANSFERS"},
         "Compare branches on one screen and move stock from the one that has it to the one that needs it.",
         QColor::fromRgba(0xFF2980B9), "hub", QColor::fromRgba(0xFFF0F7FF)},
    };
    return list;
}

// The number is used as stored, so "05" gives "TYPE 05 / 08"; the total does not follow the size
// of the list.
QString typeLabel(const POSSetup& setup) { return QStringLiteral("TYPE ") + setup.number + QStringLiteral(" / 08"); }

QString buttonLabel(int currentPage, int count) {
    // With count 8, pages 0 to 6 give NEXT and page 7 gives GET STARTED; a count of 0 or 1 always
    // gives GET STARTED.
    return currentPage < count - 1 ? QStringLiteral("NEXT") : QStringLiteral("GET STARTED");
}

}  // namespace LandingSetups
