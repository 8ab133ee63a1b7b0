/*
 * Drives the PIN pad: digits build up until the fourth calls the login callback, and the outcome
 * goes to the shared attempt limiter, whose pause then decides the error line. Every visible
 * change is followed by changed, and a correct PIN by accepted.
 */
#include "providers/start/login_pin_entry.h"

#include <QDebug>
#include <exception>

LoginPinEntry::LoginPinEntry(PinAttemptLimiter& limiter, std::function<bool(const QString&)> login,
                             std::function<std::optional<QString>()> loginError, QObject* parent)
    : QObject(parent), limiter_(limiter), login_(std::move(login)), loginError_(std::move(loginError)) {
    // A pause still running from an earlier screen is shown at once.
    if (limiter_.isLocked()) errorText_ = limiter_.lockoutText();
}

void LoginPinEntry::setError(const QString& text) {
    errorText_ = text;
}

void LoginPinEntry::onNumberTap(QChar digit) {
    // isDigit also accepts non-ASCII digits; the upper bound leaves only 0 to 9.
    if (!digit.isDigit() || digit.unicode() > '9') return;
    if (limiter_.isLocked()) {
        setError(limiter_.lockoutText());
        emit changed();
        return;
    }
    if (enteredPin_.size() >= kPinLength) return;
    enteredPin_.append(digit);
    setError({});
    emit changed();
    if (enteredPin_.size() == kPinLength) handleLogin();
}

void LoginPinEntry::onBackspace() {
    if (enteredPin_.isEmpty()) return;
    enteredPin_.chop(1);
    emit changed();
}

void LoginPinEntry::refreshLockout() {
    const QString text = limiter_.lockoutText();
    if (text == errorText_) return;
    // The pause's line follows the countdown and goes when the pause ends; other lines stay.
    if (!text.isEmpty() || errorText_.startsWith(QLatin1String("Too many attempts"))) {
        setError(text);
        emit changed();
    }
}

void LoginPinEntry::handleLogin() {
    bool ok = false;
    try {
        ok = login_(enteredPin_);
    } catch (const std::exception& e) {
        // The store failed: the digits stay, so the cashier can try again with backspace.
        qWarning().noquote() << "Login failed:" << e.what();
        setError(QStringLiteral("Login failed. Please try again."));
        emit changed();
        return;
    }
    if (ok) {
        limiter_.recordSuccess();
        emit accepted();
        return;
    }
    limiter_.recordFailure();
    enteredPin_.clear();
    if (limiter_.isLocked()) {
        setError(limiter_.lockoutText());
    } else {
        // With no reason callback, or an empty reason, the generic line is shown.
        const auto reason = loginError_ ? loginError_() : std::nullopt;
        setError(reason && !reason->isEmpty() ? *reason : QStringLiteral("Invalid PIN"));
    }
    emit changed();
}

namespace LoginLayout {

bool isWide(int width, int height) { return width > 950 && height > 600; }

// Only a small window narrower than 360 or shorter than 500 hides the branding; e.g. small at 359
// x 800 hides it, while a window that is not small never does.
bool showsBranding(bool small, int width, int height) { return !(small && (width < 360 || height < 500)); }

}  // namespace LoginLayout
