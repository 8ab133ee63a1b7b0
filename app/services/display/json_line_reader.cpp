/*
 * Cuts the fed bytes into newline-ended lines and parses each one as a JSON object. A partial line
 * stays in buffer_ until its newline arrives, and a line over the limit stops the reader for good.
 */
#include "services/display/json_line_reader.h"

#include "support/app_error.h"

std::vector<JsonLineReader::Line> JsonLineReader::feed(const QByteArray& bytes) {
    std::vector<Line> out;
    if (overflowed_) return out;
    buffer_ += bytes;
    qsizetype start = 0;
    for (qsizetype end = buffer_.indexOf('\n'); end >= 0; end = buffer_.indexOf('\n', start)) {
        if (tooLong(end - start)) break;
        const QString text = QString::fromUtf8(buffer_.constData() + start, end - start).trimmed();
        start = end + 1;
        if (text.isEmpty()) continue;
        Line line;
        try {
            Json value = parseJson(text);
            if (value.is_object())
                line.object = std::move(value);
            else
                line.error = QStringLiteral("not a JSON object: ") + text.left(80);
        } catch (const std::exception& e) {
            line.error = QString::fromUtf8(e.what());
        }
        out.push_back(std::move(line));
    }
    buffer_.remove(0, start);
    // After a break, the too-long line heads the buffer, so its newline marks its length.
    // Otherwise the size of the tail is measured, which catches a line that keeps growing with no
    // newline.
    if (tooLong(buffer_.indexOf('\n') >= 0 ? buffer_.indexOf('\n') : buffer_.size())) {
        overflowed_ = true;
        buffer_ = QByteArray();  // frees it
    }
    return out;
}
