#pragma once
#include <QWidget>
#include <functional>

#include "models/printer_config.h"

class AppTextField;
class QCheckBox;
class QComboBox;

// The editor of one receipt header or footer line: shown, text, bold and size. Every change
// is written into the line at once and reported; there is nothing to save or cancel.
class ReceiptLineEditor : public QWidget {
    Q_OBJECT
public:
    // `line` gives the line as the configuration holds it now (the configuration may be
    // replaced while the editor lives); `onChanged` runs after every change.
    ReceiptLineEditor(const QString& caption, std::function<ReceiptLine&()> line, std::function<void()> onChanged,
                      QWidget* parent = nullptr);

    // Shows the line's current values; the text being typed in is left alone.
    void refresh();
    // Without the editing right nothing can be changed.
    void setEditable(bool editable);

    QCheckBox* enabledBox() const { return enabled_; }
    AppTextField* textField() const { return text_; }
    QCheckBox* boldBox() const { return bold_; }
    QComboBox* sizeBox() const { return size_; }

private:
    void change(const std::function<void(ReceiptLine&)>& edit);

    std::function<ReceiptLine&()> line_;
    std::function<void()> onChanged_;
    QCheckBox* enabled_ = nullptr;
    AppTextField* text_ = nullptr;
    QCheckBox* bold_ = nullptr;
    QComboBox* size_ = nullptr;
};
