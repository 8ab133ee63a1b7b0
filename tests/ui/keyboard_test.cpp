#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "testlib/test_env.h"
#include "testlib/wait_for.h"
#include "widgets/app_alert.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text_field.h"
#include "widgets/look.h"
#include "widgets/overlay_host.h"
#include "widgets/virtual_keyboard_overlay.h"

namespace {

// A page with fields above the keyboard panel, as the root frames every page.
struct KeyboardTest : ::testing::Test {
    TestEnv env;
    QWidget window;
    QWidget* area = nullptr;
    QVBoxLayout* page = nullptr;
    VirtualKeyboardOverlay* overlay = nullptr;
    VirtualKeyboardProvider& keyboard = VirtualKeyboardProvider::instance();

    KeyboardTest() {
        auto* column = new QVBoxLayout(&window);
        area = new QWidget;
        page = new QVBoxLayout(area);
        OverlayHost::mark(area);  // dialogs float over the page area, above the keyboard
        column->addWidget(area, 1);
        overlay = new VirtualKeyboardOverlay(keyboard);
        column->addWidget(overlay);
        window.resize(1000, 700);
        window.show();
        QApplication::setActiveWindow(&window);
        (void)QTest::qWaitForWindowActive(&window);
    }
    ~KeyboardTest() override {
        keyboard.hide();
        VirtualKeyboardOverlay::setEnabledSetting({});
    }
    template <typename Field, typename Params>
    Field* add(Params params) {
        auto* f = new Field(std::move(params));
        page->addWidget(f);
        return f;
    }
    void focus(TextFieldBase* field) {
        field->editor()->setFocus(Qt::MouseFocusReason);
        processEvents();
    }
    void tap(const QString& key) {
        ASSERT_NE(overlay->key(key), nullptr) << key.toStdString();
        QTest::mouseClick(overlay->key(key), Qt::LeftButton);
    }
};

}  // namespace

// A saved form closes with its field still focused: the keyboard must not stay over the
// page with nothing to type into.
TEST_F(KeyboardTest, TheKeyboardGoesWithTheFieldItTypesInto) {
    const std::vector<std::pair<const char*, std::function<void(QWidget*)>>> ends = {
        {"its dialog closed", [](QWidget* holder) { holder->hide(); }},
        {"deleted", [](QWidget* holder) { delete holder; }},
    };
    for (const auto& [what, end] : ends) {
        SCOPED_TRACE(what);
        auto* holder = new QWidget;
        auto* column = new QVBoxLayout(holder);
        auto* field = new AppTextField(AppTextFieldParams{});
        column->addWidget(field);
        page->addWidget(holder);
        processEvents();
        focus(field);
        ASSERT_TRUE(waitFor([&] { return overlay->isVisible(); }));
        end(holder);
        EXPECT_TRUE(waitFor([&] { return !overlay->isVisible(); }));
        EXPECT_FALSE(keyboard.visible());
        if (std::string(what) != "deleted") delete holder;
    }
    // A field hidden while another has the keyboard leaves it alone.
    auto* typing = add<AppTextField>(AppTextFieldParams{});
    auto* other = add<AppTextField>(AppTextFieldParams{});
    processEvents();
    focus(typing);
    ASSERT_TRUE(waitFor([&] { return overlay->isVisible(); }));
    other->hide();
    processEvents(5);
    EXPECT_TRUE(overlay->isVisible());
}

TEST_F(KeyboardTest, PanelChosenByInputType) {
    using T = TextInputType;
    struct Case {
        const char* what;
        T type;
        std::optional<KeyboardType> override;
        KeyboardType expected;
    };
    const std::vector<Case> cases = {
        {"number", T::numberWithOptions(), std::nullopt, KeyboardType::numeric},
        {"signed number", T::numberWithOptions(true, false), std::nullopt, KeyboardType::alphanumeric},
        {"decimal number", T::numberWithOptions(false, true), std::nullopt, KeyboardType::numeric},
        {"signed decimal", T::numberWithOptions(true, true), std::nullopt, KeyboardType::numeric},
        {"phone", T{T::phone}, std::nullopt, KeyboardType::alphanumeric},
        {"phone, numeric asked", T{T::phone}, KeyboardType::numeric, KeyboardType::numeric},
        {"text", T{}, std::nullopt, KeyboardType::alphanumeric},
    };
    for (const auto& c : cases) {
        auto* field = add<AppTextField>(AppTextFieldParams{.keyboardType = c.type, .virtualKeyboardType = c.override});
        focus(field);
        EXPECT_TRUE(keyboard.isVisible()) << c.what;
        EXPECT_EQ(keyboard.keyboardType(), c.expected) << c.what;
        EXPECT_TRUE(overlay->isShowingPanel()) << c.what;
        EXPECT_EQ(overlay->panelType(), c.expected) << c.what;
        window.setFocus();
        keyboard.hide();
    }
    // The form field goes by its own panel setting only.
    auto* form = add<AppTextFormField>(AppTextFormFieldParams{.keyboardType = T::numberWithOptions()});
    focus(form);
    EXPECT_EQ(keyboard.keyboardType(), KeyboardType::alphanumeric);
    window.setFocus();
    auto* numericForm = add<AppTextFormField>(AppTextFormFieldParams{.virtualKeyboardType = KeyboardType::numeric});
    focus(numericForm);
    EXPECT_EQ(keyboard.keyboardType(), KeyboardType::numeric);
}

TEST_F(KeyboardTest, KeysTypeIntoTheFocusedFieldOneChangePerKey) {
    QStringList changes;
    bool submitted = false;
    auto* field = add<AppTextField>(AppTextFieldParams{.onChanged = [&](const QString& t) { changes << t; },
                                                       .onSubmitted = [&](const QString&) { submitted = true; }});
    focus(field);
    tap("SHIFT");
    tap("K");
    tap("SHIFT");
    tap("G");
    tap("SPACE");
    tap("1");
    EXPECT_EQ(changes, (QStringList{"K", "Kg", "Kg ", "Kg 1"}));
    EXPECT_EQ(static_cast<QLineEdit*>(field->editor())->text(), "Kg 1");
    EXPECT_TRUE(field->hasEditorFocus());  // the keys never take focus
    EXPECT_EQ(overlay->key("Q")->text(), "q");

    tap("BS");
    EXPECT_EQ(changes.last(), "Kg ");
    ASSERT_NE(field->visibleClearButton(), nullptr);
    field->visibleClearButton()->click();
    EXPECT_EQ(changes.last(), "");
    EXPECT_EQ(field->visibleClearButton(), nullptr);

    tap("ENTER");
    EXPECT_FALSE(keyboard.isVisible());
    EXPECT_FALSE(overlay->isShowingPanel());
    EXPECT_FALSE(submitted);
}

// A number field holds only what its rule can read, whichever keys make the text; deleting
// always works, even through an old value above the bound.
TEST_F(KeyboardTest, NumberFieldsRefuseKeysThatMakeNoNumber) {
    auto* field = add<AppTextField>(AppTextFieldParams{.keyboardType = TextInputType::numberWithOptions(false, true),
                                                       .number = TypedNumber::money});
    auto* edit = static_cast<QLineEdit*>(field->editor());
    focus(field);
    for (const QString key : {"1", ".", "2", ".", "5", "0"}) tap(key);
    EXPECT_EQ(field->text(), "1.250");
    field->controller()->clear();
    for (int i = 0; i < 12; ++i) tap("9");
    EXPECT_EQ(field->text(), "999999999");  // a tenth digit would pass a billion

    field->controller()->clear();
    edit->setFocus();
    QTest::keyClicks(edit, "-1e3,5 x.2.7");
    EXPECT_EQ(field->text(), "135.27");
    EXPECT_EQ(edit->text(), "135.27");

    field->controller()->setText("99999999999999999999");  // stored before the bound existed
    edit->setFocus();
    edit->end(false);
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), "9999999999999999999");
    QTest::keyClick(edit, Qt::Key_9);
    EXPECT_EQ(edit->text(), "9999999999999999999");
}

// A field opening with a number to replace (a quantity of 1, a cost of 0.0, an expected yield)
// had the keys added to it: "1" and a tap on 2 made 21, "0.0" and 450 made 0.0450. However the
// field takes the focus, the first key replaces the number; a text field keeps its text.
TEST_F(KeyboardTest, TheFirstKeyReplacesTheNumberAFieldOpensWith) {
    const auto decimal = TextInputType::numberWithOptions(false, true);
    const auto quantity = [=] {
        return new AppTextField(
            AppTextFieldParams{.keyboardType = decimal, .number = TypedNumber::quantity, .textAlign = Qt::AlignCenter});
    };
    const auto cost = [=] {
        return new AppTextFormField(AppTextFormFieldParams{
            .keyboardType = decimal, .virtualKeyboardType = KeyboardType::numeric, .number = TypedNumber::money});
    };
    const auto minutes = [] {
        return new AppTextField(AppTextFieldParams{.keyboardType = TextInputType::numberWithOptions(true, false),
                                                   .selectAllOnFocus = true});
    };
    const auto name = [] { return new AppTextField(AppTextFieldParams{}); };
    enum How { tapped, tabbedTo, focusedByItsDialog };
    struct Case {
        const char* what;
        std::function<TextFieldBase*()> make;
        QString opens;
        How how;
        QStringList onScreen;  // on-screen keys, else `typed` on the physical keyboard
        QString typed;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"quantity, tapped, on-screen 2", quantity, "1", tapped, {"2"}, {}, "2"},
        {"cost, tapped, on-screen 450", cost, "0.0", tapped, {"4", "5", "0"}, {}, "450"},
        {"expected yield, Tab, typed 8.5", quantity, "10.0", tabbedTo, {}, "8.5", "8.5"},
        {"unit price, focused by its dialog", cost, "650.0", focusedByItsDialog, {"7", "0", "0"}, {}, "700"},
        {"sync minutes, tapped", minutes, "15", tapped, {"5"}, {}, "5"},
        {"a name is not a number: the key is added", name, "Kalvoro", tapped, {"S"}, {}, "Kalvoros"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* before = add<AppTextField>(AppTextFieldParams{});
        TextFieldBase* field = c.make();
        field->controller()->setText(c.opens);
        page->addWidget(field);
        processEvents(5);
        focus(before);
        auto* edit = static_cast<QLineEdit*>(field->editor());
        switch (c.how) {
        case tapped: QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 4, edit->height() / 2)); break;
        case tabbedTo: QTest::keyClick(before->editor(), Qt::Key_Tab); break;
        case focusedByItsDialog: edit->setFocus(); break;
        }
        processEvents(5);
        ASSERT_TRUE(field->hasEditorFocus());
        for (const QString& key : c.onScreen) tap(key);
        if (!c.typed.isEmpty()) QTest::keyClicks(edit, c.typed);
        EXPECT_EQ(field->text().toStdString(), c.expected.toStdString());
        keyboard.hide();
        delete before;
        delete field;
    }
}

// Once the field has the focus, a tap into its text places the cursor there: the number is
// edited, not replaced again.
TEST_F(KeyboardTest, ATapIntoAFocusedNumberFieldEditsIt) {
    auto* field = add<AppTextField>(AppTextFieldParams{.keyboardType = TextInputType::numberWithOptions(false, true),
                                                       .number = TypedNumber::money});
    field->controller()->setText("0.0");
    auto* edit = static_cast<QLineEdit*>(field->editor());
    processEvents(5);
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 4, edit->height() / 2));
    processEvents(5);
    for (const QString key : {"4", "5", "0"}) tap(key);
    ASSERT_EQ(field->text().toStdString(), "450");
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(1, edit->height() / 2));  // before the 4
    processEvents(5);
    tap("1");
    EXPECT_EQ(field->text().toStdString(), "1450");
}

// Over the sale's "Success" dialog the keys stayed live and a tap typed "2" into the hidden
// amount field. Keys reach only a field in sight: whatever is laid over the field closes the
// keyboard, and a key tapped before it has closed types nothing.
TEST_F(KeyboardTest, AFieldCoveredByADialogOrPageTakesNoKeys) {
    struct Case {
        const char* what;
        std::function<QWidget*()> cover;  // shown over the page area; null when it closed itself
        bool keyboardStays;               // a field of the cover took the keys
    };
    QPointer<AppTextField> coverField;
    const std::vector<Case> cases = {
        {"a dialog with only a button",
         [&] {
             auto* content = new QWidget;
             (new QVBoxLayout(content))->addWidget(new QPushButton(QStringLiteral("OK")));
             return AppDialog::show(area, content);
         },
         false},
        {"a page laid over the page area",
         [&] {
             auto* cover = new QWidget(area);
             cover->setGeometry(area->rect());
             cover->show();
             cover->raise();
             return cover;
         },
         false},
        {"a dialog whose field takes the focus",
         [&] {
             auto* content = new QWidget;
             coverField = new AppTextField(AppTextFieldParams{.autofocus = true});
             (new QVBoxLayout(content))->addWidget(coverField);
             return AppDialog::show(area, content);
         },
         true},
    };
    auto* amount = add<AppTextField>(AppTextFieldParams{.keyboardType = TextInputType::numberWithOptions(false, true),
                                                        .number = TypedNumber::money});
    processEvents(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        amount->controller()->clear();
        window.setFocus();
        focus(amount);
        ASSERT_TRUE(keyboard.isVisible());
        QPointer<QWidget> cover = c.cover();
        tap("2");  // at once, before anything else has run
        processEvents(10);
        EXPECT_EQ(amount->text().toStdString(), "");
        EXPECT_EQ(keyboard.isVisible(), c.keyboardStays);
        EXPECT_EQ(overlay->isShowingPanel(), c.keyboardStays);
        if (c.keyboardStays) {
            ASSERT_TRUE(coverField);
            tap("5");
            EXPECT_EQ(coverField->text().toStdString(), "25");  // the focused field of the top-most dialog
            EXPECT_EQ(amount->text().toStdString(), "");
        }
        // Uncovered again, the field takes the keys once tapped.
        if (auto* dialog = qobject_cast<AppDialog*>(cover.data())) dialog->done();
        else delete cover.data();
        processEvents(10);
        QTest::mouseClick(amount->editor(), Qt::LeftButton);
        processEvents(5);
        ASSERT_TRUE(keyboard.isVisible());
        tap("7");
        EXPECT_EQ(amount->text().toStdString(), "7");
        keyboard.hide();
    }
}

TEST_F(KeyboardTest, ASecondFieldTakesTheTypingAtOnce) {
    TextEditingController first, second;
    auto* a = add<AppTextField>(AppTextFieldParams{.controller = &first});
    auto* b = add<AppTextField>(AppTextFieldParams{.controller = &second,
                                                   .keyboardType = TextInputType::numberWithOptions(false, true)});
    focus(a);
    tap("A");
    focus(b);
    tap(".");
    tap("5");
    EXPECT_EQ(first.text(), "a");
    EXPECT_EQ(second.text(), ".5");
    EXPECT_EQ(overlay->panelType(), KeyboardType::numeric);
}

TEST_F(KeyboardTest, ReadOnlyAndPasswordFields) {
    TextEditingController pin("1234");
    auto* readOnly = add<AppTextField>(AppTextFieldParams{.controller = &pin, .readOnly = true});
    auto* password = add<AppTextField>(AppTextFieldParams{.controller = &pin, .obscureText = true});
    processEvents();
    EXPECT_EQ(readOnly->visibleClearButton(), nullptr);
    EXPECT_EQ(password->visibleClearButton(), nullptr);
    focus(readOnly);
    EXPECT_FALSE(keyboard.isVisible());
    focus(password);
    EXPECT_TRUE(keyboard.isVisible());
    EXPECT_EQ(static_cast<QLineEdit*>(password->editor())->echoMode(), QLineEdit::Password);
}

TEST_F(KeyboardTest, SwitchedOffTheFieldsAreOrdinaryAndThePanelStaysEmpty) {
    VirtualKeyboardOverlay::setEnabledSetting([] { return false; });
    auto* field = add<AppTextField>(AppTextFieldParams{});
    focus(field);
    EXPECT_FALSE(keyboard.isVisible());
    TextEditingController target;
    keyboard.show(&target, nullptr, KeyboardType::numeric);  // a caller may still ask
    EXPECT_FALSE(overlay->isShowingPanel());
    EXPECT_EQ(overlay->height() > 0 && overlay->isVisible(), false);
}

TEST_F(KeyboardTest, TheFieldOwnsOnlyTheControllerItMade) {
    TextEditingController given("kept");
    QPointer<TextEditingController> own;
    {
        AppTextField a(AppTextFieldParams{.controller = &given});
        AppTextField b;
        own = b.controller();
        EXPECT_NE(own, nullptr);
        b.setController(&given);
        EXPECT_EQ(own, nullptr);  // moved to the given one: its own is gone
        b.setController(nullptr);
        own = b.controller();
    }
    EXPECT_EQ(own, nullptr);
    EXPECT_EQ(given.text(), "kept");
}

TEST_F(KeyboardTest, AFocusedFieldScrollsToTheMiddleOfItsScrollingArea) {
    // Both kinds of field: the forms' prices and costs sit low on long pages too.
    const std::vector<std::pair<const char*, std::function<TextFieldBase*()>>> kinds = {
        {"field", [] { return new AppTextField; }},
        {"form field", [] { return new AppTextFormField; }},
    };
    for (const auto& [name, make] : kinds) {
        SCOPED_TRACE(name);
        auto* scroll = new QScrollArea;
        scroll->setFixedHeight(200);
        scroll->setWidgetResizable(true);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->addSpacing(1000);
        TextFieldBase* field = make();
        column->addWidget(field);
        column->addSpacing(1000);
        scroll->setWidget(content);
        page->addWidget(scroll);
        processEvents();
        focus(field);
        scroll->verticalScrollBar()->setValue(0);
        const auto centre = [&] { return field->mapTo(scroll->viewport(), QPoint(0, field->height() / 2)).y(); };
        // Brought into view after the keyboard has taken its room, then eased there.
        EXPECT_TRUE(waitFor([&] { return std::abs(centre() - scroll->viewport()->height() / 2) <= 2; }));
        EXPECT_NEAR(centre(), scroll->viewport()->height() / 2, 2);
        keyboard.hide();
        delete scroll;
        processEvents();
    }
}

QScrollArea* scrollOf(AppDialog* dialog) { return dialog->findChild<QScrollArea*>("appDialogScroll"); }

// A dialog of many fields over a page shortened by the keyboard: the fields keep their full
// height and the dialog scrolls, with the focused field brought into view above the keys.
TEST_F(KeyboardTest, ADialogAboveTheKeyboardKeepsItsFieldsWholeAndScrolls) {
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    QList<AppTextField*> fields;
    for (int i = 0; i < 8; ++i) {
        auto* f = new AppTextField(AppTextFieldParams{.decoration = {.labelText = QStringLiteral("Field %1").arg(i)}});
        column->addWidget(f);
        fields << f;
    }
    AppDialog* dialog = AppDialog::show(area, form);
    ASSERT_NE(dialog, nullptr);
    processEvents(10);
    const int whole = fields[0]->height();
    ASSERT_GT(whole, 40);
    focus(fields.last());
    ASSERT_TRUE(waitFor([&] { return overlay->isVisible(); }));
    processEvents(20);
    const auto inWindow = [&](QWidget* w) { return QRect(w->mapTo(&window, QPoint()), w->size()); };
    const QRect keys = inWindow(overlay);
    const auto inSight = [&] {
        const QRect f = inWindow(fields.last());
        return inWindow(scrollOf(dialog)->viewport()).contains(f) && f.bottom() <= keys.top();
    };
    EXPECT_TRUE(waitFor(inSight));
    for (auto* f : fields) EXPECT_EQ(f->height(), whole);
    EXPECT_LE(inWindow(dialog->card()).bottom(), keys.top());
    EXPECT_TRUE(scrollOf(dialog)->verticalScrollBar()->isVisible());

    // With the keyboard gone the dialog has its room again and nothing scrolls.
    keyboard.hide();
    ASSERT_TRUE(waitFor([&] { return !overlay->isVisible(); }));
    processEvents(20);
    EXPECT_FALSE(scrollOf(dialog)->verticalScrollBar()->isVisible());
    for (auto* f : fields) EXPECT_EQ(f->height(), whole);
    dialog->done();
}

// A form dialog whose buttons sit at the foot of its card, as every form's do.
struct FormDialog {
    QWidget* form = new QWidget;
    QList<AppTextField*> fields;
    QPushButton* save = nullptr;
    FormDialog(int fieldCount) {
        auto* column = new QVBoxLayout(form);
        for (int i = 0; i < fieldCount; ++i) {
            fields << new AppTextField(AppTextFieldParams{.decoration = {.labelText = QStringLiteral("Field %1").arg(i)}});
            column->addWidget(fields.last());
        }
        save = new QPushButton(QStringLiteral("SAVE"));
        column->addWidget(save);
    }
};

// A refusal shown while the keyboard shortens the page must leave the dialog's buttons to
// tap: the message goes beside the card where there is room, else over its top, never over
// its foot.
TEST_F(KeyboardTest, ARefusalLeavesTheDialogsButtonsInSight) {
    struct Case {
        const char* what;
        int cardWidth;
        int fieldCount;
    };
    const std::vector<Case> cases = {
        {"room beside the card", 520, 6},
        {"a card as wide as the page, filling it", 1200, 10},
    };
    window.resize(1280, 800);
    processEvents(10);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FormDialog f(c.fieldCount);
        AppDialog* dialog = AppDialog::show(area, f.form, {.barrierDismissible = false, .maxWidth = c.cardWidth});
        ASSERT_NE(dialog, nullptr);
        processEvents(10);
        focus(f.fields.first());
        ASSERT_TRUE(waitFor([&] { return overlay->isVisible(); }));
        processEvents(20);
        AppAlert::showSnackBar(f.save, QStringLiteral("Name and Phone are required."), Look::roles().danger, 4000);
        processEvents(10);
        auto* toast = area->findChild<AppToast*>();
        ASSERT_NE(toast, nullptr);
        const auto inArea = [&](QWidget* w) { return QRect(w->mapTo(area, QPoint()), w->size()); };
        // The foot of the card as it shows (a scrolling card shows its foot once scrolled there).
        const QRect card = inArea(dialog->card());
        const QRect foot(card.left(), card.bottom() - f.save->height() - 24, card.width(), f.save->height() + 24);
        EXPECT_FALSE(toast->geometry().intersects(foot)) << "toast " << toast->geometry().top() << ".."
                                                         << toast->geometry().bottom() << ", card foot from "
                                                         << foot.top();
        EXPECT_TRUE(area->rect().contains(toast->geometry()));
        // The keyboard going away moves the card: the message follows it.
        keyboard.hide();
        ASSERT_TRUE(waitFor([&] { return !overlay->isVisible(); }));
        processEvents(20);
        const QRect lowered = inArea(dialog->card());
        EXPECT_FALSE(toast->geometry().intersects(
            QRect(lowered.left(), lowered.bottom() - f.save->height() - 24, lowered.width(), f.save->height() + 24)));
        dialog->done();
        delete toast;
        processEvents(5);
    }
}

// Escape with the keyboard up puts the keyboard away and keeps what was typed; the next
// Escape closes a dialog that may be dismissed.
TEST_F(KeyboardTest, EscapePutsTheKeyboardAwayBeforeItClosesTheDialog) {
    FormDialog f(2);
    AppDialog* dialog = AppDialog::show(area, f.form);
    ASSERT_NE(dialog, nullptr);
    QPointer<AppDialog> open(dialog);
    processEvents(10);
    focus(f.fields.first());
    ASSERT_TRUE(waitFor([&] { return overlay->isVisible(); }));
    tap("0");
    tap("7");
    QTest::keyClick(f.fields.first()->editor(), Qt::Key_Escape);
    processEvents(5);
    EXPECT_FALSE(keyboard.isVisible());
    ASSERT_TRUE(open);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(f.fields.first()->text(), "07");
    QTest::keyClick(f.fields.first()->editor(), Qt::Key_Escape);
    processEvents(5);
    EXPECT_TRUE(!open || !open->isVisible());
}
