#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <vector>

#include "testlib/test_env.h"
#include "testlib/wait_for.h"
#include "ui/wheel.h"

namespace {

// A form taller than its window: a text field at its top, then the control under test.
struct ScrollingForm {
    QScrollArea area;
    QWidget* form = new QWidget;
    QVBoxLayout* column = new QVBoxLayout(form);
    QLineEdit* name = new QLineEdit(form);
    ScrollingForm() {
        column->addWidget(name);
        area.setWidgetResizable(true);
        area.setWidget(form);
        area.resize(500, 400);
    }
    void addSpace() {
        auto* space = new QWidget(form);
        space->setMinimumHeight(300);
        column->addWidget(space);
    }
    int scrolled() const { return area.verticalScrollBar()->value(); }
};

}  // namespace

// A long form is scrolled with the pointer passing over its drop-downs and sliders: the settings'
// interface scale went to 0.5x on the way. They take the wheel only while they have the focus.
TEST(FocusedWheelTest, AControlTakesTheWheelOnlyWhileItHasTheFocus) {
    TestEnv env;
    struct Case {
        const char* what;
        std::function<QWidget*()> make;
        std::function<int(QWidget*)> value;
    };
    const std::vector<Case> cases = {
        {"drop-down",
         [] {
             auto* box = new QComboBox;
             box->addItems({"0 PLACES", "1 PLACES", "2 PLACES", "3 PLACES"});
             box->setCurrentIndex(1);
             return box;
         },
         [](QWidget* w) { return static_cast<QComboBox*>(w)->currentIndex(); }},
        {"slider",
         [] {
             auto* slider = new QSlider(Qt::Horizontal);
             slider->setRange(0, 15);
             slider->setValue(5);
             return slider;
         },
         [](QWidget* w) { return static_cast<QSlider*>(w)->value(); }},
        {"spin box",
         [] {
             auto* spin = new QSpinBox;
             spin->setRange(0, 99);
             spin->setValue(5);
             return spin;
         },
         [](QWidget* w) { return static_cast<QSpinBox*>(w)->value(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScrollingForm f;
        f.addSpace();
        QWidget* control = c.make();
        f.column->addWidget(control);
        f.addSpace();
        f.addSpace();
        f.area.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.area));
        f.name->setFocus();  // typed into, then the form is scrolled on
        f.area.verticalScrollBar()->setValue(150);  // the control in the middle of the view
        processEvents();
        ASSERT_FALSE(control->hasFocus());
        const int before = c.value(control);

        turnWheel(control, 1);
        processEvents();
        EXPECT_EQ(c.value(control), before) << "changed under the passing pointer";
        EXPECT_GT(f.scrolled(), 150) << "the form did not scroll";
        EXPECT_FALSE(control->hasFocus()) << "the wheel gave it the focus";

        // Chosen with the keyboard's Tab (or a tap), it is the control the user works: it takes the wheel.
        control->setFocus(Qt::TabFocusReason);
        processEvents();
        ASSERT_TRUE(control->hasFocus());
        const int scrolled = f.scrolled();
        turnWheel(control, 1);
        processEvents();
        EXPECT_NE(c.value(control), before);
        EXPECT_EQ(f.scrolled(), scrolled);
    }
}
