#pragma once
#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

#include "support/json.h"

// Reads the display link's stream: UTF-8 text, one JSON object per line. A character
// whose bytes arrive in two reads is joined; a partial line waits for its line end. Lines
// are cut on the bytes before decoding: a line feed byte never occurs inside a UTF-8
// character, while a stream decoder may swallow one after a broken character.
class JsonLineReader {
public:
    struct Line {
        std::optional<Json> object;  // set when the line is a JSON object
        QString error;               // else why not
    };

    // A line longer than `maxLineBytes` (0: no limit) is never kept whole: the reader
    // forgets it and says so through overflowed(), so a peer cannot grow it without bound.
    explicit JsonLineReader(qsizetype maxLineBytes = 0) : maxLine_(maxLineBytes) {}

    // Every complete line the bytes finish, trimmed; blank lines are skipped. After an
    // overflow nothing more is read.
    std::vector<Line> feed(const QByteArray& bytes);
    qsizetype pending() const { return buffer_.size(); }
    bool overflowed() const { return overflowed_; }

private:
    bool tooLong(qsizetype bytes) const { return maxLine_ > 0 && bytes > maxLine_; }

    QByteArray buffer_;
    qsizetype maxLine_;
    bool overflowed_ = false;
};
