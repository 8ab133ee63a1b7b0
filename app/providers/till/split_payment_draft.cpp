#include "providers/till/split_payment_draft.h"

#include <cmath>

#include "support/number_text.h"

double SplitPaymentDraft::remaining() const {
    double paid = 0;
    for (const auto& part : parts_) paid += part.amount;
    return target_ - paid;
}

bool SplitPaymentDraft::canConfirm() const {
    double paid = 0;
    for (const auto& part : parts_) paid += part.amount;
    return money_.shown(paid) >= money_.shown(target_);
}

bool SplitPaymentDraft::addPart(const QString& method, const QString& amountText) {
    bool ok = false;
    const double amount = parseNumber(amountText.trimmed(), &ok);
    if (!ok || !std::isfinite(amount) || !(amount > 0)) return false;
    SalePayment part;
    part.method = method;
    part.amount = amount;
    parts_.append(part);
    return true;
}

void SplitPaymentDraft::removePart(qsizetype index) {
    if (index >= 0 && index < parts_.size()) parts_.removeAt(index);
}

QString SplitPaymentDraft::firstMethod(const QList<PaymentMethod>& activeMethods) {
    return activeMethods.isEmpty() ? QStringLiteral("Cash") : activeMethods.front().name;
}

QString SplitPaymentDraft::amountPrefill() const { return toFixed(remaining(), 2); }

QString SplitPaymentDraft::partAmountText(double amount) { return numberText(amount); }
