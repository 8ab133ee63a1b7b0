#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "models/cashier.h"
#include "models/sale.h"
#include "providers/store/money_format.h"
#include "support/json.h"

// What the checkout has settled for the sale it records.
struct SaleInputs {
    QList<Json> lines;  // cart lines, in cart order
    double total = 0;   // the cart total, not the balance due
    QString paymentMode;
    QList<SalePayment> payments;
    std::optional<QString> memberPhone;
    std::optional<QString> mpesaReceipt;
    std::optional<QString> paymentPhone;
    std::optional<double> cashReceived;
    std::optional<QString> deviceId;
};

// A sale line from a cart line; cost and margin are settled when the sale is recorded.
SaleItem saleItemFromCartLine(const Json& line);
// The sale as the checkout hands it to the recording, timed now.
Sale buildSale(const SaleInputs& inputs);
// The sale as recorded: the new id and the logged-in cashier's name.
Sale recordedSale(const Sale& sale, qint64 id, const std::optional<Cashier>& cashier);

// The change on a recorded sale: the cash beyond what was owed in cash (the total less the
// parts paid otherwise, a pre-order deposit included).
std::optional<double> saleChange(const Sale& sale);

// The on-screen print preview of a recorded sale, as texts in the order they are drawn.
struct PrintPreview {
    struct Line {
        QString name;
        QString detail;  // "  2 pcs x KSh 100"
        QString total;   // "KSh 200"
        std::optional<QString> was;  // "(Was: KSh 100)" under a discounted line
    };
    QString heading = QStringLiteral("PRINT PREVIEW");
    QString storeName;
    QString receiptNumber;  // "Receipt #: 000042"
    QString date;           // "Date: yyyy-MM-dd HH:mm"
    QList<Line> lines;
    QString total;                         // "KSh 1000"
    std::optional<QString> totalDiscount;  // "KSh 20"
    std::optional<QString> cashReceived;   // with change, when cash was taken
    std::optional<QString> change;
    QString payment;      // "Payment: Split"
    QStringList parts;    // " - Cash: KSh 800"
    std::optional<QString> mpesaRef;  // "M-PESA Ref: ..."
    QString footer = QStringLiteral("Powered by Tessavon");

    static PrintPreview of(const Sale& recorded, const QString& storeName, const MoneyFormat& money);
};

// What the receipt printer is given for a recorded sale.
struct ReceiptJob {
    Json items = Json::array();
    QString paymentMode;
    QString storeName;
    double total = 0;
    QString cashierName;
    std::optional<QString> memberPhone;
    std::optional<double> pointsBalance;
    std::optional<double> cashReceived;
    std::optional<double> change;
    qint64 saleId = 0;
    std::optional<QString> mpesaReceipt;
    std::optional<QString> mpesaPhone;  // masked
    std::optional<QString> deviceId;
    QString transactionTime;  // "yyyy-MM-dd HH:mm"
    Json payments = Json::array();
    bool showDiscount = true;

    // pointsBalance: the member's points as now stored; cashierName: the sale's, else the logged-in one.
    static ReceiptJob of(const Sale& recorded, const QString& storeName, std::optional<double> pointsBalance,
                         const std::optional<QString>& loggedInCashier, bool showDiscount);
};
