// Plays a till that loses its power, on a real store folder:
//   power_cut_seller --data-dir DIR --sell N [--torn] [--seed S]
//     records N one-line sales through the power-cut VFS, printing each receipt's sale id,
//     then cuts the power in the middle of the next sale;
//   power_cut_seller --data-dir DIR --list
//     starts again on the real VFS and prints the stored sales, newest first.
// A store without items gets a few first, so a fresh folder works.
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "models/item.h"
#include "models/sale.h"
#include "platform/app_paths.h"
#include "platform/install_settings.h"
#include "platform/preferences.h"
#include "services/database/database_service.h"
#include "support/clock.h"
#include "testlib/power_cut_vfs.h"

namespace {

QString option(const QStringList& args, const QString& name, const QString& fallback = {}) {
    const auto at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
}

Sale oneLineSale(const Item& item, int qty) {
    Sale s;
    s.dateTime = Clock::instance().now();
    SaleItem line;
    line.itemId = item.id;
    line.itemName = item.name;
    line.qty = qty;
    line.price = item.price;
    line.originalPrice = item.price;
    line.total = item.price * qty;
    s.items = {line};
    s.total = line.total;
    SalePayment cash;
    cash.method = QStringLiteral("Cash");
    cash.amount = s.total;
    s.payments = {cash};
    s.cashReceived = s.total;
    s.cashierId = 1;
    s.cashierName = QStringLiteral("Admin");
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    AppPaths::configure(argc, argv);
    Preferences::setInstance(std::make_shared<MemoryPreferences>());
    InstallSettings::setInitialAdminPin(QStringLiteral("1234"));
    const QStringList args = app.arguments();
    DatabaseService& db = DatabaseService::instance();

    if (args.contains(QStringLiteral("--list"))) {
        const auto sales = db.getSales();
        for (const Sale& s : sales) std::printf("sale %lld  %s  %.2f\n", static_cast<long long>(*s.id),
                                                qPrintable(s.dateTime.toIso()), s.total);
        std::printf("%lld sales in the store\n", static_cast<long long>(sales.size()));
        return 0;
    }

    const int count = option(args, QStringLiteral("--sell"), QStringLiteral("20")).toInt();
    const auto seed = option(args, QStringLiteral("--seed"), QStringLiteral("1")).toUInt();
    powercut::reset(args.contains(QStringLiteral("--torn")) ? powercut::Mode::TearUnsynced : powercut::Mode::DropUnsynced,
                    seed);
    powercut::setDefault(true);

    std::vector<Item> items = db.getItems(20);
    if (items.empty()) {
        for (const char* name : {"Bread", "Milk 500ml", "Sugar 1kg", "Eggs (tray)", "Rice 2kg"}) {
            Item item;
            item.code = QStringLiteral("PC-") + QString::fromLatin1(name).left(3).toUpper();
            item.name = QString::fromLatin1(name);
            item.price = 50 + 10 * static_cast<double>(items.size());
            item.categoryId = 1;
            item.stockQuantity = 100;
            item.id = db.insertItem(item);
            items.push_back(item);
        }
    }

    std::mt19937 rng(seed);
    auto sellOne = [&] {
        const Item& item = items[rng() % items.size()];
        return db.recordSale(oneLineSale(item, 1 + static_cast<int>(rng() % 3)), 0);
    };
    for (int i = 0; i < count; ++i) {
        const qint64 id = sellOne();
        std::printf("receipt printed: sale %lld\n", static_cast<long long>(id));
    }
    std::fflush(stdout);
    powercut::cutAtWrite(1 + static_cast<long>(rng() % 20));
    try {
        for (;;) std::printf("receipt printed: sale %lld\n", static_cast<long long>(sellOne()));
    } catch (const std::exception& e) {
        std::printf("power cut while recording a sale (%s)\n", e.what());
    }
    std::fflush(stdout);
    // A dead machine runs no clean-up.
    std::_Exit(0);
}
