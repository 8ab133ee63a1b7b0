#pragma once
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "providers/shell/text_editing_controller.h"
#include "providers/shell/virtual_keyboard_provider.h"
#include "support/typed_number.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

// Label, hint, prefix and suffix of a text field.
struct InputDecoration {
    QString labelText;
    QString hintText;
    QString prefixText;
    QIcon prefixIcon;
    QWidget* suffixIcon = nullptr;  // the field takes it over; a field with one has no clear button
};

// The kind of text a field takes; chooses the system's input and the on-screen panel.
struct TextInputType {
    enum Kind { text, multiline, number, phone, emailAddress, url, datetime, name };
    Kind kind = text;
    bool isSigned = false;
    bool isDecimal = false;

    static TextInputType numberWithOptions(bool isSigned = false, bool isDecimal = false) {
        return {number, isSigned, isDecimal};
    }
    bool operator==(const TextInputType&) const = default;
};

using TextChanged = std::function<void(const QString&)>;

// What both fields share: the frame with its decoration and clear button, and the
// two-way link between the editor and the text controller.
class TextFieldBase : public QWidget {
    Q_OBJECT
public:
    ~TextFieldBase() override;
    TextEditingController* controller() const { return controller_; }
    QString text() const { return controller_->text(); }
    // The editing control (a QLineEdit, or a QPlainTextEdit for several lines): it holds the focus.
    QWidget* editor() const;
    bool hasEditorFocus() const;
    // The clear button, or null while it is not shown.
    QToolButton* visibleClearButton() const;
    // The message under the field; empty hides it.
    void setErrorText(const QString& error);
    QString errorText() const;

    // The field the on-screen keys type into, or null when they type into no field of ours.
    static TextFieldBase* onScreenKeyboardField();
    // Shown, and not covered by a dialog or a page laid over it: what the user can see and tap.
    bool isInSight() const;

protected:
    TextFieldBase(QWidget* parent);
    void build(const InputDecoration& decoration, int maxLines, bool obscureText, bool readOnly, Qt::Alignment align,
               const std::optional<QFont>& font, const std::optional<QColor>& textColor);
    // Takes the caller's controller, or makes one (null); listeners move with it.
    void useController(TextEditingController* controller, const QString& initialText = {});
    void setInputType(const TextInputType& type);
    // A number field: typing, pasting and the on-screen keys can only make texts the rule can take.
    // Its number is selected whenever it takes the focus (see setSelectsAllOnFocus).
    void setNumberRule(const std::optional<NumberRule>& rule);
    // A field that opens with a number the user is expected to replace: taking the focus (a tap,
    // Tab, or a dialog focusing it) selects the whole text, so the first key replaces it. A tap
    // into a field that already has the focus places the cursor as usual.
    void setSelectsAllOnFocus(bool selects) { selectsAllOnFocus_ = selects; }
    // Opens the on-screen keys for this field, then brings the field up clear of them.
    void showOnScreenKeyboard(KeyboardType type);
    // Centres the field in the nearest scrolling area that can move.
    void scrollIntoView();

    virtual bool showsClearButton() const;
    virtual void onFocusGained() = 0;
    virtual void onTapped() {}
    virtual void onSubmitted() {}

    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    TextChanged onChanged_;
    bool readOnly_ = false;
    bool obscureText_ = false;
    bool hasSuffix_ = false;

private:
    void pushToController(bool edited);
    void pullFromController();
    void updateClearButton();
    void applyTheme();
    void selectAllOnFocus(Qt::FocusReason reason);

    QPointer<TextEditingController> controller_;
    TextEditingController* ownController_ = nullptr;
    QLabel* label_ = nullptr;
    QFrame* frame_ = nullptr;
    QLineEdit* line_ = nullptr;
    QPlainTextEdit* multi_ = nullptr;
    QToolButton* clear_ = nullptr;
    QLabel* error_ = nullptr;
    std::optional<NumberRule> numberRule_;
    bool selectsAllOnFocus_ = false;
    bool syncing_ = false;
};

struct AppTextFieldParams {
    TextEditingController* controller = nullptr;  // none: the field makes its own
    InputDecoration decoration;
    std::optional<TextInputType> keyboardType;  // default: text for one line, multi-line otherwise
    std::optional<KeyboardType> virtualKeyboardType;  // overrides the panel chosen by keyboardType
    std::optional<NumberRule> number;  // an amount or quantity field: what it may hold
    // Its text selected when it takes the focus; default: a field with a number rule.
    std::optional<bool> selectAllOnFocus;
    TextChanged onChanged;    // after every change by typing, on-screen keys or the clear button
    TextChanged onSubmitted;  // Enter on the physical keyboard; the on-screen ENTER does not submit
    bool autofocus = false;
    bool readOnly = false;     // no editing, no clear button, no on-screen keyboard
    bool obscureText = false;  // every character shown as "•"; no clear button
    int maxLines = 1;
    Qt::Alignment textAlign = Qt::AlignLeft;
    std::optional<QFont> font;
    std::optional<QColor> textColor;
};

// The text field of every screen: opens the on-screen keyboard when it takes focus and
// the keyboard is switched on; otherwise an ordinary field.
class AppTextField : public TextFieldBase {
    Q_OBJECT
public:
    explicit AppTextField(AppTextFieldParams params = {}, QWidget* parent = nullptr);

    // Moves to another controller (null: one of its own).
    void setController(TextEditingController* controller);
    // The on-screen panel this field opens.
    KeyboardType panelType() const;
    static KeyboardType panelFor(const TextInputType& type, std::optional<KeyboardType> override);

protected:
    bool showsClearButton() const override;
    void onFocusGained() override { handleFocus(); }
    void onTapped() override { handleFocus(); }
    void onSubmitted() override;
    void showEvent(QShowEvent* event) override;

private:
    void handleFocus();

    AppTextFieldParams params_;
    bool shownOnce_ = false;
};

struct AppTextFormFieldParams {
    TextEditingController* controller = nullptr;
    QString initialValue;  // the text of its own controller when none is given
    InputDecoration decoration;
    std::optional<TextInputType> keyboardType;
    KeyboardType virtualKeyboardType = KeyboardType::alphanumeric;
    std::optional<NumberRule> number;  // an amount or quantity field: what it may hold
    TextChanged onChanged;
    TextChanged onSaved;
    std::function<std::optional<QString>(const QString&)> validator;  // the error text, or none
    std::optional<QFont> font;
    std::optional<QColor> textColor;
};

// The variant for validated forms: the on-screen panel is always virtualKeyboardType.
class AppTextFormField : public TextFieldBase {
    Q_OBJECT
public:
    explicit AppTextFormField(AppTextFormFieldParams params = {}, QWidget* parent = nullptr);

    // Runs the validator and shows its error under the field; true when there is none.
    bool validate();
    void save();

protected:
    void onFocusGained() override;

private:
    AppTextFormFieldParams params_;
};
