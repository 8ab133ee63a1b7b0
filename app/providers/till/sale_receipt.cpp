/*
 * Turns cart lines into a Sale, and a saved Sale into two printable forms. buildSale converts the
 * JSON cart lines through saleItemFromCartLine and stamps the clock time, and recordedSale adds
 * the stored id and the cashier. PrintPreview::of gives the on-screen receipt text and
 * ReceiptJob::of the data for the receipt printer; both take the change from saleChange.
 */
#include "providers/till/sale_receipt.h"

#include <cmath>

#include "providers/till/checkout_rules.h"
#include "services/cloud/mpesa_service.h"
#include "support/clock.h"
#include "support/number_text.h"

namespace {

// True only for a JSON boolean true; a missing key, 1 or "true" all read as false.
bool flag(const Json& line, const char* key) {
    const auto it = line.find(key);
    return it != line.end() && it->is_boolean() && it->get<bool>();
}

QString lineUom(const SaleItem& line) {
    if (!line.uom.isEmpty()) return line.uom;
    return line.isWeighted ? QStringLiteral("kg") : QStringLiteral("pcs");
}

// Weighted quantities show three decimals; counted ones show none when whole and two otherwise, so
// 2.5 shows as 2.50.
QString previewQty(const SaleItem& line) {
    if (line.isWeighted) return toFixed(line.qty, 3);
    if (line.qty == std::floor(line.qty)) return toFixed(line.qty, 0);
    return toFixed(line.qty, 2);
}

}  // namespace

SaleItem saleItemFromCartLine(const Json& line) {
    SaleItem item;
    if (const auto it = line.find("id"); it != line.end() && it->is_number()) item.itemId = it->get<qint64>();
    item.itemName = jsonText(line, "name");
    item.price = jsonNumber(line, "price").value_or(0);
    item.qty = jsonNumber(line, "qty").value_or(0);
    // The total is price times quantity, without rounding.
    item.total = item.price * item.qty;
    // Cost and margin cannot be read from a cart line and are set to zero.
    item.costPrice = 0;
    item.margin = 0;
    item.isDiscounted = flag(line, "isDiscounted");
    // Without an original price, the line's price stands in, so the line shows no discount.
    item.originalPrice = jsonNumber(line, "originalPrice").value_or(item.price);
    item.isWeighted = flag(line, "isWeighted");
    const QString uom = jsonText(line, "uom");
    item.uom = !uom.isEmpty() ? uom : (item.isWeighted ? QStringLiteral("kg") : QStringLiteral("pcs"));
    return item;
}

Sale buildSale(const SaleInputs& in) {
    Sale sale;
    sale.dateTime = Clock::instance().now();
    sale.total = in.total;
    for (const auto& line : in.lines) sale.items.append(saleItemFromCartLine(line));
    sale.paymentMode = in.paymentMode;
    sale.payments = in.payments;
    sale.memberPhone = in.memberPhone;
    sale.isVoided = false;
    sale.mpesaReceipt = in.mpesaReceipt;
    sale.paymentPhone = in.paymentPhone;
    sale.cashReceived = in.cashReceived;
    sale.deviceId = in.deviceId;
    sale.isSynced = false;
    // The sale counts as discounted when any one of its lines is.
    sale.isDiscounted = std::any_of(sale.items.begin(), sale.items.end(), [](const SaleItem& i) { return i.isDiscounted; });
    sale.detailsLoaded = false;
    return sale;
}

Sale recordedSale(const Sale& sale, qint64 id, const std::optional<Cashier>& cashier) {
    Sale out = sale;
    out.id = id;
    // A missing cashier clears the name instead of keeping the copied one.
    out.cashierName = cashier ? std::optional<QString>(cashier->name) : std::nullopt;
    out.isVoided = false;
    out.isSynced = false;
    out.detailsLoaded = false;
    return out;
}

std::optional<double> saleChange(const Sale& sale) {
    if (!sale.cashReceived) return std::nullopt;
    // Change is the cash received beyond what the non-cash parts leave owing. Example: total 1000,
    // 600 paid another way and 500 cash gives 400 owed and change 100; exactly 400 in cash gives
    // no change.
    double paidOtherwise = 0;
    for (const auto& part : sale.payments)
        if (part.method != payment_methods::cash) paidOtherwise += part.amount;
    const double owedInCash = sale.total - paidOtherwise;
    if (*sale.cashReceived > owedInCash) return *sale.cashReceived - owedInCash;
    return std::nullopt;
}

PrintPreview PrintPreview::of(const Sale& sale, const QString& storeName, const MoneyFormat& money) {
    const auto ksh = [&](double amount) { return QStringLiteral("KSh ") + money.formatMoney(amount); };
    PrintPreview p;
    p.storeName = storeName;
    // The id is padded to six digits, so 42 shows as 000042 and a sale without an id as 000000.
    p.receiptNumber = QStringLiteral("Receipt #: ") + QString::number(sale.id.value_or(0)).rightJustified(6, QLatin1Char('0'));
    p.date = QStringLiteral("Date: ") + sale.dateTime.format(QStringLiteral("yyyy-MM-dd HH:mm"));

    double discount = 0;
    for (const auto& item : sale.items) {
        Line line;
        line.name = item.itemName;
        line.detail = QStringLiteral("  %1 %2 x %3").arg(previewQty(item), lineUom(item), ksh(item.price));
        line.total = ksh(item.total);
        if (item.isDiscounted) {
            line.was = QStringLiteral("(Was: %1)").arg(ksh(item.originalPrice));
            // Each discounted line adds its drop from the original price times its quantity.
            discount += (item.originalPrice - item.price) * item.qty;
        }
        p.lines.append(line);
    }
    p.total = ksh(sale.total);
    // Shown only when the sale is flagged as discounted and the summed discount is over 0.01.
    if (sale.isDiscounted && discount > 0.01) p.totalDiscount = ksh(discount);

    // Cash rows appear when cash is the main mode or any payment part; missing figures show as
    // zero.
    const bool cashTaken = sale.paymentMode == payment_methods::cash ||
                           std::any_of(sale.payments.begin(), sale.payments.end(),
                                       [](const SalePayment& part) { return part.method == payment_methods::cash; });
    if (cashTaken) {
        p.cashReceived = ksh(sale.cashReceived.value_or(0));
        p.change = ksh(saleChange(sale).value_or(0));
    }
    p.payment = QStringLiteral("Payment: ") + paymentMethodLabel(sale.paymentMode);
    for (const auto& part : sale.payments)
        p.parts << QStringLiteral(" - %1: %2").arg(paymentMethodLabel(part.method), ksh(part.amount));
    if (sale.mpesaReceipt && !sale.mpesaReceipt->isEmpty()) p.mpesaRef = QStringLiteral("M-PESA Ref: ") + *sale.mpesaReceipt;
    return p;
}

ReceiptJob ReceiptJob::of(const Sale& sale, const QString& storeName, std::optional<double> pointsBalance,
                          const std::optional<QString>& loggedInCashier, bool showDiscount) {
    ReceiptJob job;
    for (const auto& item : sale.items) {
        // Surcharge is worked out here as a price above the original price, with the same 0.001
        // tolerance used when pricing lines.
        job.items.push_back(Json{{"name", str(item.itemName)},
                                 {"qty", item.qty},
                                 {"price", item.price},
                                 {"total", item.total},
                                 {"uom", str(item.uom)},
                                 {"isWeighted", item.isWeighted},
                                 {"isDiscounted", item.isDiscounted},
                                 {"isSurcharged", item.price > item.originalPrice + 0.001},
                                 {"originalPrice", item.originalPrice}});
    }
    job.paymentMode = sale.paymentMode;
    job.storeName = storeName;
    job.total = sale.total;
    // The cashier stored on the sale wins, then the logged-in cashier, then an empty name.
    job.cashierName = sale.cashierName.value_or(loggedInCashier.value_or(QString()));
    job.memberPhone = sale.memberPhone;
    job.pointsBalance = pointsBalance;
    job.cashReceived = sale.cashReceived;
    job.change = saleChange(sale);
    job.saleId = sale.id.value_or(0);
    job.mpesaReceipt = sale.mpesaReceipt;
    // Only a masked form of the payment phone reaches the printer, and only when a phone is set.
    if (sale.paymentPhone && !sale.paymentPhone->isEmpty()) job.mpesaPhone = MpesaService::maskPhone(*sale.paymentPhone);
    job.deviceId = sale.deviceId;
    job.transactionTime = sale.dateTime.format(QStringLiteral("yyyy-MM-dd HH:mm"));
    for (const auto& part : sale.payments) job.payments.push_back(part.toMap(sale.id));
    job.showDiscount = showDiscount;
    return job;
}
