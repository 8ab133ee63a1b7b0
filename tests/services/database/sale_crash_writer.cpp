// Records sales in a loop on the store under --data-dir until it is killed; the crash-safety
// test kills it at random moments. Items 1 to 3 and the member "0700" must exist.
#include <QCoreApplication>
#include <cstdio>

#include "models/sale.h"
#include "platform/app_paths.h"
#include "platform/install_settings.h"
#include "platform/preferences.h"
#include "services/database/database_service.h"
#include "support/clock.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The data folder comes from the --data-dir argument, which the test passes so this process
    // shares its store.
    AppPaths::configure(argc, argv);
    Preferences::setInstance(std::make_shared<MemoryPreferences>());
    InstallSettings::setInitialAdminPin(QStringLiteral("1234"));
    DatabaseService& db = DatabaseService::instance();
    // The store is opened before the ready line goes out, so no kill can fall during setup.
    db.database();
    std::puts("recording");
    std::fflush(stdout);

    const double quantities[] = {1, 2, 0.5};
    // The loop has no exit; the process ends only when it is killed.
    for (;;) {
        Sale sale;
        sale.dateTime = Clock::instance().now();
        for (int i = 0; i < 3; ++i) {
            SaleItem line;
            line.itemId = i + 1;
            line.itemName = QStringLiteral("Item %1").arg(i + 1);
            line.qty = quantities[i];
            line.price = 10;
            line.total = 10 * line.qty;
            sale.items.push_back(line);
            sale.total += line.total;
        }
        sale.paymentMode = QStringLiteral("Split");
        SalePayment credit;
        credit.method = QStringLiteral("Member");
        credit.amount = 10;
        SalePayment cash;
        cash.method = QStringLiteral("Cash");
        // The lines come to 10 + 20 + 5 = 35, so 10 is charged to member credit and 25 is paid in
        // cash.
        cash.amount = sale.total - 10;
        sale.payments = {credit, cash};
        sale.memberPhone = QStringLiteral("0700");
        sale.cashierId = 1;
        // Each sale earns one point; the test expects points to equal the number of sales.
        db.recordSale(sale, 1);
    }
}
