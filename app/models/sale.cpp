/*
 * Reads sales, their lines and their payment parts from row maps. The caller reads the lines,
 * payments and cashier name separately and passes them into Sale::fromMap. Only SalePayment writes
 * a map back, and it takes the sale's id as an argument.
 */
#include "sale.h"

#include <cmath>

#include "models/map_read.h"

using namespace mapread;

// The row must carry "saleId" as an integer, but the value is discarded because the line travels
// inside its Sale.
SaleItem SaleItem::fromMap(const Json& row) {
    requireMap(row, "a sale line");
    (void)requireInt(row, "saleId");
    SaleItem s;
    s.id = optInt(row, "id");
    // itemId may be empty, so a line does not have to refer to a stored item.
    s.itemId = optInt(row, "itemId");
    s.itemName = requireText(row, "itemName");
    s.price = requireReal(row, "price");
    // Cost price, margin and original price fall back to 0 when absent, while price, qty and total
    // are required.
    s.costPrice = readReal(row, "costPrice", 0);
    s.qty = requireReal(row, "qty");
    s.total = requireReal(row, "total");
    s.margin = readReal(row, "margin", 0);
    s.isDiscounted = readFlag(row, "isDiscounted");
    s.originalPrice = readReal(row, "originalPrice", 0);
    // isWeighted is read before uom because the unit's fallback depends on it: a weighted line
    // without "uom" gets "kg", and any other line gets "pcs".
    s.isWeighted = readFlag(row, "isWeighted");
    // Lines stored before units were recorded have none.
    s.uom = readText(row, "uom", s.isWeighted ? QStringLiteral("kg") : QStringLiteral("pcs"));
    return s;
}

SalePayment SalePayment::fromMap(const Json& row) {
    requireMap(row, "a sale payment");
    (void)requireInt(row, "saleId");
    SalePayment p;
    p.id = optInt(row, "id");
    p.method = requireText(row, "method");
    p.amount = requireReal(row, "amount");
    p.reference = optText(row, "reference");
    return p;
}

// saleId comes from the caller, and an empty one is written like the payment's own empty id.
Json SalePayment::toMap(const std::optional<qint64>& saleId) const {
    return Json{{"id", jsonOpt(id)},
                {"saleId", jsonOpt(saleId)},
                {"method", str(method)},
                {"amount", amount},
                {"reference", jsonOpt(reference)}};
}

Sale Sale::fromMap(const Json& row, QList<SaleItem> items, std::optional<QString> cashierName, bool detailsLoaded,
                   QList<SalePayment> payments) {
    requireMap(row, "a sale");
    Sale s;
    // Sale ids are composed numbers; any number is taken by its whole part.
    s.id = optWholeNumber(row, "id");
    s.dateTime = requireDateTime(row, "dateTime");
    s.total = requireReal(row, "total");
    s.items = std::move(items);
    s.paymentMode = readText(row, "paymentMode", QStringLiteral("Cash"));
    s.payments = std::move(payments);
    s.memberPhone = optText(row, "memberPhone");
    s.isVoided = readFlag(row, "isVoided");
    s.voidReason = optText(row, "voidReason");
    s.cashierId = optInt(row, "cashierId");
    s.cashierName = std::move(cashierName);
    s.mpesaReceipt = optText(row, "mpesaReceipt");
    s.paymentPhone = optText(row, "paymentPhone");
    // A null or absent cashReceived stays empty rather than becoming 0.
    s.cashReceived = optReal(row, "cashReceived");
    s.deviceId = optText(row, "deviceId");
    s.isSynced = readFlag(row, "isSynced");
    s.isDiscounted = readFlag(row, "isDiscounted");
    // detailsLoaded is taken from the argument, not the row, so it reflects only what the caller
    // passed.
    s.detailsLoaded = detailsLoaded;
    return s;
}
