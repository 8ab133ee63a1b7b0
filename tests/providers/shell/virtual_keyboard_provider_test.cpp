/*
 * Drives the on-screen keyboard against a TextEditingController and checks the text and cursor it
 * leaves behind. show binds the keyboard to a field and picks the key panel. input then applies
 * one key name at a time: "BS", "SPACE" and "ENTER" are special names, and any other key is
 * inserted as text. Hiding, whether by ENTER or because the bound field was destroyed, drops the
 * binding and clears shift.
 */
#include <gtest/gtest.h>

#include "providers/shell/virtual_keyboard_provider.h"

namespace {
// What a field holds after typing: its text and its selection.
struct Typed {
    QString text;
    TextSelection selection;
};

// Types the keys into a field holding `text` with `selection` and returns the result.
Typed type(const QString& text, TextSelection selection, const QStringList& keys,
           KeyboardType panel = KeyboardType::alphanumeric, bool shift = false) {
    VirtualKeyboardProvider keyboard;
    TextEditingController field;
    field.setValue(text, selection);
    // No change callback is given, so the result is read straight from the field.
    keyboard.show(&field, nullptr, panel);
    if (shift) keyboard.toggleShift();
    for (const auto& k : keys) keyboard.input(k);
    return {field.text(), field.selection()};
}
}  // namespace

TEST(VirtualKeyboardProvider, InputCases) {
    struct Case {
        const char* what;
        QString text;
        TextSelection selection;
        QStringList keys;
        KeyboardType panel;
        bool shift;
        QString expected;
        int cursor;
    };
    // at(n) is a cursor with no range, placed at position n.
    const auto at = TextSelection::collapsed;
    const std::vector<Case> cases = {
        {"letter at the cursor, lower case", "ac", at(1), {"B"}, KeyboardType::alphanumeric, false, "abc", 2},
        {"shift gives upper case and stays on", "", at(0), {"Q", "W"}, KeyboardType::alphanumeric, true, "QW", 2},
        {"no cursor: appended at the end", "12", {}, {"3"}, KeyboardType::numeric, false, "123", 3},
        {"BS at the start changes nothing", "abc", at(0), {"BS"}, KeyboardType::alphanumeric, false, "abc", 0},
        {"BS deletes the character before", "abc", at(2), {"BS"}, KeyboardType::alphanumeric, false, "ac", 1},
        {"BS deletes exactly the range", "abcdef", {4, 1}, {"BS"}, KeyboardType::alphanumeric, false, "aef", 1},
        {"BS on an empty text", "", at(0), {"BS"}, KeyboardType::alphanumeric, false, "", 0},
        {"a key replaces the range", "abcdef", {1, 4}, {"X"}, KeyboardType::alphanumeric, false, "axef", 2},
        {"SPACE is one blank", "a", at(1), {"SPACE", "B"}, KeyboardType::alphanumeric, false, "a b", 3},
        {"numeric: dots unchecked", "1", at(1), {".", ".", "5"}, KeyboardType::numeric, false, "1..5", 4},
        {"digits and dot ignore shift", "", at(0), {"7", "."}, KeyboardType::alphanumeric, true, "7.", 2},
    };
    for (const auto& c : cases) {
        const Typed r = type(c.text, c.selection, c.keys, c.panel, c.shift);
        EXPECT_EQ(r.text, c.expected) << c.what;
        // Every case must end with a collapsed cursor, never a range. Letter keys come in as
        // capitals and are lowered unless shift is on. A range, given either way round as {1, 4}
        // or {4, 1}, is removed whole, and the cursor lands after any inserted key. For example,
        // "abcdef" with {4, 1} and BS gives "aef" with the cursor at 1. A default selection
        // appends at the end.
        EXPECT_EQ(r.selection, TextSelection::collapsed(c.cursor)) << c.what;
    }
}

TEST(VirtualKeyboardProvider, EnterHidesWithoutChangingTheTextAndHidingResetsShift) {
    VirtualKeyboardProvider keyboard;
    TextEditingController field("abc");
    QStringList changes;
    // The change callback sees each edit a key makes; ENTER adds none.
    keyboard.show(&field, [&](const QString& t) { changes << t; }, KeyboardType::alphanumeric);
    keyboard.toggleShift();
    keyboard.input("D");
    EXPECT_EQ(changes, QStringList{"abcD"});
    keyboard.input("ENTER");
    EXPECT_FALSE(keyboard.isVisible());
    // Shift was on before ENTER and hiding turned it off, which is why the next E arrives in lower
    // case.
    EXPECT_FALSE(keyboard.shiftOn());
    EXPECT_EQ(field.text(), "abcD");
    EXPECT_EQ(changes.size(), 1);

    // Showing again with a null callback still edits the same field.
    keyboard.show(&field, nullptr, KeyboardType::alphanumeric);
    keyboard.input("E");
    EXPECT_EQ(field.text(), "abcDe");
}

TEST(VirtualKeyboardProvider, ShowRetargetsAndAGoneFieldIsIgnored) {
    VirtualKeyboardProvider keyboard;
    int notified = 0;
    QObject::connect(&keyboard, &VirtualKeyboardProvider::changed, [&] { ++notified; });
    TextEditingController first;
    auto* second = new TextEditingController;
    keyboard.show(&first, nullptr, KeyboardType::alphanumeric);
    keyboard.show(second, nullptr, KeyboardType::numeric);
    keyboard.input("5");
    EXPECT_EQ(first.text(), "");
    EXPECT_EQ(second->text(), "5");
    EXPECT_EQ(keyboard.keyboardType(), KeyboardType::numeric);
    // There are three change notices by this point, after two shows and one key.
    EXPECT_EQ(notified, 3);

    // The keyboard notices the field's destruction on its own: it hides and emits changed once
    // more, and later keys go nowhere.
    delete second;  // e.g. a dialog closed by a button while the keyboard was shown
    EXPECT_FALSE(keyboard.isVisible());
    keyboard.input("6");  // ignored
    // The keyboard went with its field, and said so, so that the panel goes too.
    EXPECT_FALSE(keyboard.visible());
    EXPECT_EQ(notified, 4);
}
