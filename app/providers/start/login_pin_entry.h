#pragma once
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "providers/start/pin_attempt_limiter.h"

// What the login screen's PIN pad holds and every rule behind it: up to four digits, the
// login at the fourth, the error line, and the attempt limiter's pause. The PIN is never
// logged or shown.
class LoginPinEntry : public QObject {
    Q_OBJECT
public:
    static constexpr int kPinLength = 4;

    // login: true when a cashier has that PIN; may throw when the store fails.
    // loginError: the store's reason for the last refusal, when it gives one.
    LoginPinEntry(PinAttemptLimiter& limiter, std::function<bool(const QString&)> login,
                  std::function<std::optional<QString>()> loginError, QObject* parent = nullptr);

    const QString& enteredPin() const { return enteredPin_; }
    const QString& errorText() const { return errorText_; }
    bool isLocked() const { return limiter_.isLocked(); }

    // A digit key: ignored while four digits are held or while the pad is paused.
    void onNumberTap(QChar digit);
    // Removes the last digit; the error line stays.
    void onBackspace();
    // Brings the pause's countdown up to date and clears it once the pause is over.
    void refreshLockout();

signals:
    void changed();
    void accepted();

private:
    void handleLogin();
    void setError(const QString& text);

    PinAttemptLimiter& limiter_;
    std::function<bool(const QString&)> login_;
    std::function<std::optional<QString>()> loginError_;
    QString enteredPin_;
    QString errorText_;
};

// The login screen's layout thresholds, in logical pixels.
namespace LoginLayout {
// Wide (branding beside the card) only when strictly above 950 x 600.
bool isWide(int width, int height);
// The small branding of the narrow layout is left out on windows under 360 x 500.
bool showsBranding(bool small, int width, int height);
}  // namespace LoginLayout
