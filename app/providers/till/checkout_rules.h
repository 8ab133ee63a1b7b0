#pragma once
#include <QList>
#include <QString>
#include <optional>

#include "models/member.h"
#include "models/sale.h"
#include "providers/store/money_format.h"

// Payment method names the checkout treats specially; every other active method is
// recorded as paid with nothing further.
namespace payment_methods {
inline const QString cash = QStringLiteral("Cash");
inline const QString mpesaStk = QStringLiteral("MPESA STK");
inline const QString member = QStringLiteral("Member");  // shown as "Members(credit)"
inline const QString points = QStringLiteral("Points");
inline const QString split = QStringLiteral("Split");
inline const QString preOrderDeposit = QStringLiteral("Pre-Order Deposit");
}  // namespace payment_methods

// "Members(credit)" for "Member", else the name.
QString paymentMethodLabel(const QString& method);

// What the checkout panel shows as owed, worked out from the cart and the order being handed over.
struct CheckoutFigures {
    double cartTotal = 0;
    bool fulfilling = false;
    double deposit = 0;     // the order's paid amount while fulfilling
    double balanceDue = 0;  // never below 0
    bool validated = true;  // every ordered item scanned (always true when not fulfilling)

    // cartTotal: the cart's total as the store rounds it.
    static CheckoutFigures of(const MoneyFormat& money, double cartTotal, std::optional<double> orderDeposit,
                              bool orderValidated);
};

// The member box of the checkout panel.
struct MemberBox {
    QString name;
    QString pointsLine;  // "<points> Points (≈ KSh <worth>)"
    QString creditLine;  // "Credit: KSh <credit> / <limit>"
    bool creditAlert = false;  // red: the limit is reached, or no credit is allowed and some is owed

    static MemberBox of(const Member& member, double pointWorth, const MoneyFormat& money);
};

// The change shown under "CHANGE DUE"; never below 0.
double changeDue(double amountReceived, double balanceDue);

// The checkout button: its text and whether it can be pressed.
struct CheckoutButton {
    QString label;
    bool busy = false;  // shows a spinner
    bool enabled = false;
    bool settled = false;  // nothing left to pay: drawn in blue-grey

    // scannedOrderItems: the active order's items scanned above 0; cartLines: the cart's line count.
    static CheckoutButton of(const CheckoutFigures& figures, int cartLines, bool isPrinting, bool isSaving,
                             int scannedOrderItems);
};

// The busy overlay over the sale screen: its title, or none while nothing is busy.
std::optional<QString> busyOverlayTitle(bool isPrinting, bool isSaving);

// The cashier's payment choice at the press of the checkout button.
struct PaymentChoice {
    QString method = payment_methods::cash;
    bool isSplit = false;
    QList<SalePayment> parts;  // a confirmed split's parts
    double amountReceived = 0;
    // False while "Amount Received" holds a text that does not read: cash is then refused,
    // never taken as an exact payment.
    bool amountReceivedReads = true;
};

inline const QString kAmountReceivedError = QStringLiteral("Enter a valid amount received");

// The outcome of the payment checks that passed.
struct SettledPayment {
    std::optional<double> cashReceived;  // cash only, or the cash parts of a split
    bool exactCash = false;              // nothing typed under "Cash": paid exactly
};

// The payment checks of the checkout; a failed check throws AppError with the text for the toast.
// balanceDue is what the customer still owes (the split's target while fulfilling an order).
SettledPayment settlePayment(const PaymentChoice& choice, double balanceDue, const std::optional<Member>& member,
                             double pointWorth, const MoneyFormat& money);

// A split covers its target when its parts, as the till shows them, reach the target.
double splitRemaining(const QList<SalePayment>& parts, double target);
bool splitCovers(const QList<SalePayment>& parts, double target, const MoneyFormat& money);

// What the parts other than cash pay.
double nonCashSum(const QList<SalePayment>& parts);
// Only cash may pay more than is due (its change goes back): the refusal when the other parts
// of a split come to more than the target, or none.
std::optional<QString> splitOverpaidError(const QList<SalePayment>& parts, double target, const MoneyFormat& money);

// The split still fits the sale: it covers the current target, and when the target moved since
// the split was confirmed its parts add up to the new target.
bool splitMatches(const QList<SalePayment>& parts, double confirmedTarget, double currentTarget,
                  const MoneyFormat& money);
