/*
 * Edits one receipt line held in the printer configuration: whether it prints, its text, bold and
 * font size. The line is fetched through the line_ callback every time. Each user edit goes
 * through change, which writes into the line and then runs onChanged_. refresh works the other
 * way, copying the line's values into the controls with their signals blocked, so showing a value
 * never counts as an edit.
 */
#include "screens/devices/receipt_line_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "providers/devices/printer_settings_rules.h"
#include "screens/devices/printer_settings_widgets.h"
#include "widgets/app_text_field.h"
#include "widgets/look.h"

namespace ps = printersettings;

ReceiptLineEditor::ReceiptLineEditor(const QString& caption, std::function<ReceiptLine&()> line,
                                     std::function<void()> onChanged, QWidget* parent)
    : QWidget(parent), line_(std::move(line)), onChanged_(std::move(onChanged)) {
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("receiptLineCard"));
    Look::setKind(frame, QStringLiteral("outlined-card"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(10, 8, 12, 6);
    column->setSpacing(6);

    auto* first = new QHBoxLayout;
    enabled_ = new QCheckBox(frame);
    enabled_->setToolTip(QStringLiteral("Print this line"));
    QFont bold = font();
    bold.setBold(true);
    // The inner lambda captures text by reference, which holds because change runs it before
    // returning.
    text_ = new AppTextField({.decoration = {.labelText = caption},
                              .onChanged = [this](const QString& text) { change([&](ReceiptLine& l) { l.content = text; }); },
                              .font = bold},
                             frame);
    // Bottom alignment keeps the checkbox level with the bottom of the taller captioned text
    // field.
    first->addWidget(enabled_, 0, Qt::AlignBottom);
    first->addWidget(text_, 1);
    column->addLayout(first);

    auto* rule = new QFrame(frame);
    rule->setFrameShape(QFrame::HLine);
    Look::setKind(rule, QStringLiteral("rule"));
    column->addWidget(rule);

    auto* second = new QHBoxLayout;
    auto caption2 = [&](const QString& text) {
        auto* label = new QLabel(text, frame);
        QFont f = label->font();
        f.setBold(true);
        f.setPointSizeF(f.pointSizeF() * 0.85);
        label->setFont(f);
        Look::setKind(label, QStringLiteral("muted"));
        return label;
    };
    second->addWidget(caption2(QStringLiteral("BOLD")));
    bold_ = new QCheckBox(frame);
    second->addWidget(bold_);
    second->addStretch(1);
    second->addWidget(caption2(QStringLiteral("SIZE")));
    size_ = new QComboBox(frame);
    // Each item carries its size as data, so the handler reads the size instead of depending on
    // the item's position.
    for (int s : ps::fontSizes()) size_->addItem(ps::fontSizeLabel(s), s);
    second->addWidget(size_);
    column->addLayout(second);

    connect(enabled_, &QCheckBox::toggled, this, [this](bool on) { change([on](ReceiptLine& l) { l.isEnabled = on; }); });
    connect(bold_, &QCheckBox::toggled, this, [this](bool on) { change([on](ReceiptLine& l) { l.isBold = on; }); });
    // activated fires only on a user choice, not on refresh's setCurrentIndex, so showing a size
    // never writes back.
    connect(size_, &QComboBox::activated, this, [this](int index) {
        const int s = size_->itemData(index).toInt();
        change([s](ReceiptLine& l) { l.fontSize = s; });
    });
    refresh();
}

void ReceiptLineEditor::change(const std::function<void(ReceiptLine&)>& edit) {
    // The line is fetched anew for each edit because the configuration may have been replaced
    // since the editor was built.
    edit(line_());
    if (onChanged_) onChanged_();
}

void ReceiptLineEditor::refresh() {
    const ReceiptLine& l = line_();
    // Checks first so unchanged boxes are left alone, and blocks signals so toggled does not reach
    // change.
    auto show = [](QCheckBox* box, bool on) {
        if (box->isChecked() == on) return;
        const bool was = box->blockSignals(true);
        box->setChecked(on);
        box->blockSignals(was);
    };
    show(enabled_, l.isEnabled);
    show(bold_, l.isBold);
    const int index = ps::fontSizeChoiceIndex(l.fontSize);
    if (size_->currentIndex() != index) {
        const bool was = size_->blockSignals(true);
        size_->setCurrentIndex(index);
        size_->blockSignals(was);
    }
    // A field being typed in keeps its text and cursor; the others show the line with the
    // cursor at the end.
    if (!text_->hasEditorFocus() && text_->text() != l.content)
        text_->controller()->setValue(l.content, TextSelection::collapsed(int(l.content.size())));
}

void ReceiptLineEditor::setEditable(bool editable) {
    // The four controls are switched together here, so the enabled checkbox's state shows whether
    // anything needs changing.
    if (enabled_->isEnabled() == editable) return;
    enabled_->setEnabled(editable);
    text_->setEnabled(editable);
    bold_->setEnabled(editable);
    size_->setEnabled(editable);
}
