/*
 * A labelled input frame around either a QLineEdit or a QPlainTextEdit, with a clear button and an
 * error line, kept in two-way sync with a TextEditingController. pushToController and
 * pullFromController copy text and selection across, and the syncing_ flag stops each from
 * re-triggering the other. The field drives the shared on-screen keyboard, remembers in a
 * file-static pointer which field opened it, and hides it again when that field is hidden or
 * destroyed. AppTextField and AppTextFormField must call build before useController, setInputType
 * and setNumberRule, because those use the editor that build creates.
 */
#include "app_text_field.h"

#include <algorithm>

#include <QEvent>
#include <QFocusEvent>
#include <QPointer>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QInputMethod>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "providers/shell/theme_provider.h"
#include "support/material_colors.h"
#include "widgets/app_icons.h"
#include "widgets/look.h"
#include "widgets/typed_number_validator.h"
#include "widgets/virtual_keyboard_overlay.h"

namespace {
// A function-local static is created on first use, and being a QPointer it turns null once the
// remembered field is deleted.
QPointer<TextFieldBase>& keyboardField() {
    static QPointer<TextFieldBase> field;
    return field;
}

// A widget placed by a layout sits beside the others, never over them.
bool laidOut(const QLayout* layout, const QWidget* widget) {
    if (!layout) return false;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == widget || laidOut(item->layout(), widget)) return true;
    }
    return false;
}
}  // namespace

TextFieldBase::TextFieldBase(QWidget* parent) : QWidget(parent) {}

TextFieldBase* TextFieldBase::onScreenKeyboardField() {
    TextFieldBase* field = keyboardField();
    const auto& keyboard = VirtualKeyboardProvider::instance();
    // The remembered field is returned only while the keyboard still types into that field's
    // controller. Otherwise, for example after another field opened it or it closed, the result is
    // null.
    return field && keyboard.targetController() && keyboard.targetController() == field->controller() ? field : nullptr;
}

// Walks from this field up to its window. At each level it looks for a later, visible sibling that
// takes mouse events, wholly covers the current widget's geometry and is not placed by the
// parent's layout; finding one means the field is hidden beneath it.
bool TextFieldBase::isInSight() const {
    if (!isVisible()) return false;
    // Dialogs and pages are laid over the page area as later siblings of what they cover, placed
    // by hand rather than by the parent's layout.
    for (const QWidget* w = this; w->parentWidget() && !w->isWindow(); w = w->parentWidget()) {
        const QWidget* parent = w->parentWidget();
        const QObjectList& siblings = parent->children();
        // Only siblings after this one in the children list are checked, since those are the ones
        // stacked above it.
        for (qsizetype i = siblings.indexOf(const_cast<QWidget*>(w)) + 1; i < siblings.size(); ++i) {
            const auto* above = qobject_cast<const QWidget*>(siblings.at(i));
            if (above && !above->isWindow() && above->isVisible() &&
                !above->testAttribute(Qt::WA_TransparentForMouseEvents) && above->geometry().contains(w->geometry()) &&
                !laidOut(parent->layout(), above))
                return false;
        }
    }
    return true;
}

// Exactly one of the two editors exists after build, and before build both are null.
QWidget* TextFieldBase::editor() const {
    if (line_) return line_;
    return multi_;
}

bool TextFieldBase::hasEditorFocus() const { return editor() && editor()->hasFocus(); }

QToolButton* TextFieldBase::visibleClearButton() const { return clear_ && !clear_->isHidden() ? clear_ : nullptr; }

void TextFieldBase::build(const InputDecoration& decoration, int maxLines, bool obscureText, bool readOnly,
                          Qt::Alignment align, const std::optional<QFont>& font, const std::optional<QColor>& textColor) {
    readOnly_ = readOnly;
    obscureText_ = obscureText;
    hasSuffix_ = decoration.suffixIcon != nullptr;

    // The column stacks three parts: the optional label, the input frame, and the error line.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    if (!decoration.labelText.isEmpty()) {
        label_ = new QLabel(decoration.labelText, this);
        column->addWidget(label_);
    }
    frame_ = new QFrame(this);
    frame_->setObjectName(QStringLiteral("appTextFieldFrame"));
    auto* row = new QHBoxLayout(frame_);
    row->setContentsMargins(12, 4, 6, 4);
    row->setSpacing(8);
    if (!decoration.prefixIcon.isNull()) {
        auto* icon = new QLabel(frame_);
        icon->setObjectName(QStringLiteral("appTextFieldPrefixIcon"));  // a screen redraws it on a theme switch
        icon->setPixmap(decoration.prefixIcon.pixmap(20, 20));
        row->addWidget(icon);
    }
    if (!decoration.prefixText.isEmpty()) {
        auto* prefix = new QLabel(decoration.prefixText, frame_);
        Look::setKind(prefix, QStringLiteral("muted"));
        row->addWidget(prefix);
    }

    QWidget* edit = nullptr;
    // A maxLines of more than one gives a multi-line editor whose height is fixed to that many
    // lines plus 12. For example, a 20 px line spacing and 3 lines give 72 px.
    if (maxLines > 1) {
        multi_ = new QPlainTextEdit(frame_);
        multi_->setPlaceholderText(decoration.hintText);
        multi_->setReadOnly(readOnly);
        multi_->setFrameShape(QFrame::NoFrame);
        multi_->setTabChangesFocus(true);
        const int lineHeight = multi_->fontMetrics().lineSpacing();
        multi_->setFixedHeight(lineHeight * maxLines + 12);
        // QPlainTextEdit has no signal that fires only for user edits, so a text change counts as
        // an edit unless it happens during a pull from the controller.
        connect(multi_, &QPlainTextEdit::textChanged, this, [this] { pushToController(!syncing_); });
        connect(multi_, &QPlainTextEdit::cursorPositionChanged, this, [this] { pushToController(false); });
        edit = multi_;
    } else {
        line_ = new QLineEdit(frame_);
        line_->setPlaceholderText(decoration.hintText);
        line_->setReadOnly(readOnly);
        line_->setFrame(false);
        line_->setAlignment(align | Qt::AlignVCenter);
        if (obscureText) line_->setEchoMode(QLineEdit::Password);
        // textEdited fires only for user edits, so setText in pullFromController does not report a
        // change to onChanged_.
        connect(line_, &QLineEdit::textEdited, this, [this] { pushToController(true); });
        connect(line_, &QLineEdit::cursorPositionChanged, this, [this] { pushToController(false); });
        connect(line_, &QLineEdit::selectionChanged, this, [this] { pushToController(false); });
        connect(line_, &QLineEdit::returnPressed, this, [this] { onSubmitted(); });
        line_->setMinimumHeight(36);
        edit = line_;
    }
    if (font) edit->setFont(*font);
    // A large font keeps its line whether or not the clear button shows: the row measured the
    // editor at its minimum once the button came, and the field shrank by the first key typed.
    if (line_) line_->setMinimumHeight(std::max(36, line_->sizeHint().height()));
    if (textColor) {
        QPalette p = edit->palette();
        p.setColor(QPalette::Text, *textColor);
        edit->setPalette(p);
    }
    Look::setKind(edit, QStringLiteral("text-field-editor"));
    // The filter watches the editor for focus styling, select-all and taps.
    edit->installEventFilter(this);
    // Focusing the field itself moves the focus into the editor.
    setFocusProxy(edit);
    row->addWidget(edit, 1);

    clear_ = new QToolButton(frame_);
    clear_->setObjectName(QStringLiteral("clearButton"));
    clear_->setFocusPolicy(Qt::NoFocus);
    clear_->setAutoRaise(true);
    clear_->setIconSize(QSize(20, 20));
    clear_->setCursor(Qt::PointingHandCursor);
    clear_->hide();
    // The field may be deleted by the onChanged_ callback, so the self pointer is checked before
    // the focus is touched.
    connect(clear_, &QToolButton::clicked, this, [this] {
        if (!controller_) return;
        QPointer<TextFieldBase> self(this);
        // Clearing makes the controller emit changed, and pullFromController then empties the
        // editor.
        controller_->clear();
        if (onChanged_) onChanged_(QString());
        // A field is cleared to be typed into: the keys come here, not to the field focused before.
        if (self && isVisible() && !hasEditorFocus()) editor()->setFocus(Qt::MouseFocusReason);
    });
    row->addWidget(clear_);
    if (decoration.suffixIcon) {
        // The suffix widget moves into the frame, and the constructors then drop their own pointer
        // to it.
        decoration.suffixIcon->setParent(frame_);
        // A plain label used as a suffix gets the muted look, unless a kind is already set on it.
        if (qobject_cast<QLabel*>(decoration.suffixIcon) && Look::kind(decoration.suffixIcon).isEmpty())
            Look::setKind(decoration.suffixIcon, QStringLiteral("muted"));
        row->addWidget(decoration.suffixIcon);
    }
    column->addWidget(frame_);

    error_ = new QLabel(this);
    error_->setWordWrap(true);
    error_->hide();
    column->addWidget(error_);

    Look::setKind(frame_, QStringLiteral("text-field"));
    if (label_) {
        Look::setFont(label_, 12);
        Look::setKind(label_, QStringLiteral("muted"));
    }
    Look::setFont(error_, 12);
    Look::setKind(error_, QStringLiteral("danger"));
    // The clear icon is redrawn on every look change, because its colour is baked into the pixmap.
    connect(&Look::instance(), &Look::changed, this, &TextFieldBase::applyTheme);
    applyTheme();
}

// Any earlier controller's signals are disconnected first. A given controller replaces and deletes
// the field's own one. Null creates an own controller seeded with initialText, but only the first
// time; after that the existing one is reused and initialText is ignored.
void TextFieldBase::useController(TextEditingController* controller, const QString& initialText) {
    if (controller_) disconnect(controller_, nullptr, this, nullptr);
    if (controller) {
        controller_ = controller;
        delete ownController_;
        ownController_ = nullptr;
    } else if (!ownController_) {
        ownController_ = new TextEditingController(initialText, this);
        controller_ = ownController_;
    } else {
        controller_ = ownController_;
    }
    connect(controller_, &TextEditingController::changed, this, &TextFieldBase::pullFromController);
    // The editor is made to show the new controller's text and selection at once.
    pullFromController();
}

void TextFieldBase::setInputType(const TextInputType& type) {
    Qt::InputMethodHints hints = Qt::ImhNone;
    switch (type.kind) {
    // Decimal numbers allow formatted number characters, while other numbers allow digits only.
    case TextInputType::number: hints = type.isDecimal ? Qt::ImhFormattedNumbersOnly : Qt::ImhDigitsOnly; break;
    case TextInputType::phone: hints = Qt::ImhDialableCharactersOnly; break;
    case TextInputType::emailAddress: hints = Qt::ImhEmailCharactersOnly; break;
    case TextInputType::url: hints = Qt::ImhUrlCharactersOnly; break;
    default: break;
    }
    // Obscured fields add hidden, sensitive and non-predictive hints on top of whatever the input
    // kind chose.
    if (obscureText_) hints |= Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText;
    editor()->setInputMethodHints(hints);
}

void TextFieldBase::setErrorText(const QString& error) {
    error_->setText(error);
    error_->setVisible(!error.isEmpty());
}

QString TextFieldBase::errorText() const { return error_->isHidden() ? QString() : error_->text(); }

// Setting a number rule also turns on select-all-on-focus. The validator is fitted to single-line
// editors only and is parented to the line edit.
void TextFieldBase::setNumberRule(const std::optional<NumberRule>& rule) {
    numberRule_ = rule;
    selectsAllOnFocus_ = rule.has_value();
    if (line_) line_->setValidator(rule ? new TypedNumberValidator(*rule, line_) : nullptr);
}

void TextFieldBase::showOnScreenKeyboard(KeyboardType type) {
    // The platform input method is hidden so that only the on-screen overlay shows.
    if (QGuiApplication::inputMethod()) QGuiApplication::inputMethod()->hide();
    QPointer<TextFieldBase> self(this);
    VirtualKeyboardProvider::TextFilter accepts;
    // With a number rule, the keyboard rejects any text that contains a space or that TypedNumber
    // rates invalid, while partial numbers still in progress pass.
    if (numberRule_)
        accepts = [rule = *numberRule_](const QString& text) {
            return !text.contains(QLatin1Char(' ')) && TypedNumber::check(text, rule) != TypedNumber::Progress::invalid;
        };
    keyboardField() = this;
    VirtualKeyboardProvider::instance().show(
        controller_,
        [self](const QString& text) {
            if (self && self->onChanged_) self->onChanged_(text);
        },
        type, std::move(accepts));
    // Once the keys have slid up, a field they cover moves up into the space left.
    QTimer::singleShot(300, this, [this] {
        if (isVisible() && hasEditorFocus()) scrollIntoView();
    });
}

// A focused field loses its focus while the widget underneath is taken down: what the editor
// reports then must not reach this half-destroyed field.
TextFieldBase::~TextFieldBase() {
    // The editors are children destroyed after this body runs, so their signals are cut here
    // first.
    if (line_) line_->disconnect(this);
    if (multi_) multi_->disconnect(this);
    // A field that goes takes the keyboard with it, also when its text lives on in the screen's state.
    auto& keyboard = VirtualKeyboardProvider::instance();
    if (controller_ && keyboard.targetController() == controller_) keyboard.hide();
}

// A form saved or a page left with this field focused: the keys have nothing left to type into.
void TextFieldBase::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    auto& keyboard = VirtualKeyboardProvider::instance();
    // Spontaneous hide events, which come from the window system, leave the keyboard up.
    if (controller_ && keyboard.targetController() == controller_ && !event->spontaneous()) keyboard.hide();
}

// A suffix widget takes the clear button's place, so a field with a suffix never shows one.
bool TextFieldBase::showsClearButton() const { return !hasSuffix_ && controller_ && !controller_->text().isEmpty(); }

void TextFieldBase::pushToController(bool edited) {
    if (syncing_ || !controller_) return;
    QString text;
    TextSelection selection;
    if (line_) {
        text = line_->text();
        const int cursor = line_->cursorPosition();
        // QLineEdit reports a selection as start plus length, and the anchor is whichever end the
        // cursor is not on. For "hello" with 1..4 selected, a cursor at 1 gives {4, 1}, and a
        // cursor at 4 gives {1, 4}.
        if (line_->hasSelectedText()) {
            const int start = line_->selectionStart();
            const int end = start + int(line_->selectedText().size());
            selection = {cursor == start ? end : start, cursor};
        } else {
            selection = TextSelection::collapsed(cursor);
        }
    } else {
        text = multi_->toPlainText();
        const QTextCursor c = multi_->textCursor();
        selection = {c.anchor(), c.position()};
    }
    // While the flag is set, the controller's changed signal cannot pull the same value straight
    // back into the editor.
    syncing_ = true;
    controller_->setValue(text, selection);
    syncing_ = false;
    // controller_ is checked again because setValue ran the controller's listeners in between.
    if (!controller_) return;
    // A listener of the controller may have answered with a text of its own (a PIN gate clears
    // a wrong PIN): that text wins over what the editor still holds.
    if (controller_->text() != text || controller_->selection() != selection) {
        pullFromController();
        return;
    }
    updateClearButton();
    // onChanged_ hears only user edits that the controller kept as they were.
    if (edited && onChanged_) onChanged_(text);
}

void TextFieldBase::pullFromController() {
    if (syncing_ || !controller_) return;
    syncing_ = true;
    const QString& text = controller_->text();
    const TextSelection sel = controller_->selection();
    if (line_) {
        if (line_->text() != text) line_->setText(text);
        if (sel.isValid()) {
            const int size = int(text.size());
            // The controller's selection is clamped to the text length. For example, a 3-character
            // text with base and extent 5 puts the cursor at 3.
            const int base = std::min(sel.base, size);
            const int extent = std::min(sel.extent, size);
            // A negative length, when extent lies before base, selects backwards and leaves the
            // cursor at extent.
            if (base == extent) line_->setCursorPosition(extent);
            else line_->setSelection(base, extent - base);
        }
    } else {
        if (multi_->toPlainText() != text) multi_->setPlainText(text);
        // An invalid selection leaves the editor's cursor where it was.
        if (sel.isValid()) {
            QTextCursor c = multi_->textCursor();
            const int size = int(text.size());
            c.setPosition(std::min(sel.base, size));
            c.setPosition(std::min(sel.extent, size), QTextCursor::KeepAnchor);
            multi_->setTextCursor(c);
        }
    }
    syncing_ = false;
    updateClearButton();
}

void TextFieldBase::updateClearButton() {
    if (clear_) clear_->setVisible(showsClearButton());
}

void TextFieldBase::applyTheme() {
    // The frame, its editor and its prefix take their colours from the sheet (kind "text-field").
    clear_->setIcon(AppIcons::icon(AppIcon::close, Look::roles().muted, 20));
}

void TextFieldBase::selectAllOnFocus(Qt::FocusReason reason) {
    // Focus coming back to the window or from a closed pop-up finds the text as the user left it.
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason || !line_) return;
    // After the event: the press of a tap that gives the focus places the cursor where it lands.
    QTimer::singleShot(0, line_, [line = line_] {
        if (line->hasFocus()) line->selectAll();
    });
}

bool TextFieldBase::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor()) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            // The focused property only takes effect on sheet rules after the frame is repolished.
            frame_->setProperty("focused", event->type() == QEvent::FocusIn);
            frame_->style()->unpolish(frame_);
            frame_->style()->polish(frame_);
        }
        if (event->type() == QEvent::FocusIn) {
            if (selectsAllOnFocus_) selectAllOnFocus(static_cast<QFocusEvent*>(event)->reason());
            onFocusGained();
        } else if (event->type() == QEvent::MouseButtonRelease && editor()->hasFocus()) {
            onTapped();
        }
    }
    // Events are never swallowed here, so the editor still gets them.
    return QWidget::eventFilter(watched, event);
}

AppTextField::AppTextField(AppTextFieldParams params, QWidget* parent) : TextFieldBase(parent), params_(std::move(params)) {
    onChanged_ = params_.onChanged;
    build(params_.decoration, params_.maxLines, params_.obscureText, params_.readOnly, params_.textAlign, params_.font,
          params_.textColor);
    // The frame now owns the suffix widget, so this copy must not point at it any longer.
    params_.decoration.suffixIcon = nullptr;  // taken over by the frame
    useController(params_.controller);
    // When no keyboard type is given, single-line fields use the default type and multi-line
    // fields use the multiline kind.
    setInputType(params_.keyboardType.value_or(params_.maxLines == 1 ? TextInputType{}
                                                                      : TextInputType{TextInputType::multiline}));
    setNumberRule(params_.number);
    // An explicit select-all setting comes after setNumberRule so that it overrides the default
    // that call set.
    if (params_.selectAllOnFocus) setSelectsAllOnFocus(*params_.selectAllOnFocus);
}

void AppTextField::setController(TextEditingController* controller) {
    params_.controller = controller;
    useController(controller);
}

// An explicit panel wins. Otherwise only numbers that are decimal or unsigned get the numeric
// panel, so a signed integer gets the alphanumeric one.
KeyboardType AppTextField::panelFor(const TextInputType& type, std::optional<KeyboardType> override) {
    if (override) return *override;
    const bool numeric = type.kind == TextInputType::number && (type.isDecimal || !type.isSigned);
    return numeric ? KeyboardType::numeric : KeyboardType::alphanumeric;
}

KeyboardType AppTextField::panelType() const {
    return panelFor(params_.keyboardType.value_or(TextInputType{}), params_.virtualKeyboardType);
}

// Read-only and obscured fields never show the clear button either.
bool AppTextField::showsClearButton() const {
    return !readOnly_ && !obscureText_ && TextFieldBase::showsClearButton();
}

void AppTextField::onSubmitted() {
    if (params_.onSubmitted) params_.onSubmitted(text());
}

void AppTextField::showEvent(QShowEvent* event) {
    TextFieldBase::showEvent(event);
    // Autofocus applies to the first showing only.
    if (shownOnce_ || !params_.autofocus) return;
    shownOnce_ = true;
    editor()->setFocus();
    // The keyboard is opened on the next event-loop turn, and only if the editor still holds the
    // focus then.
    QTimer::singleShot(0, this, [this] {
        if (hasEditorFocus()) handleFocus();
    });
}

void AppTextField::handleFocus() {
    if (!hasEditorFocus() || readOnly_) return;
    // The keyboard opens only for an editable, focused field while the overlay is enabled.
    if (!VirtualKeyboardOverlay::isEnabled()) return;
    showOnScreenKeyboard(panelType());
}

// Walks up the ancestors and scrolls the innermost scroll area whose content contains this field,
// aiming to centre the field. For example, a centre at 900 in a 400 px viewport targets 700,
// clamped to the bar's range.
void TextFieldBase::scrollIntoView() {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(w);
        if (!area || !area->widget() || !area->widget()->isAncestorOf(this)) continue;
        QScrollBar* bar = area->verticalScrollBar();
        const int centre = mapTo(area->widget(), QPoint(0, height() / 2)).y();
        const int target = std::clamp(centre - area->viewport()->height() / 2, bar->minimum(), bar->maximum());
        // An area with nowhere to go (a block shown whole) leaves it to the one around it.
        if (target == bar->value()) continue;
        auto* move = new QPropertyAnimation(bar, "value", bar);
        move->setDuration(300);
        move->setEasingCurve(QEasingCurve::OutCubic);
        move->setStartValue(bar->value());
        move->setEndValue(target);
        // The animation is parented to the bar and deletes itself when it finishes, and only one
        // area is scrolled.
        move->start(QAbstractAnimation::DeleteWhenStopped);
        return;
    }
}

AppTextFormField::AppTextFormField(AppTextFormFieldParams params, QWidget* parent)
    : TextFieldBase(parent), params_(std::move(params)) {
    onChanged_ = params_.onChanged;
    // A form field is always single-line, visible, editable and left-aligned.
    build(params_.decoration, 1, false, false, Qt::AlignLeft, params_.font, params_.textColor);
    params_.decoration.suffixIcon = nullptr;
    // initialValue seeds the text only when no controller is given.
    useController(params_.controller, params_.initialValue);
    setInputType(params_.keyboardType.value_or(TextInputType{}));
    setNumberRule(params_.number);
}

bool AppTextFormField::validate() {
    // A validator returns error text or nullopt. With no validator, or with nullopt, the field is
    // valid and its error line is cleared.
    const std::optional<QString> error = params_.validator ? params_.validator(text()) : std::nullopt;
    setErrorText(error.value_or(QString()));
    return !error;
}

void AppTextFormField::save() {
    if (params_.onSaved) params_.onSaved(text());
}

void AppTextFormField::onFocusGained() {
    // Every focus gain opens the keyboard, using the given keyboard type directly rather than
    // deriving it from the input type.
    if (!VirtualKeyboardOverlay::isEnabled()) return;
    showOnScreenKeyboard(params_.virtualKeyboardType);
}
