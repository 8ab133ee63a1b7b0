#pragma once
#include <QString>
#include <optional>

#include "support/date_time.h"

// Collects the keys of a keyboard-wedge scanner into codes: letters, digits and "-" typed
// at most 150 ms apart, ended by the main Enter key. Keys typed by hand with pauses leave at
// most one character behind, and an Enter after a pause goes on to the focused control.
class ScannerInputBuffer {
public:
    enum class KeyAction { Down, Repeat, Up };

    struct KeyEvent {
        KeyAction action = KeyAction::Down;
        int key = 0;   // Qt::Key; the main Enter is Qt::Key_Return, the keypad's is Qt::Key_Enter
        QString text;  // the character the key produced, empty for none
        DateTime at;   // Clock::instance().now() when the key arrived
    };

    // What the sale screen knows when the key arrives.
    struct Context {
        bool screenIsCurrent = true;  // false while a dialog or another screen lies above it
        bool textFieldFocused = false;
        bool cameraScanner = false;   // scanner type set to camera
    };

    struct Result {
        bool handled = false;         // the key goes no further
        std::optional<QString> code;  // a completed code to dispatch
    };

    static constexpr qint64 kMaxGapMs = 150;

    Result handleKey(const KeyEvent& event, const Context& context);

    const QString& scanBuffer() const { return scanBuffer_; }
    const std::optional<DateTime>& lastKeyAt() const { return lastKeyAt_; }
    void clear();

private:
    QString scanBuffer_;
    std::optional<DateTime> lastKeyAt_;
};
