#pragma once
#include <QString>
#include <stdexcept>

// The error the data layer and services raise; its text is shown to the user as it stands.
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const noexcept { return message_; }

private:
    QString message_;
};

// Text of any caught exception, for toasts and logs.
inline QString errorText(const std::exception& e) {
    if (auto* a = dynamic_cast<const AppError*>(&e)) return a->message();
    return QString::fromUtf8(e.what());
}
