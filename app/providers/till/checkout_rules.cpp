/*
 * Works out what the checkout panel shows and whether a payment may go through, from the cart
 * total, any pre-order deposit, the member and the payment choice. Its functions keep no state,
 * and each one depends only on its arguments. Money checks compare MoneyFormat::shown values, so
 * they agree with the amounts on screen. settlePayment is the last gate before a sale is saved: it
 * throws AppError with the text the cashier should see, or says how much cash was taken.
 */
#include "providers/till/checkout_rules.h"

#include <algorithm>
#include <cmath>

#include "support/app_error.h"
#include "support/number_text.h"

using namespace payment_methods;

QString paymentMethodLabel(const QString& method) {
    return method == member ? QStringLiteral("Members(credit)") : method;
}

CheckoutFigures CheckoutFigures::of(const MoneyFormat& money, double cartTotal, std::optional<double> orderDeposit,
                                    bool orderValidated) {
    CheckoutFigures f;
    f.cartTotal = cartTotal;
    f.fulfilling = orderDeposit.has_value();
    f.deposit = orderDeposit.value_or(0);
    // The deposit can exceed the cart: a total of 1000 with a deposit of 1200 gives max(-200, 0) =
    // 0 due, then rounded by the store's rule.
    f.balanceDue = money.formatAmount(std::max(cartTotal - f.deposit, 0.0));
    f.validated = f.fulfilling ? orderValidated : true;
    return f;
}

MemberBox MemberBox::of(const Member& member, double pointWorth, const MoneyFormat& money) {
    MemberBox box;
    box.name = member.name;
    box.pointsLine = QStringLiteral("%1 Points (\u2248 KSh %2)")
                         .arg(toFixed(member.points, 1), money.formatMoney(member.points * pointWorth));
    box.creditLine = QStringLiteral("Credit: KSh %1 / %2")
                         .arg(money.formatMoney(member.credit), money.formatMoney(member.creditLimit));
    // With a limit, the alert comes on once credit reaches it (5000 of 5000); with a limit of 0 or
    // below, any credit owed at all sets it.
    box.creditAlert = member.creditLimit > 0 ? member.credit >= member.creditLimit : member.credit > 0;
    return box;
}

double changeDue(double amountReceived, double balanceDue) {
    return amountReceived > balanceDue ? amountReceived - balanceDue : 0;
}

CheckoutButton CheckoutButton::of(const CheckoutFigures& figures, int cartLines, bool isPrinting, bool isSaving,
                                  int scannedOrderItems) {
    CheckoutButton b;
    // Busy states win over every other label; when both flags are set the label reads
    // PROCESSING..., while busyOverlayTitle gives PRINTING RECEIPT.
    if (isPrinting || isSaving) {
        b.busy = true;
        b.label = isSaving ? QStringLiteral("PROCESSING...") : QStringLiteral("PRINTING...");
    } else if (figures.fulfilling && !figures.validated) {
        b.label = QStringLiteral("VALIDATING... [%1/%2]").arg(scannedOrderItems).arg(cartLines);
    } else if (figures.fulfilling) {
        b.label = QStringLiteral("FINALIZE PRE-ORDER");
    } else {
        b.label = QStringLiteral("CHECKOUT");
    }
    b.enabled = cartLines > 0 && !isPrinting && !isSaving && figures.validated;
    b.settled = figures.balanceDue <= 0;
    return b;
}

std::optional<QString> busyOverlayTitle(bool isPrinting, bool isSaving) {
    if (isPrinting) return QStringLiteral("PRINTING RECEIPT");
    if (isSaving) return QStringLiteral("SAVING TRANSACTION");
    return std::nullopt;
}

double splitRemaining(const QList<SalePayment>& parts, double target) {
    double paid = 0;
    for (const auto& part : parts) paid += part.amount;
    // A raw double, not rounded: negative once the parts pay more than the target.
    return target - paid;
}

namespace {
double partsSum(const QList<SalePayment>& parts) {
    double paid = 0;
    for (const auto& part : parts) paid += part.amount;
    return paid;
}
}  // namespace

bool splitCovers(const QList<SalePayment>& parts, double target, const MoneyFormat& money) {
    // A double sum such as 0.1 + 0.2 against a target of 0.3 passes here, because both sides go
    // through the text the till prints.
    return money.shown(partsSum(parts)) >= money.shown(target);
}

double nonCashSum(const QList<SalePayment>& parts) {
    double other = 0;
    for (const auto& part : parts)
        if (part.method != cash) other += part.amount;
    return other;
}

std::optional<QString> splitOverpaidError(const QList<SalePayment>& parts, double target, const MoneyFormat& money) {
    const double other = nonCashSum(parts);
    // Only the non-cash parts are summed, so cash alone may go past the target and give change.
    if (money.shown(other) <= money.shown(target)) return std::nullopt;
    return QStringLiteral("Only cash can pay more than is due: the other parts come to KSh %1 of KSh %2.")
        .arg(money.formatMoney(other), money.formatMoney(target));
}

bool splitMatches(const QList<SalePayment>& parts, double confirmedTarget, double currentTarget,
                  const MoneyFormat& money) {
    if (!splitCovers(parts, currentTarget, money)) return false;
    // A split confirmed for the same target only needs to cover it, so extra cash is fine. Once
    // the target has moved, the parts must come to it exactly: parts of 500 confirmed for 500 are
    // refused after the target drops to 450.
    if (money.shown(confirmedTarget) == money.shown(currentTarget)) return true;
    return money.shown(partsSum(parts)) == money.shown(currentTarget);
}

SettledPayment settlePayment(const PaymentChoice& choice, double balanceDue, const std::optional<Member>& member,
                             double pointWorth, const MoneyFormat& money) {
    double creditAmount = 0;
    double pointsAmount = 0;
    if (choice.isSplit) {
        for (const auto& part : choice.parts) {
            if (part.method == payment_methods::member) creditAmount += part.amount;
            if (part.method == points) pointsAmount += part.amount;
        }
    } else if (choice.method == payment_methods::member) {
        // Paying by one method other than a split sends the whole balance due to credit or points.
        creditAmount = balanceDue;
    } else if (choice.method == points) {
        pointsAmount = balanceDue;
    }

    // This throw guards every later `member->` dereference, since those run only when an amount is
    // above zero.
    if ((creditAmount > 0 || pointsAmount > 0) && !member)
        throw AppError(QStringLiteral("Please select a member for Credit/Points payment"));
    // A limit of 0 refuses any credit at the till.
    if (creditAmount > 0 && money.shown(member->credit + creditAmount) > money.shown(member->creditLimit))
        throw AppError(QStringLiteral("Credit Limit Exceeded! Limit: KSh ") + money.formatMoney(member->creditLimit));
    if (pointsAmount > 0) {
        // Points are checked as money: 100 points at a worth of 0.5 cover at most KSh 50.
        const double worth = member->points * pointWorth;
        if (money.shown(pointsAmount) > money.shown(worth))
            throw AppError(QStringLiteral("Insufficient points. Available: KSh ") + money.formatMoney(worth));
    }

    if (choice.isSplit)
        if (const auto overpaid = splitOverpaidError(choice.parts, balanceDue, money)) throw AppError(*overpaid);

    SettledPayment out;
    if (choice.isSplit) {
        bool anyCash = false;
        double cash = 0;
        for (const auto& part : choice.parts) {
            if (part.method != payment_methods::cash) continue;
            anyCash = true;
            cash += part.amount;
        }
        // Set as soon as any cash part exists, even one of 0, so that differs from a split with no
        // cash at all.
        if (anyCash) out.cashReceived = cash;
    } else if (choice.method == payment_methods::cash) {
        if (!choice.amountReceivedReads) throw AppError(kAmountReceivedError);
        // An amount of 0 means exact cash, taken as the balance due; a smaller amount is refused,
        // and a larger one is kept as given for the change.
        if (choice.amountReceived == 0) {
            out.cashReceived = balanceDue;
            out.exactCash = true;
        } else if (money.shown(choice.amountReceived) < money.shown(balanceDue)) {
            throw AppError(QStringLiteral("Insufficient cash amount"));
        } else {
            out.cashReceived = choice.amountReceived;
        }
    }
    return out;
}
