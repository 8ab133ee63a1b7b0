/*
 * Routes on-screen keyboard keys into one TextEditingController at a time: show() binds the
 * target, its callback and an optional filter, input() edits the text at the target's selection,
 * and hide() drops them all; each change emits changed().
 */
#include "providers/shell/virtual_keyboard_provider.h"

VirtualKeyboardProvider& VirtualKeyboardProvider::instance() {
    static VirtualKeyboardProvider* provider = new VirtualKeyboardProvider();  // lives as long as the process
    return *provider;
}

void VirtualKeyboardProvider::show(TextEditingController* target, ChangeCallback onChanged, KeyboardType type,
                                   TextFilter accepts) {
    // Re-showing the same field keeps its single destroyed connection; switching moves it to the
    // new field.
    if (target_ != target) {
        if (target_) disconnect(target_, &QObject::destroyed, this, nullptr);
        // A field that goes takes the keyboard with it.
        if (target) connect(target, &QObject::destroyed, this, [this] { hide(); });
    }
    target_ = target;
    keyboardType_ = type;
    onChanged_ = std::move(onChanged);
    accepts_ = std::move(accepts);
    visible_ = true;
    emit changed();
}

void VirtualKeyboardProvider::hide() {
    if (target_) disconnect(target_, &QObject::destroyed, this, nullptr);
    visible_ = false;
    target_ = nullptr;
    onChanged_ = nullptr;
    accepts_ = nullptr;
    shiftOn_ = false;
    emit changed();
}

void VirtualKeyboardProvider::toggleShift() {
    shiftOn_ = !shiftOn_;
    emit changed();
}

void VirtualKeyboardProvider::input(const QString& key) {
    if (!target_) return;  // no field, or its field has gone
    const QString text = target_->text();
    TextSelection sel = target_->selection();
    // A field with no cursor types at the end; offsets past the text are clamped to its length.
    if (!sel.isValid()) sel = TextSelection::collapsed(int(text.size()));
    const int start = std::min(sel.start(), int(text.size()));
    const int end = std::min(sel.end(), int(text.size()));

    QString newText;
    int cursor = 0;
    // Backspace deletes the selection, or the character before a cursor: "abc" with cursor at 2
    // becomes "ac" with cursor at 1. At offset 0 or on empty text nothing changes and no callback
    // runs.
    if (key == QLatin1String("BS")) {
        if (text.isEmpty()) return;
        if (start == end) {
            if (start == 0) return;
            newText = text.left(start - 1) + text.mid(start);
            cursor = start - 1;
        } else {
            newText = text.left(start) + text.mid(end);
            cursor = start;
        }
    } else if (key == QLatin1String("ENTER")) {
        hide();
        return;
    } else {
        QString typed = key == QLatin1String("SPACE") ? QStringLiteral(" ") : key;
        if (keyboardType_ == KeyboardType::alphanumeric && typed.size() == 1) {
            // Shift cases only single-character keys on the alphanumeric keyboard, and stays on
            // until toggled or hidden.
            typed = shiftOn_ ? typed.toUpper() : typed.toLower();
        }
        newText = text.left(start) + typed + text.mid(end);
        cursor = start + int(typed.size());
        // The filter sees the whole resulting text; a rejected key leaves the field untouched.
        if (accepts_ && !accepts_(newText)) return;
    }
    target_->setValue(newText, TextSelection::collapsed(cursor));
    // Copied first because hide() clears onChanged_ while it runs.
    const ChangeCallback callback = onChanged_;  // it may hide the keyboard
    if (callback) callback(newText);
    emit changed();
}
