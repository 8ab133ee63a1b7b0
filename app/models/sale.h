#pragma once
#include <QList>
#include <QString>
#include <optional>

#include "support/date_time.h"
#include "support/json.h"

// One line of a sale (a row of "sale_items"). Its sale's key is not kept: a line travels inside its Sale.
class SaleItem {
public:
    std::optional<qint64> id;
    std::optional<qint64> itemId;
    QString itemName;
    double price = 0;
    double costPrice = 0;
    double qty = 0;
    double total = 0;
    double margin = 0;
    bool isDiscounted = false;
    double originalPrice = 0;
    bool isWeighted = false;
    QString uom = QStringLiteral("pcs");

    // The row must hold "saleId" as an integer.
    static SaleItem fromMap(const Json& row);

    bool operator==(const SaleItem&) const = default;
};

// One payment part of a sale (a row of "sale_payments").
class SalePayment {
public:
    std::optional<qint64> id;
    QString method;
    double amount = 0;
    std::optional<QString> reference;

    // The row must hold "saleId" as an integer.
    static SalePayment fromMap(const Json& row);
    // {"id", "saleId", "method", "amount", "reference"}.
    Json toMap(const std::optional<qint64>& saleId) const;

    bool operator==(const SalePayment&) const = default;
};

// A sale (a row of "sales") with its lines and payment parts. The sale recording writes the rows
// itself, so there is no toMap.
class Sale {
public:
    std::optional<qint64> id;
    DateTime dateTime;
    double total = 0;
    QList<SaleItem> items;
    QString paymentMode = QStringLiteral("Cash");
    QList<SalePayment> payments;
    std::optional<QString> memberPhone;
    bool isVoided = false;
    std::optional<QString> voidReason;
    std::optional<qint64> cashierId;
    std::optional<QString> cashierName;
    std::optional<QString> mpesaReceipt;
    std::optional<QString> paymentPhone;
    std::optional<double> cashReceived;
    std::optional<QString> deviceId;
    bool isSynced = false;
    bool isDiscounted = false;
    bool detailsLoaded = false;

    static Sale fromMap(const Json& row, QList<SaleItem> items = {}, std::optional<QString> cashierName = {},
                        bool detailsLoaded = false, QList<SalePayment> payments = {});

    bool operator==(const Sale&) const = default;
};
