#pragma once
#include <QObject>
#include <QString>
#include <algorithm>

// A text selection by character offsets; base == extent is a cursor, -1 is no cursor.
struct TextSelection {
    int base = -1;
    int extent = -1;

    static TextSelection collapsed(int offset) { return {offset, offset}; }
    bool isValid() const { return base >= 0 && extent >= 0; }
    bool isCollapsed() const { return base == extent; }
    int start() const { return std::min(base, extent); }
    int end() const { return std::max(base, extent); }
    bool operator==(const TextSelection&) const = default;
};

// The text and selection of one text field. The field shows it; screens and the
// on-screen keyboard read and change it.
class TextEditingController : public QObject {
    Q_OBJECT
public:
    explicit TextEditingController(QString text = {}, QObject* parent = nullptr)
        : QObject(parent), text_(std::move(text)) {}

    const QString& text() const { return text_; }
    TextSelection selection() const { return selection_; }

    // Replaces the text; the field then shows no cursor of ours (the keyboard types at the end).
    void setText(const QString& text) { setValue(text, {}); }
    void setSelection(TextSelection selection) { setValue(text_, selection); }
    void setValue(const QString& text, TextSelection selection) {
        if (text == text_ && selection == selection_) return;
        text_ = text;
        selection_ = selection;
        emit changed();
    }
    void clear() { setValue({}, TextSelection::collapsed(0)); }

signals:
    void changed();

private:
    QString text_;
    TextSelection selection_;
};
