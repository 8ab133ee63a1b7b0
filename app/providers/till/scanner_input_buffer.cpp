/*
 * Turns key-downs into scanned codes, acting only while the sale screen is current, no text field
 * has focus and the scanner is not the camera. A gap over kMaxGapMs drops what was gathered,
 * letters, digits and "-" are appended and handled, and Return hands back the trimmed buffer.
 */
#include "providers/till/scanner_input_buffer.h"

#include <Qt>

namespace {
bool isCodeCharacter(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-');
}
}  // namespace

ScannerInputBuffer::Result ScannerInputBuffer::handleKey(const KeyEvent& event, const Context& context) {
    if (!context.screenIsCurrent || context.textFieldFocused || context.cameraScanner ||
        event.action != KeyAction::Down)
        return {};

    // Whole milliseconds, truncated: 150.9 ms still belongs to the code.
    if (lastKeyAt_ && (event.at.microsSinceEpoch() - lastKeyAt_->microsSinceEpoch()) / 1000 > kMaxGapMs)
        scanBuffer_.clear();
    // Every key-down that gets past the first check restarts the gap, even one whose character is
    // not kept.
    lastKeyAt_ = event.at;

    if (event.key == Qt::Key_Return) {
        // With nothing gathered, Return stays unhandled and so reaches the focused control.
        if (scanBuffer_.isEmpty()) return {};
        Result result{true, scanBuffer_.trimmed()};
        scanBuffer_.clear();
        return result;
    }
    if (event.text.size() != 1 || !isCodeCharacter(event.text.at(0))) return {};
    scanBuffer_.append(event.text);
    return {true, std::nullopt};
}

void ScannerInputBuffer::clear() {
    scanBuffer_.clear();
    lastKeyAt_.reset();
}
