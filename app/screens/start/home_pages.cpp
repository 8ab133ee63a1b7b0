/*
 * Maps page ids and dialog ids to the code that builds them, so the home shell can turn an id from
 * its page table into a widget or an open dialog. Two function-local static maps hold the entries:
 * one of screen factories that take a parent widget, and one of dialog openers that take a context
 * widget and a result callback. create and isAvailable look an id up in the screen map, and
 * openDialog looks it up in the dialog map. An unknown id gives null or false rather than an
 * error, so the caller can show its fallback page or note. Most screens are given the
 * InventoryProvider singleton when they are built.
 */
#include "screens/start/home_pages.h"

#include "screens/till/pos_screen.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>

#include "screens/start/user_guide_screen.h"
#include "providers/shell/theme_provider.h"
#include "providers/store/inventory_provider.h"
#include "providers/store/pending_cart.h"
#include "screens/backoffice/adjustments_tab.h"
#include "screens/backoffice/audit_trail_tab.h"
#include "screens/backoffice/conversions_tab.h"
#include "screens/backoffice/items_list_tab.h"
#include "screens/backoffice/stock_levels_tab.h"
#include "screens/cloud/cloud_link_screen.h"
#include "screens/cloud/inter_store_transfer_screen.h"
#include "screens/cloud/stock_request_screen.h"
#include "providers/devices/scale_test_provider.h"
#include "screens/devices/label_designer_screen.h"
#include "screens/ordering/kiosk_screen.h"
#include "screens/ordering/pending_orders_screen.h"
#include "screens/ordering/pre_order_screen.h"
#include "screens/reports/cashiers_tab.h"
#include "screens/reports/expenses_tab.h"
#include "screens/reports/members_tab.h"
#include "screens/reports/payment_methods_tab.h"
#include "screens/reports/profits_tab.h"
#include "screens/reports/reconciliation_tab.h"
#include "screens/reports/sales_reports_tab.h"
#include "screens/reports/suppliers_tab.h"
#include "screens/settings/settings_screen.h"
#include "screens/till/quick_expense_dialog.h"
#include "screens/till/till_dialogs.h"
#include "support/app_error.h"
#include "widgets/app_alert.h"
#include "widgets/app_dialog.h"
#include "widgets/page_watchdog.h"

namespace {

using Factory = std::function<QWidget*(QWidget*)>;

// One line per screen, kept in the home page table's order.
const std::map<QString, Factory>& factories() {
    // The map is built once, on the first call, and kept for the life of the program. A
    // function-local static is initialised thread-safely and does not depend on the start-up order
    // of globals in other files. Keys are ordered with QString's operator<, so ids match
    // case-sensitively.
    static const std::map<QString, Factory> table = {
        {QStringLiteral("pos"), [](QWidget* parent) -> QWidget* { return new PosScreen(parent); }},
        {QStringLiteral("guide"), [](QWidget* parent) -> QWidget* { return new UserGuideScreen(parent); }},
        {QStringLiteral("items"),
         [](QWidget* parent) -> QWidget* {
             // The tab is built with only the provider, and the parent goes to the PageWatchdog
             // that wraps it under the title "Item Management". This is the one entry in the map
             // that is wrapped this way.
             return new PageWatchdog(new ItemsListTab(InventoryProvider::instance()), QStringLiteral("Item Management"),
                                     parent);
         }},
        {QStringLiteral("stock_levels"),
         [](QWidget* parent) -> QWidget* { return new StockLevelsTab(InventoryProvider::instance(), parent); }},
        {QStringLiteral("adjustments"),
         [](QWidget* parent) -> QWidget* { return new AdjustmentsTab(InventoryProvider::instance(), parent); }},
        {QStringLiteral("audit_trail"),
         [](QWidget* parent) -> QWidget* { return new AuditTrailTab(InventoryProvider::instance(), parent); }},
        {QStringLiteral("conversions"),
         [](QWidget* parent) -> QWidget* { return new ConversionsTab(InventoryProvider::instance(), parent); }},
        {QStringLiteral("suppliers"),
         [](QWidget* parent) -> QWidget* { return new SuppliersTab(InventoryProvider::instance(), parent); }},
        {QStringLiteral("sales_reports"),
         [](QWidget* parent) -> QWidget* { return new SalesReportsTab(InventoryProvider::instance(), parent); }},
        {QStringLiteral("expenses"),
         [](QWidget* parent) -> QWidget* { return new ExpensesTab(InventoryProvider::instance(), parent); }},
        {QStringLiteral("members"),
         [](QWidget* parent) -> QWidget* { return new MembersTab(InventoryProvider::instance(), parent); }},
        {QStringLiteral("cashiers"),
         [](QWidget* parent) -> QWidget* { return new CashiersTab(InventoryProvider::instance(), parent); }},
        {QStringLiteral("payment_methods"),
         [](QWidget* parent) -> QWidget* { return new PaymentMethodsTab(InventoryProvider::instance(), parent); }},
        {QStringLiteral("reconciliation"),
         [](QWidget* parent) -> QWidget* { return new ReconciliationTab(InventoryProvider::instance(), parent); }},
        {QStringLiteral("profits"),
         [](QWidget* parent) -> QWidget* { return new ProfitsTab(InventoryProvider::instance(), parent); }},
        {QStringLiteral("label_designer"), [](QWidget* parent) -> QWidget* { return new LabelDesignerScreen(parent); }},
        {QStringLiteral("settings"), [](QWidget* parent) -> QWidget* { return new SettingsScreen(parent); }},
        {QStringLiteral("cloud"), [](QWidget* parent) -> QWidget* { return new CloudLinkScreen(parent); }},
        {QStringLiteral("inter_store_transfers"),
         [](QWidget* parent) -> QWidget* { return new InterStoreTransferScreen(InventoryProvider::instance(), parent); }},
        {QStringLiteral("stock_requests"),
         [](QWidget* parent) -> QWidget* {
             // Stock requests also take the scale provider. instance() returns a reference here,
             // so its address is passed.
             return new StockRequestScreen(InventoryProvider::instance(), &ScaleTestProvider::instance(), parent);
         }},
        {QStringLiteral("ordering"), [](QWidget* parent) -> QWidget* { return new PreOrderScreen(std::nullopt, parent); }},
        {QStringLiteral("pending_preorders"),
         [](QWidget* parent) -> QWidget* { return new PendingOrdersScreen(parent); }},
        {QStringLiteral("kiosk"), [](QWidget* parent) -> QWidget* { return new KioskScreen(parent); }},
    };
    return table;
}

using DialogOpener = std::function<void(QWidget* context, std::function<void(const QVariant&)> onResult)>;

// One line per dialog.
const std::map<QString, DialogOpener>& dialogs() {
    // Like the screen map, this map is built once. Each opener gets the widget to show over and a
    // callback it may call with the dialog's result. Openers with no result, such as
    // quick_expense, ignore the callback.
    static const std::map<QString, DialogOpener> table = {
        {QStringLiteral("pending_carts"),
         [](QWidget* context, std::function<void(const QVariant&)> onResult) {
             // The home screen resumes the chosen cart (by id) and opens the till.
             QColor card = ThemeProvider::instance().themeData().card();
             // The theme's card colour is made fully opaque, so the dialog's background hides what
             // lies beneath it whatever alpha the theme gives cards.
             card.setAlpha(255);
             // The guarded pointer is captured instead of the raw context, because the cart
             // callback may run after the context widget has been destroyed; it then reads null
             // instead of dangling.
             QPointer<QWidget> where(context);
             // The dialog is capped at 480 px wide and uses the opaque card background. When a
             // cart is chosen, the lambda receives it and passes its id on.
             AppDialog::show(context,
                             new PendingCartsDialog(InventoryProvider::instance(),
                                                    [onResult, where](const PendingCart& cart) {
                                                        // A refused resume keeps the cart held and says why.
                                                        try {
                                                            // onResult may be empty, which is openDialog's
                                                            // default, so it is tested before it is called. The
                                                            // cart id reaches the home screen as a QVariant.
                                                            if (onResult) onResult(cart.id);
                                                        } catch (const std::exception& e) {
                                                            // errorText turns the caught exception into the
                                                            // toast's message. The toast is placed on the
                                                            // guarded context.
                                                            AppAlert::showToast(where, errorText(e), {.isError = true});
                                                        }
                                                    }),
                             {.maxWidth = 480, .background = card});
         }},
        {QStringLiteral("quick_expense"),
         [](QWidget* context, std::function<void(const QVariant&)>) { QuickExpenseDialog::show(context); }},
    };
    return table;
}

}  // namespace

namespace HomePages {

// Runs the factory for the id with the given parent and returns the new widget. An id with no
// entry builds nothing and returns nullptr. For example, "pos" builds a PosScreen, while an id
// absent from the map gives null. Each call makes a fresh widget.
QWidget* create(const QString& id, QWidget* parent) {
    const auto& table = factories();
    const auto it = table.find(id);
    return it == table.end() ? nullptr : it->second(parent);
}

// Consults the same map as create, so it is true exactly when create would find a factory, and it
// builds nothing.
bool isAvailable(const QString& id) { return factories().count(id) > 0; }

// For an unknown id this returns false and leaves context untouched. Otherwise the opener runs at
// once and true is returned, whatever the dialog later does. The callback is moved into the
// opener, which may keep it inside the dialog's own closure.
bool openDialog(const QString& id, QWidget* context, std::function<void(const QVariant&)> onResult) {
    const auto& table = dialogs();
    const auto it = table.find(id);
    if (it == table.end()) return false;
    it->second(context, std::move(onResult));
    return true;
}

}  // namespace HomePages
