/*
 * Reads the program's own switches out of the argument list and turns raw argv into QStrings.
 * Numeric switch values go through a strtoll-based reader that takes only a leading decimal and
 * rejects values outside the target type.
 */
#include "runner_arguments.h"

#include <QStringDecoder>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <optional>

namespace {

// Decimal as strtol/strtoul read it: leading blanks and a sign, up to the first non-digit.
template <typename T>
std::optional<T> leadingNumber(const QString& text) {
    // The UTF-8 copy ends in a terminating zero, which strtoll needs; for example "12abc" reads as
    // 12, while "abc" or "" leaves end at begin.
    const QByteArray bytes = text.toUtf8();
    const char* begin = bytes.constData();
    char* end = nullptr;
    // Cleared first so that an ERANGE left by earlier code is not taken as this call's overflow.
    errno = 0;
    if constexpr (std::is_signed_v<T>) {
        const long long v = std::strtoll(begin, &end, 10);
        if (end == begin || errno == ERANGE) return std::nullopt;
        // For int32, "3000000000" fits long long but not the target type, so it is rejected rather
        // than wrapped.
        if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) return std::nullopt;
        return static_cast<T>(v);
    } else {
        // strtoull would turn "-1" into the largest value; a process id is never negative.
        const long long v = std::strtoll(begin, &end, 10);
        if (end == begin || errno == ERANGE) return std::nullopt;
        // "-1" fails the v < 0 test, and "4294967296" exceeds the uint32 maximum.
        if (v < 0 || static_cast<unsigned long long>(v) > std::numeric_limits<T>::max()) return std::nullopt;
        return static_cast<T>(v);
    }
}

}  // namespace

RunnerArguments RunnerArguments::parse(const QStringList& arguments) {
    static const QString watchdogSwitch = QStringLiteral("--watchdog");
    static const QString parentPidPrefix = QStringLiteral("--parent-pid=");
    static const QString restartCountPrefix = QStringLiteral("--restart-count=");
    static const QString displaySwitch = QStringLiteral("--customer-display");

    RunnerArguments a;
    bool display = false;
    for (const QString& arg : arguments) {
        if (arg == watchdogSwitch) {
            a.watchdog = true;
        } else if (arg.startsWith(parentPidPrefix)) {
            if (const auto v = leadingNumber<std::uint32_t>(arg.mid(parentPidPrefix.size()))) a.parentPid = *v;
        } else if (arg.startsWith(restartCountPrefix)) {
            if (const auto v = leadingNumber<std::int32_t>(arg.mid(restartCountPrefix.size()))) a.restartCount = *v;
        } else if (arg == displaySwitch) {
            display = true;
        }
    }
    // The watchdog switch wins over the display switch, whatever their order.
    a.role = a.watchdog ? Role::watchdog : display ? Role::customerDisplay : Role::main;
    return a;
}

QStringList RunnerArguments::fromCommandLine(int argc, const char* const* argv) {
    QStringList list;
    for (int i = 1; i < argc; ++i) {
        // A fresh stateless decoder per argument keeps an error in one argument from marking the
        // next.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8.decode(QByteArrayView(argv[i]));
        // An empty entry, rather than a dropped one, keeps later arguments in their positions.
        list << (utf8.hasError() ? QString() : text);
    }
    return list;
}
