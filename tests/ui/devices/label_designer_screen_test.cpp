/*
 * Tests the label designer screen by hosting it in a plain window, together with a
 * LabelDesignerProvider, a PrinterTestProvider and an admin flag that the screen reads through a
 * callback. Each test acts either on the screen's widgets or on the provider, runs events with
 * settle(), and checks what the other side now holds or shows. The checks cover the layout below
 * 900 px, the list and editor pages, editing rights, field parsing and range limits, barcode rule
 * cards, canvas size in printer dots, text contrast and theme colours, import outcomes and memory
 * with huge labels. Outcomes are read from the provider, the database service and the last visible
 * toast.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyleOption>
#include <QTabWidget>
#include <QTest>
#include <QElapsedTimer>
#include <QWheelEvent>
#include <cmath>
#include <QToolButton>

#include "providers/devices/label_designer_provider.h"
#include "providers/devices/printer_test_provider.h"
#include "providers/shell/theme_provider.h"
#include "screens/devices/label_designer_canvas.h"
#include "screens/devices/label_designer_panels.h"
#include "screens/devices/label_designer_screen.h"
#include "services/database/database_service.h"
#include "testlib/memory_cap.h"
#include "testlib/test_env.h"
#include "widgets/app_alert.h"
#include "widgets/look.h"
#include "widgets/theme_style.h"

namespace {

// Several rounds let work posted during one round run in the next, so chains of queued updates
// finish before a check.
void settle(int rounds = 5) {
    for (int i = 0; i < rounds; ++i) QApplication::processEvents();
}

// Members are declared with the providers before the window, so the providers outlive the screen
// in every order of teardown.
class LabelDesignerScreenTest : public ::testing::Test {
protected:
    // The window owns the screen, so resetting it destroys the screen first; settle() then runs
    // the deletions and events that destruction posts, while the providers are still alive.
    ~LabelDesignerScreenTest() override {
        window.reset();
        settle();
    }
    // Each call builds a new window that replaces any earlier one; the rights callback captures
    // this and reads admin on every call, so a test can change the flag later.
    LabelDesignerScreen& open(QSize size = {1280, 800}) {
        window = std::make_unique<QWidget>();
        window->resize(size);
        LabelDesignerContext ctx{&designer, &printer, [] { return QStringLiteral("Duka"); }, [this] { return admin; }};
        screen = new LabelDesignerScreen(ctx, window.get());
        // The screen is sized to fill the window by hand, and resize() below keeps it that way.
        screen->setGeometry(window->rect());
        window->show();
        settle();
        return *screen;
    }
    void resize(QSize size) {
        window->resize(size);
        screen->setGeometry(window->rect());
        settle();
    }
    QString lastSnack() {
        // Only visible toasts count, and the last visible one in child order wins; with none
        // visible the result is an empty string.
        QString message;
        for (auto* t : window->findChildren<AppToast*>())
            if (t->isVisible()) message = t->message();
        return message;
    }
    // A template with one component of the type, selected.
    const LabelComponent& selectOne(LabelComponentType type) {
        // A blank template replaces any earlier one, so the added part is the only part and
        // becomes the selection; the reference points at the provider's component, so callers copy
        // the id or the whole part at once.
        designer.selectTemplate(LabelTemplate{});
        designer.addComponent(type);
        settle();
        return *designer.selectedComponent();
    }
    void type(QLineEdit* field, const QString& text) {
        // An ASSERT inside a void helper ends only the helper, but it still fails the test.
        ASSERT_TRUE(field);
        field->setFocus();
        settle(1);
        // Selecting all first makes the typed text replace the field's content rather than add to
        // it.
        field->selectAll();
        QTest::keyClicks(field, text);
        // Typing nothing sends no key, so a Backspace deletes the selected text to leave the field
        // empty.
        if (text.isEmpty()) QTest::keyClick(field, Qt::Key_Backspace);
        settle(1);
    }

    TestEnv env;
    LabelDesignerProvider designer{false, nullptr};
    PrinterTestProvider printer{PrinterTestProvider::Timing{}, false};
    bool admin = true;
    std::unique_ptr<QWidget> window;
    LabelDesignerScreen* screen = nullptr;
};

TEST_F(LabelDesignerScreenTest, NarrowBelowNineHundredPixels) {
    open();
    designer.createNewTemplate();
    struct Case {
        int width;
        bool narrow;
    } cases[] = {{899, true}, {900, false}, {640, true}, {1920, false}};
    for (const auto& c : cases) {
        resize({c.width, 800});
        EXPECT_EQ(screen->isNarrow(), c.narrow) << c.width;
        EXPECT_EQ(screen->addButton()->isVisible(), c.narrow) << c.width;
        EXPECT_EQ(screen->horizontalRuler()->isVisible(), !c.narrow) << c.width;
        EXPECT_EQ(screen->toolsColumn()->isVisible(), !c.narrow) << c.width;
        // In the narrow layout the sidebar is moved into the drawer; in the wide layout it lives
        // outside it.
        EXPECT_EQ(screen->sidebar()->parentWidget() == screen->drawer(), c.narrow) << c.width;
    }
    // The drawer holds the sidebar; "Remove" inside it closes it.
    resize({899, 800});
    designer.addComponent(LabelComponentType::text);
    settle();
    screen->openDrawer();
    EXPECT_TRUE(screen->drawer()->isVisible());
    screen->properties()->button(QStringLiteral("Remove"))->click();
    settle();
    EXPECT_FALSE(screen->drawer()->isVisible());
}

TEST_F(LabelDesignerScreenTest, BodyFollowsTheSelectedTemplate) {
    open();
    // Page 1 is the template list and page 2 the editor; with no template open the save action is
    // hidden.
    EXPECT_EQ(screen->bodyPage(), 1);
    EXPECT_FALSE(screen->action(QStringLiteral("save"))->isVisible());
    designer.createNewTemplate();
    settle();
    EXPECT_EQ(screen->bodyPage(), 2);
    EXPECT_TRUE(screen->action(QStringLiteral("save"))->isVisible());
    // Close: the list shows, the actions stay, and saving asks for a name.
    screen->closeTemplate();
    settle();
    EXPECT_EQ(screen->bodyPage(), 1);
    EXPECT_TRUE(screen->action(QStringLiteral("save"))->isVisible());
    // With the template closed, save finds no name, so it reports that in a toast and the database
    // stays empty.
    runTask(screen->save());
    EXPECT_EQ(lastSnack(), QStringLiteral("Please enter a template name"));
    EXPECT_TRUE(DatabaseService::instance().getLabelTemplates().empty());
}

TEST_F(LabelDesignerScreenTest, SaveStoresAndTheListShowsTheSize) {
    open();
    designer.createNewTemplate();
    runTask(screen->save());
    EXPECT_EQ(lastSnack(), QStringLiteral("Template saved successfully"));
    screen->closeTemplate();
    settle();
    ASSERT_EQ(screen->templateList()->count(), 1);
    auto* row = screen->templateList()->itemWidget(screen->templateList()->item(0));
    QStringList texts;
    for (auto* l : row->findChildren<QLabel*>()) texts << l->text();
    // A new template is named "New Label" and measures 60 x 40 mm, and the list row shows both
    // sizes with one decimal.
    EXPECT_EQ(texts, (QStringList{"New Label", "60.0x40.0mm"}));
    // Deleting asks nothing.
    row->findChild<QToolButton*>(QStringLiteral("deleteTemplate"))->click();
    settle();
    EXPECT_EQ(screen->templateList()->count(), 0);
    EXPECT_TRUE(DatabaseService::instance().getLabelTemplates().empty());
}

TEST_F(LabelDesignerScreenTest, WithoutTheEditingRightOnlyLookingAndPrintingWork) {
    // The flag is cleared before open(), so the screen starts without the editing right.
    admin = false;
    open();
    designer.createNewTemplate();
    // The template is stored through the provider directly, so the list has a row even though the
    // screen cannot save.
    designer.saveTemplate();
    settle();
    EXPECT_FALSE(screen->action(QStringLiteral("save"))->isEnabled());
    EXPECT_TRUE(screen->action(QStringLiteral("preview"))->isEnabled());
    EXPECT_TRUE(screen->action(QStringLiteral("testPrint"))->isEnabled());
    EXPECT_TRUE(screen->action(QStringLiteral("export"))->isEnabled());
    EXPECT_FALSE(screen->barcodeRules()->saveButton()->isEnabled());
    screen->closeTemplate();
    settle();
    EXPECT_FALSE(screen->importButton()->isEnabled());
    auto* row = screen->templateList()->itemWidget(screen->templateList()->item(0));
    EXPECT_FALSE(row->findChild<QToolButton*>(QStringLiteral("deleteTemplate"))->isEnabled());
    // A save reached another way does not store either.
    designer.createNewTemplate();
    runTask(screen->save());
    // The one stored row is the one saved through the provider above, so the screen's save added
    // nothing.
    EXPECT_EQ(DatabaseService::instance().getLabelTemplates().size(), 1u);

    admin = true;
    // After the flag changes, refreshRights makes the screen ask the callback again and re-enable
    // its controls.
    screen->refreshRights();
    EXPECT_TRUE(screen->action(QStringLiteral("save"))->isEnabled());
    EXPECT_TRUE(screen->importButton()->isEnabled());
    EXPECT_TRUE(screen->barcodeRules()->saveButton()->isEnabled());
}

TEST_F(LabelDesignerScreenTest, CanvasIsDrawnInPrinterDots) {
    open();
    designer.createNewTemplate();
    settle();
    // The expected sizes match mm × dpi / 25.4: 60 mm at 203 dpi gives 479.5 and 40 mm gives
    // 319.7; after the change, 300 dpi gives 708.7 and 472.4.
    EXPECT_NEAR(screen->canvas()->labelSize().width(), 479.5, 0.05);
    EXPECT_NEAR(screen->canvas()->labelSize().height(), 319.7, 0.05);
    EXPECT_EQ(screen->canvas()->itemCount(), 17);
    printer.labelConfig.dpi = 300;
    screen->canvas()->refresh();
    EXPECT_NEAR(screen->canvas()->labelSize().width(), 708.7, 0.05);
    EXPECT_NEAR(screen->canvas()->labelSize().height(), 472.4, 0.05);
}

TEST_F(LabelDesignerScreenTest, RulersLabelEveryTenMillimetresUpTo150) {
    RulerPainter r;
    // 203 dots over 25.4 mm gives about 7.99 pixels per millimetre.
    r.pixelsPerMm = 203 / 25.4;
    QStringList texts;
    for (const auto& l : r.labels()) texts << l.text;
    QStringList expected;
    // The expected labels are "0", "10" up to "150": 16 in all.
    for (int i = 0; i <= 150; i += 10) expected << QString::number(i);
    EXPECT_EQ(texts, expected);
    // A horizontal label sits 2 px to the right of its tick and 15 px down; the vertical one at
    // the end sits 16 px in and 4 px above its tick.
    EXPECT_EQ(r.labels()[1].topLeft, QPointF(10 * r.pixelsPerMm + 2, 15));
    const auto ticks = r.ticks();
    // There is one tick per millimetre from 0 to 150 inclusive, so 151 ticks.
    ASSERT_EQ(ticks.size(), 151);
    EXPECT_EQ(ticks[150].at, 150 * r.pixelsPerMm);
    // Tick lengths by position: 5 mm gives 10, 7 mm gives 5 and 20 mm gives 15, so whole
    // centimetres are longest, half centimetres middle, and other millimetres shortest.
    EXPECT_EQ(ticks[5].length, 10);
    EXPECT_EQ(ticks[7].length, 5);
    EXPECT_EQ(ticks[20].length, 15);
    r.axis = RulerPainter::Axis::vertical;
    EXPECT_EQ(r.labels()[1].topLeft, QPointF(16, 10 * r.pixelsPerMm - 4));

    // A strip repaints only when the pointer or the marker moved.
    RulerPainter moved = r;
    // A copy with nothing changed needs no repaint; moving either the pointer or the marker does.
    EXPECT_FALSE(moved.shouldRepaint(r));
    moved.mouse = 3;
    EXPECT_TRUE(moved.shouldRepaint(r));
    moved = r;
    moved.marker = 20.0;
    EXPECT_TRUE(moved.shouldRepaint(r));
}

TEST_F(LabelDesignerScreenTest, ADragLeavesAFieldBeingEditedAlone) {
    open({1400, 900});
    const QString id = selectOne(LabelComponentType::rectangle).id;
    auto* x = screen->properties()->field(id + "_x");
    auto* y = screen->properties()->field(id + "_y");
    ASSERT_TRUE(x && y);
    // A new rectangle starts at x 20.
    EXPECT_EQ(x->text(), QStringLiteral("20"));
    type(x, QStringLiteral("35.5"));
    EXPECT_EQ(designer.selectedComponent()->x, 35.5);
    EXPECT_EQ(x->text(), QStringLiteral("35.5"));

    // Drag the box 30 px right and 10 down on the canvas.
    auto* canvas = screen->canvas();
    // Label point (38, 22) lies inside the box, which now starts at x 35.5 and y 20; toWidget
    // turns it into a canvas pixel.
    const QPoint from = canvas->toWidget(QPointF(38, 22)).toPoint();
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    // QTest::mouseMove carries no pressed buttons, so the move event is built by hand with the
    // left button held.
    QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(30, 10)), canvas->mapToGlobal(QPointF(from + QPoint(30, 10))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &move);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, from + QPoint(30, 10));
    settle();
    // The expectations treat one canvas pixel as one unit at this size: 35.5 + 30 = 65.5 and 20 +
    // 10 = 30.
    EXPECT_EQ(designer.selectedComponent()->x, 65.5);
    EXPECT_EQ(designer.selectedComponent()->y, 30);
    EXPECT_EQ(x->text(), QStringLiteral("35.5"));  // the user's text stays
    EXPECT_EQ(y->text(), QStringLiteral("30"));    // a field never entered follows
    // xEnd starts at 100, 80 past x; it keeps that distance when x is typed and when the box is
    // dragged, so 35.5 + 80 + 30 = 145.5.
    EXPECT_EQ(designer.selectedComponent()->properties["xEnd"].get<double>(), 145.5);
}

TEST_F(LabelDesignerScreenTest, PropertyFieldsStoreWhatTheyParse) {
    open({1400, 900});
    struct Case {
        LabelComponentType type;
        const char* key;
        const char* typed;
        const char* property;  // none: the x coordinate
        // When property is null, the case checks the component's x instead.
        double stored;
    } cases[] = {
        {LabelComponentType::text, "_x", "a12", nullptr, 20},
        {LabelComponentType::text, "_x", "-7", nullptr, 20},  // off the label: refused
        {LabelComponentType::barcode, "_bcHeight", "8.5", "height", 70},
        {LabelComponentType::barcode, "_bcHeight", "90", "height", 90},
        {LabelComponentType::text, "_xMulti", "", "xMulti", 1},
        {LabelComponentType::text, "_yMulti", "3", "yMulti", 3},
        {LabelComponentType::rectangle, "_wX2", "150.5", "xEnd", 100},
        {LabelComponentType::line, "_wX2", "x", "width", 200},
        {LabelComponentType::line, "_hY2", "x", "height", 2},
    };
    // Each row checks what a typed text leaves stored. Text that does not parse ("a12", "x") or
    // that is refused ("-7", "8.5", "150.5") keeps the default: x 20, height 70, xEnd 100, line
    // width 200, line height 2. An empty multiplier stays at 1, while "90" and "3" are taken.
    for (const auto& c : cases) {
        const QString id = selectOne(c.type).id;
        type(screen->properties()->field(id + c.key), QString::fromLatin1(c.typed));
        const auto& now = *designer.selectedComponent();
        if (c.property)
            EXPECT_EQ(now.properties[c.property].get<double>(), c.stored) << c.key << " " << c.typed;
        else
            EXPECT_EQ(now.x, c.stored) << c.typed;
    }
}

TEST_F(LabelDesignerScreenTest, ChoicesShowNothingForUnknownValues) {
    open({1400, 900});
    // A blank template is selected first; the template holding the hand-built part is then
    // selected, along with the part itself.
    designer.selectTemplate(LabelTemplate{});
    LabelComponent c;
    c.id = QStringLiteral("t");
    c.data = QStringLiteral("{{saleDate}} {{saleTime}}");
    // Rotation 45 and font "9" are not among the offered choices, and the data holds date and time
    // placeholders.
    c.properties = Json{{"rotation", 45}, {"font", "9"}};
    designer.selectedTemplate();
    LabelTemplate t;
    t.components = {c};
    designer.selectTemplate(t);
    designer.selectComponent(c);
    settle();
    auto* panel = screen->properties();
    // An index of -1 means the combo shows no choice for a value it does not offer.
    EXPECT_EQ(panel->choice("Rotation")->currentIndex(), -1);
    EXPECT_EQ(panel->choice("TSPL Font")->currentIndex(), -1);
    // The date/time format choice appears only because the data holds date placeholders; typing
    // plain text below removes it.
    EXPECT_EQ(panel->choice("Date/Time Format")->currentText(), QStringLiteral("HH:mm:ss"));
    EXPECT_EQ(panel->choice("TSPL Font")->itemText(0), QStringLiteral("Font 0 (Smooth)"));
    EXPECT_EQ(panel->choice("Rotation")->itemText(3), QStringLiteral("270°"));
    // Removing the date placeholders hides the format choice.
    type(panel->field("t_data"), QStringLiteral("plain"));
    settle();
    EXPECT_EQ(screen->properties()->choice("Date/Time Format"), nullptr);
}

TEST_F(LabelDesignerScreenTest, TemplateSettingsEditTheSelectedTemplate) {
    open({1400, 900});
    designer.createNewTemplate();
    settle();
    auto* panel = screen->templateSettings();
    // The new template's width shows with one decimal.
    EXPECT_EQ(panel->field("tpl_width")->text(), QStringLiteral("60.0"));
    type(panel->field("tpl_width"), QStringLiteral("62.5"));
    EXPECT_EQ(designer.selectedTemplate()->widthMm, 62.5);
    // Text that does not parse leaves the height at 40.
    type(panel->field("tpl_height"), QStringLiteral("abc"));
    EXPECT_EQ(designer.selectedTemplate()->heightMm, 40);
    // The swap button exchanges width and height: 62.5 x 40 becomes 40 x 62.5.
    panel->swapButton()->click();
    EXPECT_EQ(designer.selectedTemplate()->widthMm, 40);
    EXPECT_EQ(designer.selectedTemplate()->heightMm, 62.5);
    // An empty name returns to the list with the template still selected.
    type(panel->field("tpl_name"), QString());
    settle();
    EXPECT_EQ(screen->bodyPage(), 1);
    EXPECT_TRUE(designer.selectedTemplate());
}

TEST_F(LabelDesignerScreenTest, BarcodeRuleCards) {
    open({1400, 900});
    auto* rules = screen->barcodeRules();
    // Both rules, weighted and unweighted, show 8 segment cards.
    ASSERT_EQ(rules->cardCount(true), 8);
    ASSERT_EQ(rules->cardCount(false), 8);
    const auto typeOf = [&](bool weighted, int i) {
        return rules->card(weighted, i)->findChild<QComboBox*>(QStringLiteral("type"))->currentText();
    };
    EXPECT_EQ(typeOf(true, 0), QStringLiteral("constant"));
    EXPECT_EQ(typeOf(true, 1), QStringLiteral("Barcode Prefix"));
    EXPECT_EQ(typeOf(true, 2), QStringLiteral("weight"));
    EXPECT_EQ(typeOf(true, 3), QStringLiteral("EAN-13 Checksum"));
    EXPECT_EQ(typeOf(false, 7), QStringLiteral("Null"));
    auto* weight = rules->card(true, 2);
    EXPECT_EQ(weight->findChild<QComboBox*>(QStringLiteral("Digit"))->currentText(), QStringLiteral("5"));
    EXPECT_EQ(weight->findChild<QComboBox*>(QStringLiteral("Dot"))->currentText(), QStringLiteral("3"));
    EXPECT_TRUE(weight->findChild<QCheckBox*>(QStringLiteral("Check")));

    auto* value = rules->card(true, 0)->findChild<QLineEdit*>(QStringLiteral("br_w_v_0"));
    ASSERT_TRUE(value);
    EXPECT_EQ(value->text(), QStringLiteral("2"));
    // Typing into the first weighted card's value field sets the segment's value, and its length
    // follows the typed text: "27" has 2 characters.
    type(value, QStringLiteral("27"));
    EXPECT_EQ(designer.weightedBarcodeRule().segments[0].value, QStringLiteral("27"));
    EXPECT_EQ(designer.weightedBarcodeRule().segments[0].length, 2);

    // weight -> Item Code: "Dot" and the check box go, the stored values stay.
    auto* typeBox = rules->card(true, 2)->findChild<QComboBox*>(QStringLiteral("type"));
    typeBox->setCurrentIndex(1);
    // setCurrentIndex alone does not emit activated(), which Qt emits only on user choice, so the
    // signal is emitted by hand to make the card react as it would to a click.
    emit typeBox->activated(1);
    settle();
    const auto& seg = designer.weightedBarcodeRule().segments[2];
    EXPECT_EQ(seg.type, BarcodeSegmentType::itemCode);
    // Switching from weight to item code drops the Dot combo and the check box from the card, but
    // the segment keeps its 3 decimal places.
    EXPECT_EQ(seg.decimalPlaces, 3);
    EXPECT_FALSE(rules->card(true, 2)->findChild<QComboBox*>(QStringLiteral("Dot")));
    EXPECT_FALSE(rules->card(true, 2)->findChild<QCheckBox*>(QStringLiteral("Check")));

    rules->saveButton()->click();
    // Save stores the rule as JSON under this config key; parsing it back must give the provider's
    // rule again.
    const auto stored = DatabaseService::instance().getSystemConfig(QStringLiteral("weighted_barcode_rule"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(BarcodeRule::fromJson(parseJson(*stored)), designer.weightedBarcodeRule());
}

TEST_F(LabelDesignerScreenTest, TestPrintNeedsALinkedLabelPrinter) {
    open();
    designer.createNewTemplate();
    // With the label printer marked unlinked, a test print stops at once with a toast.
    printer.isLabelConnected = false;
    runTask(screen->testPrint());
    EXPECT_EQ(lastSnack(), QStringLiteral("Printer not connected"));
}

// (L1 + 0.05) / (L2 + 0.05) of the relative luminances.
double contrast(QColor a, QColor b) {
    const auto lum = [](QColor c) {
        // Each sRGB channel is linearised: small values scale down linearly, larger ones follow
        // the 2.4 power curve.
        const auto ch = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * ch(c.redF()) + 0.7152 * ch(c.greenF()) + 0.0722 * ch(c.blueF());
    };
    const double x = lum(a), y = lum(b);
    // The lighter colour goes on top, so the order of a and b does not matter.
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// Every caption, field and check label of the three sidebar tabs against the ground it is
// drawn on, in a light and a dark theme.
TEST_F(LabelDesignerScreenTest, SidebarTextsReadableInLightAndDarkThemes) {
    const AppTheme before = ThemeProvider::instance().currentTheme();
    // ThemeStyle::apply changes the application palette, so the palette is saved here and restored
    // at the end with the theme.
    const QPalette palette = QApplication::palette();
    for (AppTheme theme : {AppTheme::light, AppTheme::dark, AppTheme::midnight}) {
        ThemeProvider::instance().setAppTheme(theme);
        ThemeStyle::apply(Themes::forTheme(theme));
        // open() replaces the window, so each theme gets a screen built after its style was
        // applied.
        open();
        designer.createNewTemplate();
        designer.addComponent(LabelComponentType::text);
        settle();
        QTabWidget* sidebar = screen->sidebar();
        for (int tab = 0; tab < sidebar->count(); ++tab) {
            sidebar->setCurrentIndex(tab);
            settle();
            const QImage shot = sidebar->grab().toImage();
            int checked = 0;
            for (QWidget* w : sidebar->currentWidget()->findChildren<QWidget*>()) {
                if (!w->isVisibleTo(sidebar)) continue;
                QPoint ground;
                // A label is sampled at its top-left corner, and a line edit 4 px in from its
                // right edge at mid-height; other widgets are skipped.
                if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().isEmpty())
                    ground = QPoint(0, 0);
                else if (auto* e = qobject_cast<QLineEdit*>(w))
                    ground = QPoint(e->width() - 4, e->height() / 2);
                else
                    continue;
                // Widget points are mapped into the sidebar and scaled by the image's pixel ratio,
                // because the grab is in device pixels.
                const QPoint at = w->mapTo(sidebar, ground) * shot.devicePixelRatio();
                if (!shot.rect().contains(at)) continue;
                // The text colour comes from the widget's own palette and foreground role, and the
                // ground colour from the painted pixel.
                const QColor fg = w->palette().color(w->foregroundRole());
                const QColor bg = shot.pixelColor(at);
                // 3:1 is the lowest ratio accepted for each text against its ground.
                EXPECT_GE(contrast(fg, bg), 3.0) << "theme " << int(theme) << " tab " << tab << " "
                                                 << w->metaObject()->className() << " "
                                                 << w->objectName().toStdString() << " fg " << fg.name().toStdString()
                                                 << " on " << bg.name().toStdString();
                ++checked;
            }
            // At least one widget must be checked on every tab, so a tab whose widgets were all
            // skipped cannot pass.
            EXPECT_GT(checked, 0) << "tab " << tab;
        }
        // The window is dropped before the next theme, so no screen from an earlier style stays
        // alive.
        window.reset();
        settle();
    }
    ThemeProvider::instance().setAppTheme(before);
    QApplication::setPalette(palette);
}

namespace {

// Within a step or two per channel: fills drawn from translucent roles round differently.
bool sameColour(const QColor& a, const QColor& b) {
    // Passes when no channel differs by more than 3, so (10, 20, 30) matches (12, 17, 30).
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())}) <= 3;
}

// The grab is in device pixels, so the logical point is scaled by the widget's pixel ratio.
QColor pixelOf(QWidget* w, QPoint at) { return w->grab().toImage().pixelColor(at * w->devicePixelRatioF()); }

}  // namespace

// An open designer takes a theme switch at once: its columns, side panel and tabs repaint in the
// new theme's colours, and a ticked box of the barcode rules shows its tick in either.
TEST_F(LabelDesignerScreenTest, AThemeSwitchReachesTheOpenDesigner) {
    const AppTheme before = ThemeProvider::instance().currentTheme();
    ThemeProvider::instance().setAppTheme(AppTheme::light);
    open({1400, 900});
    designer.createNewTemplate();
    settle();
    // Tab 2 holds the barcode rules, so the check box below is shown and painted.
    screen->sidebar()->setCurrentIndex(2);
    auto* check = screen->barcodeRules()->card(true, 2)->findChild<QCheckBox*>(QStringLiteral("Check"));
    ASSERT_TRUE(check);
    check->setChecked(true);
    settle();
    for (AppTheme theme : {AppTheme::light, AppTheme::dark, AppTheme::midnight, AppTheme::brilliantDeepOrange}) {
        SCOPED_TRACE(std::string(EnumTraits<AppTheme>::names[size_t(theme)]));
        ThemeProvider::instance().setAppTheme(theme);
        settle();
        const ColourRoles& r = Look::roles();
        QWidget* tools = screen->toolsColumn();
        // The pixel near the bottom middle of the tools column must be the theme's dialog colour
        // after each switch, with no rebuild of the screen.
        EXPECT_TRUE(sameColour(pixelOf(tools, {tools->width() / 2, tools->height() - 4}), r.dialog))
            << pixelOf(tools, {tools->width() / 2, tools->height() - 4}).name().toStdString();
        QWidget* rules = screen->barcodeRules();
        EXPECT_TRUE(sameColour(pixelOf(rules, {2, rules->height() / 2}), r.dialog));

        // The ticked box: filled with the theme colour, with a tick that reads on it.
        QStyleOptionButton option;
        option.initFrom(check);
        // The style gives the indicator's rectangle, so the samples below fall inside the box
        // drawn for the tick.
        const QRect box = check->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, check);
        const QImage shot = check->grab().toImage();
        // A point 3 px inside the box's corner is taken as the fill, clear of its edge.
        const QColor fill = shot.pixelColor(box.topLeft() + QPoint(3, 3));
        EXPECT_TRUE(sameColour(fill, r.primary)) << fill.name().toStdString();
        int tick = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                if (contrast(shot.pixelColor(x, y), fill) >= 3) ++tick;
        EXPECT_GE(tick, 8) << "no tick on the ticked box";
    }
    ThemeProvider::instance().setAppTheme(before);
}

TEST_F(LabelDesignerScreenTest, ImportReportsItsOutcome) {
    // The fake picker answers the open dialog with openAnswer, so each import reads the path set
    // just before it.
    auto picker = std::make_shared<FakeLabelFilePicker>();
    designer.setFilePicker(picker);
    open();
    const QString good = env.path(QStringLiteral("in.klb"));
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A minimal file with no name: the import names the template "Untitled Label" and opens the
    // editor.
    f.write(R"({"widthMm": 50, "heightMm": 30, "components": []})");
    f.close();
    picker->openAnswer = good;
    runTask(screen->importTemplate());
    EXPECT_EQ(lastSnack(), QStringLiteral("Template imported successfully"));
    EXPECT_EQ(designer.selectedTemplate()->name, QStringLiteral("Untitled Label"));
    EXPECT_EQ(screen->bodyPage(), 2);

    // A path that does not exist makes the import fail, and the toast names the cause after its
    // fixed prefix.
    picker->openAnswer = env.path(QStringLiteral("missing.klb"));
    runTask(screen->importTemplate());
    EXPECT_TRUE(lastSnack().startsWith(QStringLiteral("Import failed: "))) << lastSnack().toStdString();
}

// Typed sizes, places and font sizes that do not fit the label are not taken; leaving the field
// says why.
TEST_F(LabelDesignerScreenTest, FieldsRefuseWhatDoesNotFitTheLabel) {
    open({1400, 900});
    designer.createNewTemplate();
    settle();
    auto* panel = screen->templateSettings();
    struct SizeCase {
        const char* key;
        const char* typed;
        const char* reason;
    } const sizes[] = {
        {"tpl_width", "-2000", "Label width must be between 5 and 1000 mm (not -2000.0)"},
        {"tpl_width", "0.5", "Label width must be between 5 and 1000 mm (not 0.5)"},
        {"tpl_width", "1e9", "Label width must be between 5 and 1000 mm (not 1000000000.0)"},
        {"tpl_height", "-40", "Label height must be between 5 and 1000 mm (not -40.0)"},
        {"tpl_height", "0", "Label height must be between 5 and 1000 mm (not 0.0)"},
    };
    // Widths and heights are taken only from 5 to 1000 mm; each refused value leaves the label at
    // 60 x 40, and the reason repeats the value with one decimal, or in full for 1e9.
    for (const auto& c : sizes) {
        SCOPED_TRACE(c.typed);
        type(panel->field(c.key), QString::fromLatin1(c.typed));
        // Return ends the edit, and only then is the reason shown in a toast.
        QTest::keyClick(panel->field(c.key), Qt::Key_Return);
        settle();
        EXPECT_EQ(designer.selectedTemplate()->widthMm, 60);
        EXPECT_EQ(designer.selectedTemplate()->heightMm, 40);
        EXPECT_EQ(lastSnack(), QString::fromLatin1(c.reason));
    }
    // A value on the way to a good one is not reported.
    type(panel->field("tpl_width"), QStringLiteral("100"));
    QTest::keyClick(panel->field("tpl_width"), Qt::Key_Return);
    settle();
    EXPECT_EQ(designer.selectedTemplate()->widthMm, 100);

    struct PartCase {
        LabelComponentType type;
        const char* key;
        const char* typed;
        const char* reason;
    } const parts[] = {
        // Each text is refused from its first digit on.
        {LabelComponentType::text, "_x", "-100000", "X must be between 0 and 479 dots (not -100000.0)"},
        {LabelComponentType::text, "_y", "-1e300", "Y must be between 0 and 319 dots (not -1e+300)"},
        {LabelComponentType::text, "_yMulti", "0", "\"yMulti\" must be between 1 and 10 (not 0)"},
        {LabelComponentType::line, "_wX2", "-5", "\"width\" must be between 0 and 479 dots (not -5)"},
        {LabelComponentType::rectangle, "_hY2", "-5", "\"yEnd\" must be between 0 and 319 dots (not -5)"},
    };
    // The dot limits 479 and 319 match a 60 x 40 mm label at 203 dpi, as in the canvas test;
    // multipliers run from 1 to 10.
    for (const auto& c : parts) {
        SCOPED_TRACE(c.typed);
        const LabelComponent before = selectOne(c.type);
        QLineEdit* field = screen->properties()->field(before.id + c.key);
        type(field, QString::fromLatin1(c.typed));
        QTest::keyClick(field, Qt::Key_Return);
        settle();
        // The whole part is compared with the copy taken before typing, so no field of it may have
        // changed.
        EXPECT_EQ(*designer.selectedComponent(), before);
        // Only the end of the message is checked.
        EXPECT_TRUE(lastSnack().endsWith(QString::fromLatin1(c.reason))) << lastSnack().toStdString();
    }
}

// The largest label at a dense printer, and a stored template from before sizes were checked:
// the canvas, its zoom and pan, and the preview cost what the screen shows, not what the label
// measures. In a child process with a memory cap, so that a regression fails here.
TEST_F(LabelDesignerScreenTest, HugeLabelsCostWhatTheScreenShows) {
    // The body runs in a child process under the memory cap, so a blow-up fails this test instead
    // of the whole run.
    runWithMemoryCap(400, [this] {
        QElapsedTimer t;
        t.start();
        // At 600 dpi a 1000 mm side is 1000 × 600 / 25.4 ≈ 23622 dots, so the rectangle from 23000
        // to 23600 sits near the far corner.
        printer.labelConfig.dpi = 600;
        open({1280, 800});
        const auto partAt = [](const char* id, LabelComponentType type, double x, double y, Json props) {
            LabelComponent c;
            c.id = QString::fromLatin1(id);
            c.type = type;
            c.x = x;
            c.y = y;
            c.data = QStringLiteral("{{productName}}");
            c.properties = std::move(props);
            return c;
        };
        LabelTemplate largest;
        largest.widthMm = 1000;
        largest.heightMm = 1000;
        largest.components = {partAt("a", LabelComponentType::text, 10, 10, {{"font", "2"}}),
                              partAt("b", LabelComponentType::rectangle, 23000, 23000, {{"xEnd", 23600}, {"yEnd", 23600}})};
        LabelTemplate stored;
        // The second template holds sizes and positions far past every limit, as a row stored
        // before sizes were checked might.
        stored.widthMm = 1e9;
        stored.heightMm = 1.7e308;
        stored.components = {partAt("c", LabelComponentType::text, 1e300, 3e9, {{"yMulti", 1000}}),
                             partAt("d", LabelComponentType::line, 5, 5, {{"width", 3e9}, {"height", 1e9}})};
        for (const LabelTemplate& tpl : {largest, stored}) {
            designer.selectTemplate(tpl);
            settle();
            LabelCanvas* canvas = screen->canvas();
            canvas->grab();
            // Each wheel event scrolls 120 units per notch: 30 notches one way, then 20 and 30 the
            // other, with a paint after each.
            for (const int steps : {-30, 20, 30}) {
                QWheelEvent wheel(QPointF(300, 200), canvas->mapToGlobal(QPointF(300, 200)), {}, QPoint(0, 120 * steps),
                                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(canvas, &wheel);
                canvas->grab();
            }
            // A left-button drag from (5, 5) to (400, 300) on the canvas, followed by another
            // paint.
            QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(5, 5));
            QTest::mouseMove(canvas, QPoint(400, 300));
            QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(400, 300));
            canvas->grab();
            screen->openPreview();
            settle();
            // Every LabelCanvas besides the main one belongs to the preview, which must stay
            // within 4000 px wide.
            for (auto* preview : window->findChildren<LabelCanvas*>())
                if (preview != canvas) {
                    EXPECT_LE(preview->width(), 4000);
                    preview->grab();
                }
        }
        // Both templates must finish within 20 s in all.
        EXPECT_LT(t.elapsed(), 20000);
    });
}

}  // namespace

namespace {

// Pictures of the designer for a person to look at: written only when KALVORO_SCREENSHOT_DIR
// names a folder.
TEST_F(LabelDesignerScreenTest, Screenshots) {
    const QString dir = qEnvironmentVariable("KALVORO_SCREENSHOT_DIR");
    // Pictures are written only when the folder is named; otherwise the test is skipped.
    if (dir.isEmpty()) GTEST_SKIP() << "KALVORO_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    open({1920, 1080});
    designer.createNewTemplate();
    designer.saveTemplate();
    // The template is saved once, renamed and saved again, so the list shows one row with the new
    // name.
    designer.updateTemplateSettings({QStringLiteral("Butchery 60x40"), {}, {}, {}});
    designer.saveTemplate();
    screen->closeTemplate();
    settle();
    window->grab().save(dir + "/designer_list.png");
    designer.selectTemplate(designer.templates().first());
    // Selecting a part of the reopened template gives the properties panel something to show in
    // the wide pictures.
    designer.selectComponent(designer.selectedTemplate()->components[9]);
    settle(10);
    window->grab().save(dir + "/designer_wide.png");
    screen->sidebar()->setCurrentIndex(2);
    settle();
    window->grab().save(dir + "/designer_wide_barcode.png");
    screen->sidebar()->setCurrentIndex(1);
    settle();
    window->grab().save(dir + "/designer_wide_label.png");
    screen->sidebar()->setCurrentIndex(0);
    // 800 px is below the 900 px narrow threshold, so the next pictures show the drawer and the
    // add sheet layout.
    resize({800, 1000});
    settle(10);
    window->grab().save(dir + "/designer_narrow.png");
    screen->openDrawer();
    settle(10);
    window->grab().save(dir + "/designer_narrow_drawer.png");
    screen->closeDrawer();
    screen->openAddSheet();
    settle(10);
    window->grab().save(dir + "/designer_narrow_sheet.png");
}

}  // namespace
