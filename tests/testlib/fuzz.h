/*
 * Produces repeatable hostile input from one mt19937 seeded in the constructor. Every method draws
 * from the same generator, so the same seed and the same order of calls give the same output, and
 * adding a call shifts everything drawn after it. below and chance are the primitives. token picks
 * troublesome pieces; bytes and mutate build or damage raw text with them; value and mutateMap
 * build or damage JSON, with nesting cut off by depth.
 */
#pragma once
#include <QByteArray>
#include <QString>
#include <cmath>
#include <limits>
#include <random>

#include "support/json.h"

// Deterministic hostile input for the readers' fuzz tests: a fixed seed, so a failure
// repeats, and bounded work, so each test takes seconds.
class Fuzz {
public:
    explicit Fuzz(unsigned seed = 20261214) : rng_(seed) {}

    // n must be at least 1, since 0 would divide by zero. The result is 0 to n-1 by modulo, e.g.
    // below(6) gives 0 to 5.
    int below(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
    // chance(70) is true for 70 of the 100 values below(100) can give.
    bool chance(int percent) { return below(100) < percent; }

    // Pieces that readers tend to trip over.
    QByteArray token() {
        static const char* const tokens[] = {
            "[", "]", "{", "}", "\"", "\\", ",", ":", "null", "true", "-", "0", "-0", "1e999", "-1e999",
            "9.3e18", "1e19", "1e300", "9223372036854775807", "9223372036854775808", "-9223372036854775809",
            "18446744073709551616", "NaN", "Infinity", "\\u0000", "\\ud800", "%", "_", "'", "+425830",
            "-271821", "T", "Z", "+14:00", "-13:48", ".", "9999999", "\xff", "\xc3\x28", "\xf0\x9f\x98\x80"};
        const int n = static_cast<int>(std::size(tokens));
        // One choice lies past the table: a single NUL byte, which a C string in the table could
        // not carry.
        const int i = below(n + 1);
        if (i == n) return QByteArray(1, '\0');
        return QByteArray(tokens[i]);
    }

    QByteArray bytes(int maxLength) {
        QByteArray out;
        // This counts pieces, not bytes, so with tokens of several bytes the result can be longer
        // than maxLength.
        const int n = below(maxLength + 1);
        // Seven pieces in ten are one random byte; the rest are tokens.
        for (int i = 0; i < n; ++i) out += chance(70) ? QByteArray(1, static_cast<char>(below(256))) : token();
        return out;
    }

    // A few random edits of a valid text: bytes flipped, cut, doubled, tokens put in.
    QByteArray mutate(QByteArray text) {
        // One to six edits, each at a fresh place in the text as it stands after the previous
        // edit.
        const int edits = 1 + below(6);
        for (int e = 0; e < edits; ++e) {
            // On empty text every edit lands at 0, and flipping a byte is skipped.
            const int at = text.isEmpty() ? 0 : below(static_cast<int>(text.size()));
            switch (below(6)) {
            case 0:
                if (!text.isEmpty()) text[at] = static_cast<char>(below(256));
                break;
            case 1: text.remove(at, 1 + below(8)); break;
            case 2: text.insert(at, token()); break;
            // Doubles a run of up to 40 bytes by inserting a copy of it in front of itself.
            case 3: text.insert(at, text.mid(at, 1 + below(40))); break;
            case 4: text.truncate(at); break;
            // Inserts a run of 1 to 200 copies of one of the five characters in the string.
            default: text.insert(at, QByteArray(1 + below(200), "[{\"%_"[below(5)])); break;
            }
        }
        return text;
    }

    // A JSON value of any kind, extreme numbers included.
    Json value(int depth = 0) {
        // Past depth 2 only cases 0 to 11 can come up, which leaves out arrays and objects, so
        // nesting ends at depth 3.
        switch (below(depth > 2 ? 12 : 14)) {
        case 0: return nullptr;
        case 1: return chance(50);
        // Either the qint64 maximum or one below it; case 3 does the same at the minimum.
        case 2: return std::numeric_limits<qint64>::max() - below(2);
        case 3: return std::numeric_limits<qint64>::min() + below(2);
        case 4: return std::numeric_limits<quint64>::max();
        case 5: {
            static const double reals[] = {std::numeric_limits<double>::infinity(),
                                           -std::numeric_limits<double>::infinity(),
                                           std::numeric_limits<double>::quiet_NaN(),
                                           1e300, -1e300, 9.3e18, 1e19, -9.3e18, 9223372036854775808.0,
                                           -9223372036854775808.0, 2147483648.0, -0.0, 1e-320, 0.5};
            return reals[below(static_cast<int>(std::size(reals)))];
        }
        // A small integer from -1 to 3.
        case 6: return below(5) - 1;
        // Multiples of 1/7, such as 3/7, which have no exact binary form.
        case 7: return static_cast<double>(below(2000)) / 7.0;
        case 8: return QString::fromUtf8(token()).toStdString();  // text read from JSON is valid UTF-8
        case 9: {
            static const char* const texts[] = {"", "2024-03-05T10:00:00.000", "+425830-10-27T08:18:48.84-13:48",
                                                "999999-12-31", "-300000-01-01", "2024-02-30", "yesterday",
                                                "Cash", "kg", "pcs", "0712345678", "1"};
            return texts[below(static_cast<int>(std::size(texts)))];
        }
        // QString::fromUtf8 replaces invalid sequences, so random bytes come out as text that is
        // still valid UTF-8.
        case 10: return QString::fromUtf8(bytes(12)).toStdString();
        case 11: return static_cast<double>(below(1000));
        case 12: {
            Json list = Json::array();
            // Zero to three elements, so an empty array can come out.
            for (int i = below(4); i > 0; --i) list.push_back(value(depth + 1));
            return list;
        }
        default: {
            Json map = Json::object();
            // Keys are single letters. A repeated letter overwrites the earlier value, so the
            // object can have fewer members than were drawn.
            for (int i = below(4); i > 0; --i) map[std::string(1, static_cast<char>('a' + below(26)))] = value(depth + 1);
            return map;
        }
        }
    }

    // The map with some values replaced by hostile ones, some keys dropped and some added.
    Json mutateMap(Json map) {
        // Anything that is not an object comes back unchanged.
        if (!map.is_object()) return map;
        std::vector<std::string> keys;
        // Keys are listed before any edit, so a key erased earlier can be drawn again. Erasing it
        // again does nothing, and replacing it puts it back.
        for (auto it = map.begin(); it != map.end(); ++it) keys.push_back(it.key());
        const int edits = 1 + below(4);
        for (int e = 0; e < edits && !keys.empty(); ++e) {
            const std::string& key = keys[static_cast<size_t>(below(static_cast<int>(keys.size())))];
            // 15 percent of edits drop the key; the rest give it a fresh value().
            if (chance(15)) map.erase(key);
            else map[key] = value();
        }
        // One map in ten also gains a key "extra".
        if (chance(10)) map["extra"] = value();
        return map;
    }

private:
    std::mt19937 rng_;
};
