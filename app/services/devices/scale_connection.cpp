/*
 * Turns raw scale input into weights on a ScaleConnection. handleData appends each serial delivery
 * to rxBuffer, cuts it into frames at the configured terminator and hands each frame to
 * processFrame. processFrame keeps the printable bytes, logs the frame, runs the slot's weight
 * pattern (after an optional custom replace) and stores grossWeight, decimals and parseError.
 * handleAclasData takes an already decoded map instead and sets the weight and stability from it.
 * Both paths mark the slot as streaming, stamp lastSeen and lastDataTime, and log through
 * addLogLine. Compiled patterns are cached per connection by patternFor, so a pattern is compiled
 * again only when its text changes.
 */
#include "scale_connection.h"

#include "services/devices/scale_frames.h"

#include <QDebug>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <stdexcept>
#include <cmath>

namespace {

// A decimal number as the weight texts write it; false for anything else.
bool readDecimal(std::string_view text, double& out) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    // A leading plus is dropped so that "+12.5" reads, since from_chars does not accept one. The
    // first-character check keeps out "inf", "nan" and other words that from_chars would take.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-' || text[0] == '.'))
        return false;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    // The whole text must be consumed, so "12.5kg" fails. A value such as "-inf", which passes the
    // first-character check, is refused by isfinite.
    return r.ec == std::errc() && r.ptr == text.data() + text.size() && std::isfinite(out);
}

}  // namespace

// Walks the fields between comma, space or tab and compares each whole field: "OL,GS" has the
// field "OL" and is true, while "OLD" or "VOL" is not. Separators next to each other give empty
// fields that never match. The loop also visits the empty field at at == size and stops once at
// passes the end.
bool isOverloadFrame(std::string_view frame) {
    size_t at = 0;
    while (at <= frame.size()) {
        size_t end = frame.find_first_of(", \t", at);
        if (end == std::string_view::npos) end = frame.size();
        if (frame.substr(at, end - at) == "OL") return true;
        at = end + 1;
    }
    return false;
}

// Example: gross 1000.5 with tare 0.2 gives 1000.3, clamped to 999.9. Gross 0 with tare 150 gives
// -150, clamped to -99.9.
double ScaleConnection::netWeight() const { return std::clamp(grossWeight - tareWeight, -99.9, 999.9); }

QByteArray scaleDataBytes(const QVariant& data) {
    if (data.typeId() == QMetaType::QByteArray) return data.toByteArray();
    if (data.typeId() == QMetaType::QVariantList) {
        const QVariantList list = data.toList();
        QByteArray out;
        out.reserve(list.size());
        bool allNumbers = true;
        for (const QVariant& v : list) {
            bool ok = false;
            const qlonglong n = v.toLongLong(&ok);
            // A string element is refused even when it converts to a number, so the whole list
            // then falls through to the text form below.
            if (!ok || v.typeId() == QMetaType::QString) {
                allNumbers = false;
                break;
            }
            // Only the low 8 bits are kept: 256 becomes 0 and -1 becomes 0xFF.
            out.append(static_cast<char>(n & 0xFF));
        }
        if (allNumbers) return out;
    }
    const QString text = data.toString();
    QByteArray out;
    out.reserve(text.size());
    // Each UTF-16 unit keeps only its low byte, so Latin-1 text comes through byte for byte, while
    // other characters lose their high byte.
    for (QChar c : text) out.append(static_cast<char>(c.unicode() & 0xFF));
    return out;
}

bool ScaleConnection::handleData(const QByteArray& data, const DateTime& now) {
    bool notify = false;
    try {
        rxBuffer.append(data);
        // The terminator is parsed on every call, so a changed terminatorHex applies at once. An
        // empty or non-hex setting falls back to a line feed.
        QByteArray terminator = hexToBytes(config.terminatorHex);
        if (terminator.isEmpty()) terminator = QByteArray(1, '\n');
        qsizetype start = 0;  // frames are taken from the front without moving the rest each time
        while (true) {
            // Example: the buffer "1.0\n2.0\n3." yields the frames "1.0" and "2.0" and leaves
            // start at 8. The next search from 8 finds nothing, so "3." waits for the next
            // delivery.
            const qsizetype at = rxBuffer.indexOf(terminator, start);
            if (at < 0) break;
            const qsizetype frameStart = start;
            start = at + terminator.size();
            // notify is sticky: one frame that asks for a notification is enough for the whole
            // delivery.
            if (processFrame(rxBuffer.constData() + frameStart, at - frameStart, now)) notify = true;
            if (start >= rxBuffer.size()) break;
        }
        // Consumed frames are removed once, after the loop, rather than once per frame.
        if (start > 0) rxBuffer.remove(0, start);
        // A stream that never sends the terminator is held to its last kBufferLimit bytes by
        // dropping the oldest. A frame longer than that loses its head.
        if (rxBuffer.size() > kBufferLimit) rxBuffer.remove(0, rxBuffer.size() - kBufferLimit);
    } catch (const std::exception& e) {
        // The slot is logged one-based. The delivery still returns whatever notify had reached
        // before the exception.
        qDebug().noquote() << QStringLiteral("Data Handle Error (Scale %1): %2").arg(index + 1).arg(QString::fromUtf8(e.what()));
    }
    return notify;
}

const ScalePattern& ScaleConnection::patternFor(const QString& text, std::unique_ptr<ScalePattern>& cache) {
    // An invalid text is cached too, so its error is reported from the cached object without
    // recompiling. weightPattern_ is shared with handleAclasData, so switching between a serial
    // pattern and the Aclas pattern compiles again. A returned reference is valid only until the
    // next call with the same cache.
    if (!cache || cache->pattern() != text) cache = std::make_unique<ScalePattern>(text);
    return *cache;
}

// The "[HH:mm:ss] " stamp is formatted once per second and reused for every line in that second.
// The newest line goes first, and the oldest is dropped past kLogLimit.
void ScaleConnection::addLogLine(const QString& text, const DateTime& now) {
    const qint64 second = now.secsSinceEpoch();
    if (second != stampSecond_) {
        stampSecond_ = second;
        stamp_ = QLatin1Char('[') + now.format(QStringLiteral("HH:mm:ss")) + QStringLiteral("] ");
    }
    receivedData.prepend(stamp_ + text);
    if (receivedData.size() > kLogLimit) receivedData.removeLast();
}

// Returns true when listeners should be told. A frame that is empty after cleaning returns false
// without touching any state.
bool ScaleConnection::processFrame(const char* bytes, qsizetype size, const DateTime& now) {
    std::string kept;
    kept.reserve(size);
    // A byte above the printable range means a wrong baud rate or a loose cable: whatever digits
    // survive the cleaning are noise, not a weight. Bytes below 32 are framing and only dropped.
    bool noise = false;
    for (qsizetype i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b > 126) noise = true;
        // Line feed and carriage return are kept here so they can be trimmed from the ends below.
        // Inside a frame they stay part of its text.
        if ((b >= 32 && b <= 126) || b == 10 || b == 13) kept.push_back(static_cast<char>(b));
    }
    size_t first = 0, last = kept.size();
    while (first < last && (kept[first] == ' ' || kept[first] == '\n' || kept[first] == '\r')) ++first;
    while (last > first && (kept[last - 1] == ' ' || kept[last - 1] == '\n' || kept[last - 1] == '\r')) --last;
    // A frame of only blanks and control bytes is not data: it neither marks the slot as streaming
    // nor refreshes lastSeen.
    if (first == last) return false;
    const std::string frame = kept.substr(first, last - first);
    // Every kept byte is below 127, so Latin-1 decoding gives the same characters.
    const QString frameText = QString::fromLatin1(frame.data(), static_cast<qsizetype>(frame.size()));

    // The status is written only while isDataFlowing is false, that is, on the first frame of a
    // stream.
    if (!isDataFlowing) connectionStatus = QStringLiteral("Streaming Weight Data");
    config.lastSeen = now;
    lastDataTime = now;
    isDataFlowing = true;
    rawData = frameText;
    addLogLine(frameText, now);

    const double previous = grossWeight;
    try {
        std::string toParse = frame;
        bool runaway = false;
        // Only method15 uses the stored customRegex and the replace step. Every other method uses
        // its fixed pattern.
        const bool custom = config.parsingMethod == ScaleParsingMethod::method15;
        if (custom && !config.customReplacePattern.isEmpty()) {
            const ScalePattern& replace = patternFor(config.customReplacePattern, replacePattern_);
            // An invalid replace pattern is logged and skipped, and the weight is read from the
            // unreplaced frame.
            if (!replace.isValid()) {
                qDebug().noquote() << QStringLiteral("Regex Replace Error (Scale %1): %2").arg(index + 1).arg(replace.error());
            } else {
                std::string replaced;
                // A failed replace sets runaway, which turns the frame into a parse error below
                // instead of parsing a partial result.
                runaway = !replace.replaceAll(frame, config.customReplaceWith.toStdString(), replaced);
                toParse = std::move(replaced);
            }
        }
        const QString patternText = custom ? config.customRegex : parsingMethodPattern(config.parsingMethod);
        const ScalePattern& pattern = patternFor(patternText, weightPattern_);
        // The throw reaches the catch below, which logs and returns false. grossWeight and
        // parseError keep their values, but the frame is already logged and lastSeen is already
        // set.
        if (!pattern.isValid()) throw std::runtime_error(pattern.error().toStdString());
        std::string group;
        double value = 0;
        if (noise || isOverloadFrame(frame)) {
            // Noise, or an overload's range marker: no weight in it; the last one stays and the
            // till, which looks at the frame itself, offers none while it lasts.
            parseError = true;
        } else if (runaway || pattern.firstGroup(toParse, group) != ScalePattern::Outcome::match) {
            // No match, a match without group 1, a pattern over budget, or a runaway replace all
            // leave grossWeight at its last value.
            parseError = true;
        } else {
            // decimals counts the digits after the dot in the matched text, so "12.50" gives 2. A
            // group without a dot leaves decimals unchanged, and it is set even if the number then
            // fails to read.
            if (const size_t dot = group.find('.'); dot != std::string::npos)
                decimals = static_cast<int>(group.size() - dot - 1);
            if (!readDecimal(group, value)) {
                parseError = true;
            } else {
                std::string lower = frame;
                std::transform(lower.begin(), lower.end(), lower.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                // A frame that mentions g but not kg is taken as grams, so "1250 g" gives 1.25.
                // The test runs on the whole lower-cased frame, so a g or a kg in any field
                // counts.
                if (lower.find('g') != std::string::npos && lower.find("kg") == std::string::npos) value /= 1000.0;
                grossWeight = value;
                parseError = false;
            }
        }
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("Message Parse Error (Scale %1): %2").arg(index + 1).arg(QString::fromUtf8(e.what()));
        return false;
    }

    // Notify when the weight moved by more than 0.0005, on the very first notice, or when more
    // than 100 whole milliseconds have passed since the last notice. For example, an unchanged
    // weight 150 ms after the last notice notifies, but at 80 ms it does not.
    const bool due = std::abs(grossWeight - previous) > 0.0005 || !lastNotifyTime ||
                     (now.microsSinceEpoch() - lastNotifyTime->microsSinceEpoch()) / 1000 > 100;
    // lastNotifyTime moves only when a notice is due, so the interval counts from the last notice,
    // not from the last frame.
    if (due) lastNotifyTime = now;
    return due;
}

// The slot's parsing method is not used here: the map's "weight" value is read with a fixed number
// pattern. A missing or null weight reads as "0.0". Text with no number, or with an unreadable
// one, sets grossWeight to 0 instead of keeping the last weight.
bool ScaleConnection::handleAclasData(const QVariant& arguments, const DateTime& now) {
    if (arguments.typeId() != QMetaType::QVariantMap) return false;
    try {
        const QVariantMap map = arguments.toMap();
        if (!isDataFlowing) connectionStatus = QStringLiteral("Streaming Weight Data");
        config.lastSeen = now;
        lastDataTime = now;
        isDataFlowing = true;
        const QString weightText = map.contains(QStringLiteral("weight")) && !map.value(QStringLiteral("weight")).isNull()
                                       ? map.value(QStringLiteral("weight")).toString()
                                       : QStringLiteral("0.0");
        const ScalePattern& pattern = patternFor(QStringLiteral("(-?\\d+\\.?\\d*)"), weightPattern_);
        std::string group;
        if (pattern.firstGroup(weightText.toStdString(), group) != ScalePattern::Outcome::match) {
            grossWeight = 0;
        } else {
            double value = 0;
            grossWeight = readDecimal(group, value) ? value : 0;
            if (const size_t dot = group.find('.'); dot != std::string::npos)
                decimals = static_cast<int>(group.size() - dot - 1);
        }
        const QVariant stable = map.value(QStringLiteral("isStable"));
        // Only a real boolean true counts as stable, so a string "true" or the number 1 reads as
        // not stable.
        isStable = stable.typeId() == QMetaType::Bool && stable.toBool();
        QStringList parts;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            parts << it.key() + QStringLiteral(": ") + it.value().toString();
        rawData = QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
        addLogLine(rawData, now);
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("Aclas Parse Error (Scale %1): %2").arg(index + 1).arg(QString::fromUtf8(e.what()));
    }
    // Returns true even after a logged exception, because the streaming fields were set before any
    // parsing.
    return true;
}
