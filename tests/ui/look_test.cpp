#include <gtest/gtest.h>

#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QStyleOption>
#include <QFrame>
#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QTableView>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "providers/shell/theme_provider.h"
#include "testlib/test_env.h"
#include "widgets/app_style.h"
#include "widgets/app_dialog.h"
#include "widgets/date_range_picker.h"
#include "widgets/look.h"
#include "widgets/ui_kit.h"

namespace {

QStringList sheetWarnings;

void catchSheetWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtDebugMsg && message.contains(QStringLiteral("style"), Qt::CaseInsensitive))
        sheetWarnings << message;
}

QColor pixel(QWidget* w, QPoint at) { return w->grab().toImage().pixelColor(at * w->devicePixelRatioF()); }

// Near enough: antialiasing and rounding of translucent fills move a channel by a step or two.
::testing::AssertionResult near(const QColor& got, const QColor& want) {
    const int d = std::max({std::abs(got.red() - want.red()), std::abs(got.green() - want.green()),
                            std::abs(got.blue() - want.blue())});
    if (d <= 3) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << got.name().toStdString() << " instead of " << want.name().toStdString();
}

class LookTest : public ::testing::Test {
protected:
    TestEnv env;
    void TearDown() override { ThemeProvider::instance().setAppTheme(AppTheme::brilliantDeepOrange); }
    // The range picker as the report pages open it, in its dialog on a page of 1280 x 800.
    std::pair<DateRangePicker*, AppDialog*> openRangePicker(QWidget& page, DateRangePicker::Range range) {
        QApplication::setStyle(new AppStyle);
        page.resize(1280, 800);
        page.show();
        processEvents();
        auto* picker = new DateRangePicker(QDate(2020, 1, 1), QDate(2026, 12, 16), range);
        AppDialogOptions options;
        options.maxWidth = 680;
        AppDialog* dialog = AppDialog::show(&page, picker, options);
        processEvents(300);
        return {picker, dialog};
    }
};

}  // namespace

TEST_F(LookTest, TheSheetOfEveryThemeParses) {
    sheetWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(catchSheetWarnings);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // One widget of each kind, so every rule of the sheet is read.
    for (const char* kind : {"primary", "accent", "danger", "outlined", "danger-outlined", "text", "icon", "row", "fab"})
        layout->addWidget(UiKit::button(QString::fromLatin1(kind), QString::fromLatin1(kind)));
    layout->addWidget(UiKit::chip(QStringLiteral("chip")));
    layout->addWidget(UiKit::card());
    layout->addWidget(UiKit::label(QStringLiteral("muted"), QStringLiteral("muted")));
    layout->addWidget(UiKit::label(QStringLiteral("notice"), QStringLiteral("notice-warning")));
    auto* field = new QLineEdit;
    Look::setKind(field, QStringLiteral("field"));
    layout->addWidget(field);
    auto* tabs = new QTabBar;
    tabs->addTab(QStringLiteral("ONE"));
    tabs->addTab(QStringLiteral("TWO"));
    layout->addWidget(UiKit::innerTabRow(tabs));
    window.show();
    for (int i = 0; i < int(EnumTraits<AppTheme>::names.size()); ++i) {
        ThemeProvider::instance().setAppTheme(AppTheme(i));
        window.grab();
    }
    qInstallMessageHandler(previous);
    EXPECT_TRUE(sheetWarnings.isEmpty()) << sheetWarnings.join(u'\n').toStdString();
}

// A rule that reaches into a container ("[kind=x] QLabel", "A > B") is matched by walking up
// from every widget of its type on each switch; with a full till open that alone took the
// switch past its frame budget. Give the inner widget a kind of its own instead.
TEST_F(LookTest, TheSheetHasNoRuleThatReachesIntoAContainer) {
    const QString sheet = Look::styleSheet(Look::roles());
    QStringList offenders;
    for (const QString& line : sheet.split(u'\n', Qt::SkipEmptyParts)) {
        const QString selectors = line.left(line.indexOf(u'{'));
        for (QString selector : selectors.split(u',')) {
            selector = selector.trimmed();
            // Sub-controls ("::tab") and states (":hover") belong to the widget itself.
            if (selector.contains(u' ') || selector.contains(u'>')) offenders << selector;
        }
    }
    EXPECT_TRUE(offenders.isEmpty()) << offenders.join(u'\n').toStdString();
}

TEST_F(LookTest, ASwitchRepaintsEveryOpenWindowInTheNewRoles) {
    ThemeProvider::instance().setAppTheme(AppTheme::light);
    QWidget page;
    page.resize(300, 260);
    auto* layout = new QVBoxLayout(&page);
    QPushButton* primary = UiKit::button(QStringLiteral("PAY"), QStringLiteral("primary"));
    primary->setFixedSize(160, 44);
    layout->addWidget(primary);
    QFrame* card = UiKit::card();
    card->setFixedSize(160, 60);
    layout->addWidget(card);
    QLabel* danger = UiKit::label(QStringLiteral("Remaining"), QStringLiteral("danger"));
    layout->addWidget(danger);
    page.show();
    // A dialog opened from the page, as a second window.
    QDialog dialog(&page);
    auto* dialogLayout = new QVBoxLayout(&dialog);
    QPushButton* confirm = UiKit::button(QStringLiteral("CONFIRM"), QStringLiteral("danger"));
    confirm->setFixedSize(140, 44);
    dialogLayout->addWidget(confirm);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));

    for (AppTheme theme : {AppTheme::midnight, AppTheme::brilliantOrange, AppTheme::dark, AppTheme::light}) {
        ThemeProvider::instance().setAppTheme(theme);
        const ColourRoles& r = Look::roles();
        EXPECT_TRUE(near(pixel(primary, {8, 22}), r.primary)) << EnumTraits<AppTheme>::names[size_t(theme)];
        EXPECT_TRUE(near(pixel(card, {80, 30}), ColourRole::over(r.card, pixel(&page, {2, 2}))))
            << EnumTraits<AppTheme>::names[size_t(theme)];
        EXPECT_EQ(danger->palette().color(danger->foregroundRole()).rgb(), r.danger.rgb());
        EXPECT_TRUE(near(pixel(confirm, {8, 22}), r.danger)) << EnumTraits<AppTheme>::names[size_t(theme)];
        // Plain widgets follow through the palette.
        EXPECT_EQ(dialog.palette().color(QPalette::WindowText).rgb(), r.text.rgb());
    }
}

TEST_F(LookTest, IconsAndHandDrawnPartsAreDrawnAgainOnASwitch) {
    ThemeProvider::instance().setAppTheme(AppTheme::light);
    QPushButton button;
    QList<QColor> drawnIn;
    UiKit::setIcon(&button, [&](const ColourRoles& r) {
        drawnIn << r.primaryText;
        QPixmap pm(16, 16);
        pm.fill(r.primaryText);
        return QIcon(pm);
    });
    ThemeProvider::instance().setAppTheme(AppTheme::midnight);
    ASSERT_EQ(drawnIn.size(), 2);
    EXPECT_EQ(drawnIn.last().rgb(), ColourRole::of(AppTheme::midnight).primaryText.rgb());
    EXPECT_EQ(button.icon().pixmap(16, 16).toImage().pixelColor(8, 8).rgb(), drawnIn.last().rgb());

    Spinner spinner(20);
    EXPECT_EQ(spinner.colour().rgb(), Look::roles().primaryText.rgb());
    spinner.setColour(QColor(Qt::red));
    ThemeProvider::instance().setAppTheme(AppTheme::light);
    EXPECT_EQ(spinner.colour(), QColor(Qt::red));  // a colour of its own stays
    spinner.setColour({});
    EXPECT_EQ(spinner.colour().rgb(), ColourRole::of(AppTheme::light).primaryText.rgb());
}

TEST_F(LookTest, AKindChangeRepaintsAtOnce) {
    ThemeProvider::instance().setAppTheme(AppTheme::light);
    QPushButton* b = UiKit::button(QStringLiteral("SAVE"), QStringLiteral("primary"));
    b->setFixedSize(120, 40);
    b->show();
    EXPECT_TRUE(near(pixel(b, {6, 20}), Look::roles().primary));
    Look::setKind(b, QStringLiteral("danger"));
    EXPECT_EQ(Look::kind(b), QStringLiteral("danger"));
    EXPECT_TRUE(near(pixel(b, {6, 20}), Look::roles().danger));
    b->setEnabled(false);
    EXPECT_TRUE(near(pixel(b, {6, 20}), Look::roles().disabled));
    delete b;
}

// A check box of any screen: ticked, its box is filled with the theme colour and a tick reads on
// it; unticked, it is a field with an edge that shows on the page; a switch stays a plain pill.
TEST_F(LookTest, ATickedCheckBoxShowsATickInEveryTheme) {
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    auto* ticked = new QCheckBox(QStringLiteral("Bold"));
    ticked->setChecked(true);
    auto* lockedTicked = new QCheckBox(QStringLiteral("Bold"));
    lockedTicked->setChecked(true);
    lockedTicked->setEnabled(false);
    auto* empty = new QCheckBox(QStringLiteral("Print"));
    auto* toggle = new QCheckBox(QStringLiteral("Weighted"));
    Look::setKind(toggle, QStringLiteral("switch"));
    toggle->setChecked(true);
    for (QCheckBox* b : {ticked, lockedTicked, empty, toggle}) layout->addWidget(b);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    const auto indicator = [](QCheckBox* b) {
        QStyleOptionButton option;
        option.initFrom(b);
        return b->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, b);
    };
    // Pixels of the box that stand out from its fill at 3:1: the tick.
    const auto tickPixels = [&](QCheckBox* b, const QColor& fill, int sides = 2) {
        const QImage shot = b->grab().toImage();
        const QRect box = indicator(b);
        int n = 0;
        for (int y = box.top() + 2; y <= box.bottom() - 2; ++y)
            for (int x = box.left() + sides; x <= box.right() - sides; ++x)
                if (ColourRole::contrast(shot.pixelColor(x, y), fill) >= 3) ++n;
        return n;
    };
    for (AppTheme theme : {AppTheme::light, AppTheme::dark, AppTheme::midnight, AppTheme::brilliantOrange}) {
        ThemeProvider::instance().setAppTheme(theme);
        const ColourRoles& r = Look::roles();
        const char* name = EnumTraits<AppTheme>::names[size_t(theme)];
        const QPoint inner = indicator(ticked).topLeft() + QPoint(3, 3);
        EXPECT_TRUE(near(pixel(ticked, inner), r.primary)) << name;
        EXPECT_GE(tickPixels(ticked, r.primary), 8) << name;
        EXPECT_TRUE(near(pixel(lockedTicked, inner), r.onDisabled)) << name;
        EXPECT_GE(tickPixels(lockedTicked, r.onDisabled), 8) << name;
        EXPECT_TRUE(near(pixel(empty, inner), r.field)) << name;
        EXPECT_EQ(tickPixels(empty, r.field), 0) << name;
        EXPECT_TRUE(near(pixel(empty, indicator(empty).topLeft() + QPoint(indicator(empty).width() / 2, 0)), r.fieldBorder))
            << name;
        const QRect pill = indicator(toggle);
        EXPECT_EQ(pill.width(), 40) << name;
        EXPECT_EQ(tickPixels(toggle, r.primary, 11), 0) << name;  // between its round ends
    }
}

// Screens give many widgets their kind first and their font after; a theme switch must keep the
// font either way, in a kind that sets a font weight of its own too.
TEST_F(LookTest, AFontGivenAfterTheKindSurvivesASwitch) {
    ThemeProvider::instance().setAppTheme(AppTheme::light);
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    QLabel* before = UiKit::label(QStringLiteral("before"), QString());
    Look::setFont(before, 22, true);
    Look::setKind(before, QStringLiteral("muted"));
    QLabel* after = UiKit::label(QStringLiteral("after"), QStringLiteral("muted"));
    auto* heading = new QLabel(QStringLiteral("HEADING"));
    Look::setKind(heading, QStringLiteral("heading"));
    QPushButton* button = UiKit::button(QStringLiteral("SAVE"), QStringLiteral("primary"));
    for (QWidget* w : std::initializer_list<QWidget*>{before, after, heading, button}) layout->addWidget(w);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    Look::setFont(after, 22, true);
    Look::setFont(heading, 18);
    Look::setFont(button, 20, true);
    for (AppTheme theme : {AppTheme::dark, AppTheme::midnight, AppTheme::light}) {
        ThemeProvider::instance().setAppTheme(theme);
        for (QWidget* w : std::initializer_list<QWidget*>{before, after, button})
            EXPECT_EQ(w->font().pixelSize(), w == button ? 20 : 22) << w->objectName().toStdString()
                                                                    << qPrintable(Look::kind(w));
        EXPECT_EQ(heading->font().pixelSize(), 18);
        EXPECT_TRUE(heading->font().bold());  // the kind's own weight still holds
    }
}

// A switch polishes each widget a bounded number of times, however deep it sits: replacing the
// application sheet in place polished a widget once more for every widget above it, which on the
// till (ten levels, eight hundred widgets) made a switch take a third of a second.
TEST_F(LookTest, ASwitchPolishesADeepWidgetNoMoreOftenThanATopLevelOne) {
    QWidget window;
    QWidget* parent = &window;
    for (int depth = 0; depth < 12; ++depth) {
        auto* child = UiKit::card();
        (new QVBoxLayout(parent))->addWidget(child);
        parent = child;
    }
    QLabel* deepest = UiKit::label(QStringLiteral("12 kg"), QStringLiteral("success"));
    (new QVBoxLayout(parent))->addWidget(deepest);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    struct StyleChanges : QObject {
        QHash<QObject*, int> seen;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::StyleChange) ++seen[o];
            return false;
        }
    } changes;
    qApp->installEventFilter(&changes);
    ThemeProvider::instance().setAppTheme(AppTheme::midnight);
    qApp->removeEventFilter(&changes);

    EXPECT_GE(changes.seen.value(&window), 1);
    EXPECT_LE(changes.seen.value(deepest), changes.seen.value(&window));
    EXPECT_EQ(deepest->palette().color(deepest->foregroundRole()).rgb(), Look::roles().success.rgb());
}

// The round action buttons sit a fixed distance from the page's edge: one without a text must
// be as wide as it is high, or it runs off the page.
TEST_F(LookTest, AnIconOnlyRoundButtonIsRoundAndOneWithATextGrows) {
    QWidget page;
    auto* round = new QPushButton(&page);
    Look::setKind(round, QStringLiteral("fab"));
    round->setIcon(QIcon(QPixmap(24, 24)));
    auto* pill = new QPushButton(QStringLiteral("REGISTER NEW"), &page);
    Look::setKind(pill, QStringLiteral("fab"));
    round->setFixedSize(56, 56);
    page.show();
    pill->adjustSize();
    EXPECT_EQ(round->size(), QSize(56, 56));
    EXPECT_EQ(round->sizeHint(), QSize(56, 56));
    EXPECT_GT(pill->width(), 120);
}

// A chosen chip turns bold: its text must still fit, and the chips beside it must not move.
TEST_F(LookTest, AChosenChipKeepsItsWholeTextAndItsWidth) {
    QWidget page;
    auto* row = new QHBoxLayout(&page);
    QPushButton* chip = UiKit::chip(QStringLiteral("By Item"), &page);
    row->addWidget(chip);
    row->addStretch(1);
    page.show();
    processEvents();
    const int unchosen = chip->sizeHint().width();
    chip->setChecked(true);
    processEvents();
    EXPECT_EQ(chip->sizeHint().width(), unchosen);
    QFont bold = chip->font();
    bold.setBold(true);
    EXPECT_GE(chip->width(), QFontMetrics(bold).horizontalAdvance(chip->text()) + 28);
}

// A chip is a pill in every theme: a sheet radius over half the chip's height makes Qt drop the
// rounding altogether, which drew the stock and items pages' chips as square boxes.
TEST_F(LookTest, AChipHasRoundedCorners) {
    QWidget page;
    auto* row = new QHBoxLayout(&page);
    QPushButton* chip = UiKit::chip(QStringLiteral("General"), &page);
    chip->setChecked(true);
    row->addWidget(chip);
    row->addStretch(1);
    page.show();
    processEvents();
    const QImage shot = chip->grab().toImage();
    const QRgb fill = shot.pixel(shot.width() / 2, 2);
    EXPECT_EQ(fill, Look::roles().primary.rgb());
    EXPECT_NE(shot.pixel(1, 1), fill) << "square corner at " << chip->height() << " px high";
}

// A drop-down's list (the till's payment modes) is a card of the theme with rows a finger can
// hit, not the platform's 22 px rows.
TEST_F(LookTest, ADropDownListIsAThemedCardWithFingerSizedRows) {
    QApplication::setStyle(new AppStyle);
    for (const AppTheme theme : {AppTheme::light, AppTheme::dark}) {
        ThemeProvider::instance().setAppTheme(theme);
        QWidget page;
        page.resize(400, 400);
        auto* combo = new QComboBox(&page);
        combo->setProperty("kind", "field");
        combo->addItems({"Mpesa", "Cash", "Card", "Points"});
        combo->setGeometry(20, 20, 200, 44);
        page.show();
        processEvents();
        combo->showPopup();
        processEvents();
        QAbstractItemView* list = combo->view();
        for (int row = 0; row < combo->count(); ++row)
            EXPECT_GE(list->visualRect(combo->model()->index(row, 0)).height(), 36) << row;
        const QImage shot = list->viewport()->grab().toImage();
        const QRect last = list->visualRect(combo->model()->index(combo->count() - 1, 0));
        EXPECT_EQ(shot.pixel(last.right() - 2, last.center().y()), Look::roles().dialog.rgb());
        combo->hidePopup();
    }
    ThemeProvider::instance().setAppTheme(AppTheme::light);
    QApplication::setStyle(QStringLiteral("Fusion"));
}

// A row's menu is a card of the theme with rows a finger can hit, not the platform's small
// plain box.
TEST_F(LookTest, AMenuIsAThemedCardWithFingerSizedRows) {
    for (const AppTheme theme : {AppTheme::light, AppTheme::dark}) {
        ThemeProvider::instance().setAppTheme(theme);
        QMenu menu;
        for (const char* text : {"Purchase", "Return", "Spoilage", "Stocktake"}) menu.addAction(QString::fromLatin1(text));
        menu.popup(QPoint(0, 0));
        processEvents();
        for (QAction* action : menu.actions()) EXPECT_GE(menu.actionGeometry(action).height(), 36) << action->text().toStdString();
        const QImage shot = menu.grab().toImage();
        EXPECT_EQ(shot.pixel(shot.width() - 4, menu.actionGeometry(menu.actions().last()).center().y()),
                  Look::roles().dialog.rgb());
        menu.close();
    }
    ThemeProvider::instance().setAppTheme(AppTheme::light);
}

// A segment is drawn bold once chosen: chosen or not, the room inside its padding holds the bold
// text, so choosing one clips nothing and the row does not shift.
TEST_F(LookTest, ASegmentHoldsItsBoldTextChosenOrNot) {
    QWidget page;
    auto* row = new QHBoxLayout(&page);
    row->setSpacing(0);
    QList<QPushButton*> segments;
    for (const char* text : {"Ordering", "Main Hub", "SISTER BRANCH", "W"}) {
        segments << UiKit::segment(QString::fromLatin1(text), &page);
        row->addWidget(segments.last());
    }
    row->addStretch(1);
    page.show();
    for (QPushButton* chosen : segments) {
        chosen->setChecked(true);
        processEvents();
        for (QPushButton* s : segments) {
            EXPECT_TRUE(s->isCheckable());
            QStyleOptionButton opt;
            opt.initFrom(s);
            opt.text = s->text();
            const QRect room = s->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, s);
            QFont bold = s->font();
            bold.setBold(true);
            EXPECT_GE(room.width(), QFontMetrics(bold).horizontalAdvance(s->text()))
                << s->text().toStdString() << " with " << chosen->text().toStdString() << " chosen";
        }
    }
}

// A field's drop-down sits inside its frame: the right edge is drawn as the left one is, in
// every theme, rather than covered by a raised button.
TEST_F(LookTest, AFieldDropDownKeepsTheFrameOnBothSides) {
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    auto* box = new QComboBox;
    box->setPlaceholderText(QStringLiteral("Select Branch"));
    box->addItems({QStringLiteral("Westlands"), QStringLiteral("Kilimani")});
    box->setMinimumHeight(44);
    box->setFixedWidth(300);
    Look::setKind(box, QStringLiteral("field"));
    layout->addWidget(box);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    for (AppTheme theme : {AppTheme::light, AppTheme::dark, AppTheme::brilliantDeepOrange}) {
        ThemeProvider::instance().setAppTheme(theme);
        processEvents();
        const char* name = EnumTraits<AppTheme>::names[size_t(theme)];
        const QImage shot = box->grab().toImage();
        const int dpr = int(box->devicePixelRatioF());
        const int w = shot.width() / dpr;
        const int h = shot.height() / dpr;
        const auto at = [&](int x, int y) { return shot.pixelColor(x * dpr, y * dpr); };
        for (int y : {h / 4, h / 2, h * 3 / 4}) {
            EXPECT_TRUE(near(at(w - 1, y), at(0, y))) << name << " edge, y=" << y;
            EXPECT_TRUE(near(at(w - 4, y), at(3, y))) << name << " inside, y=" << y;
        }
    }
}

// The date range picker shows the range it opens with on both calendars, its ends filled and
// the days between tinted, at rows a finger can hit, and the days it will not take greyed.
// Before, only a clicked calendar marked its one day, the days between not at all, the rows
// were 18 px, and tomorrow looked like any other day.
TEST_F(LookTest, ADateRangeShowsItsEndsAndTheDaysBetween) {
    QWidget page;
    const auto [picker, dialog] = openRangePicker(page, DateRangePicker::Range{QDate(2026, 12, 9), QDate(2026, 12, 16)});
    const ColourRoles& r = Look::roles();
    for (QCalendarWidget* calendar : {picker->fromCalendar(), picker->toCalendar()}) {
        auto* view = calendar->findChild<QTableView*>();
        ASSERT_NE(view, nullptr);
        const QImage shot = view->viewport()->grab().toImage();
        // A day of December: its first showing on the page (November's days there are 30 and on).
        const auto cellOf = [&](int day) {
            for (int row = 1; row < view->model()->rowCount(); ++row)
                for (int column = 0; column < view->model()->columnCount(); ++column) {
                    const QModelIndex i = view->model()->index(row, column);
                    if (i.data().toInt() == day) return view->visualRect(i);
                }
            return QRect();
        };
        const struct {
            int day;
            QColor fill;
        } cases[] = {{9, r.primary}, {12, r.selection}, {16, r.primary}};
        for (const auto& c : cases) {
            const QRect cell = cellOf(c.day);
            ASSERT_TRUE(cell.isValid()) << c.day;
            EXPECT_GE(cell.height(), 34) << c.day;
            EXPECT_EQ(shot.pixel(cell.left() + 3, cell.center().y()), c.fill.rgb()) << c.day;
        }
        const QRect after = cellOf(20);
        EXPECT_NE(shot.pixel(after.left() + 3, after.center().y()), r.selection.rgb());
        // Days after the last allowed one are in the disabled ink; a tap on them does nothing.
        const auto inkOf = [&](int day) {
            const QModelIndex i = view->indexAt(cellOf(day).center());
            return i.data(Qt::ForegroundRole).value<QBrush>().color().rgb();
        };
        EXPECT_EQ(inkOf(17), r.onDisabled.rgb());
        EXPECT_EQ(inkOf(31), r.onDisabled.rgb());
        EXPECT_NE(inkOf(15), r.onDisabled.rgb());
        // The month bar's arrows are drawn in the bar's ink, not the platform's green balls.
        for (const char* name : {"qt_calendar_prevmonth", "qt_calendar_nextmonth"}) {
            auto* arrow = calendar->findChild<QToolButton*>(QLatin1String(name));
            ASSERT_NE(arrow, nullptr) << name;
            const QImage icon = arrow->icon().pixmap(22).toImage().convertToFormat(QImage::Format_ARGB32);
            int inked = 0, other = 0;
            for (int y = 0; y < icon.height(); ++y)
                for (int x = 0; x < icon.width(); ++x) {
                    const QRgb p = icon.pixel(x, y);
                    if (qAlpha(p) < 255) continue;
                    (QColor(p).rgb() == r.onPrimary.rgb() ? inked : other)++;
                }
            EXPECT_GT(inked, 10) << name;
            EXPECT_EQ(other, 0) << name;
        }
    }
    dialog->done();
    processEvents();
    QApplication::setStyle(QStringLiteral("Fusion"));
}

// A range running from one month into the next is marked on the days each calendar shows of the
// neighbouring month too, fill and ink: Qt drew those days in its disabled grey whatever their
// mark, so the range's last day read as a grey number on the theme colour. Days outside the range
// stay faint.
TEST_F(LookTest, ARangeIsMarkedOnTheDaysShownOfTheNeighbouringMonths) {
    QWidget page;
    const auto [picker, dialog] = openRangePicker(page, DateRangePicker::Range{QDate(2026, 11, 25), QDate(2026, 12, 4)});
    const ColourRoles& r = Look::roles();
    // How close a cell's nearest pixel comes to a colour: its number's ink, where the number is drawn.
    const auto nearest = [](const QImage& shot, const QRect& cell, const QColor& ink) {
        int best = 1000;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x) {
                const QColor p = shot.pixelColor(x, y);
                best = std::min(best, std::abs(p.red() - ink.red()) + std::abs(p.green() - ink.green()) +
                                          std::abs(p.blue() - ink.blue()));
            }
        return best;
    };
    const struct {
        QCalendarWidget* calendar;
        int row;  // 0: the first week shown, 5: the last
        int day;
        QColor fill;
        QColor ink;
    } cases[] = {
        {picker->fromCalendar(), 5, 2, r.selection, r.onSelection},  // November's page, December's days
        {picker->fromCalendar(), 5, 4, r.primary, r.onPrimary},
        {picker->toCalendar(), 0, 30, r.selection, r.onSelection},  // December's page, November's last day
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.day);
        auto* view = c.calendar->findChild<QTableView*>();
        ASSERT_NE(view, nullptr);
        const QImage shot = view->viewport()->grab().toImage();
        QRect cell;
        for (int column = 0; column < view->model()->columnCount(); ++column) {
            const QModelIndex i = view->model()->index(1 + c.row, column);
            if (i.data().toInt() == c.day) cell = view->visualRect(i);
        }
        ASSERT_TRUE(cell.isValid());
        EXPECT_EQ(shot.pixel(cell.left() + 3, cell.center().y()), c.fill.rgb());
        EXPECT_LE(nearest(shot, cell, c.ink), 30) << c.ink.name().toStdString();
    }
    // December 5, after the range on November's page: no fill, and its number not in the full ink.
    auto* view = picker->fromCalendar()->findChild<QTableView*>();
    const QImage shot = view->viewport()->grab().toImage();
    QRect fifth;
    for (int column = 0; column < view->model()->columnCount(); ++column) {
        const QModelIndex i = view->model()->index(6, column);
        if (i.data().toInt() == 5) fifth = view->visualRect(i);
    }
    ASSERT_TRUE(fifth.isValid());
    EXPECT_NE(shot.pixel(fifth.left() + 3, fifth.center().y()), r.selection.rgb());
    EXPECT_GT(nearest(shot, fifth, r.text), 60);
    dialog->done();
    processEvents();
    QApplication::setStyle(QStringLiteral("Fusion"));
}

// A dialog's buttons are a finger high whatever their kind, also one a screen made 40 px, and
// stay so through a theme switch; by their padding alone they were 26 to 30 px on a touch till.
TEST_F(LookTest, ADialogsButtonsAreAFingerHigh) {
    QWidget page;
    page.resize(1280, 800);
    page.show();
    processEvents();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    QList<QPushButton*> buttons;
    for (const char* kind : {"primary", "danger", "neutral", "danger-tonal", "outlined", "danger-outlined",
                             "neutral-outlined", "text", "neutral-text", "danger-text"}) {
        buttons << UiKit::button(QString::fromLatin1(kind), QString::fromLatin1(kind), content);
        column->addWidget(buttons.last());
    }
    buttons.last()->setMinimumHeight(40);
    // A chip inside a text field is held by the field's height, as a field outside a dialog is.
    auto* field = new QFrame(content);
    Look::setKind(field, QStringLiteral("text-field"));
    auto* fieldRow = new QHBoxLayout(field);
    QPushButton* chip = UiKit::button(QStringLiteral("0.000 kg"), QStringLiteral("text"), field);
    fieldRow->addWidget(chip);
    column->addWidget(field);
    const int chipHeight = chip->sizeHint().height();
    AppDialog::show(&page, content);
    processEvents();
    for (const AppTheme theme : {AppTheme::light, AppTheme::dark}) {
        ThemeProvider::instance().setAppTheme(theme);
        processEvents();
        for (QPushButton* b : buttons)
            EXPECT_GE(b->height(), Look::kFingerHeight) << b->text().toStdString() << " in theme " << int(theme);
        EXPECT_EQ(chip->height(), chipHeight);
    }
}

namespace {

// A pill's top edge starts about half its height in: from the corner to there the top row shows
// what is behind it. A box with a smaller rounding is inked well before that, and one whose
// sheet radius Qt dropped right from the corner.
::testing::AssertionResult isPill(QWidget* w) {
    // Seen on its window, as what is behind it shows through its corners.
    const QImage shot = w->window()->grab(QRect(w->mapTo(w->window(), QPoint()), w->size())).toImage();
    const double ratio = w->devicePixelRatioF();
    const int r = std::min(w->width(), w->height()) / 2;
    const auto at = [&](double x) { return shot.pixelColor(int(x * ratio), 0); };
    const QColor behind = at(0), edge = at(r + 2), corner = at(r - std::sqrt(double(r)) - 3);
    const auto apart = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    // The corner's pixel at most faintly touched by the edge's smoothing.
    if (apart(edge, behind) > 12 && apart(corner, behind) * 4 < apart(edge, behind)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not a pill at " << w->width() << " x " << w->height() << ": corner "
                                         << corner.name().toStdString() << ", edge " << edge.name().toStdString()
                                         << ", behind " << behind.name().toStdString();
}

}  // namespace

// Chips and pills are round at their ends at whatever height they get, set by a screen or raised
// to a finger's height in a dialog: Qt drops a sheet radius over half the height, and a radius
// fixed in the sheet drew the repayment and expense dialogs' payment chips as rounded boxes once
// a dialog's buttons grew to 44 px.
TEST_F(LookTest, AChipIsAPillAtWhateverHeightItGets) {
    QWidget page;
    page.resize(1280, 800);
    auto* pageColumn = new QVBoxLayout(&page);
    page.show();
    processEvents();
    const auto make = [](const char* kind, QWidget* parent) -> QWidget* {
        const QString k = QString::fromLatin1(kind);
        const QString text = QStringLiteral("MPESA PAYBILL");
        QWidget* w = nullptr;
        if (k == u"chip") {
            QPushButton* chip = UiKit::chip(text, parent);
            chip->setChecked(true);
            w = chip;
        } else if (k == u"role-chip" || k == u"pill-danger") {
            w = UiKit::label(text, k, parent);
        } else {
            w = UiKit::button(text, k, parent);
        }
        w->setObjectName(k);
        return w;
    };
    const char* const kinds[] = {"chip", "category-chip", "role-chip", "reading-success", "reading-info", "reading-neutral",
                                 "pill", "pill-danger", "fab"};
    for (const AppTheme theme : {AppTheme::light, AppTheme::dark}) {
        ThemeProvider::instance().setAppTheme(theme);
        // On a page: as the kind sizes it, and at heights screens give.
        for (const int height : {0, 36, 44, 60}) {
            auto* row = new QWidget(&page);
            auto* rowLayout = new QHBoxLayout(row);
            QList<QWidget*> made;
            for (const char* kind : kinds) {
                made << make(kind, row);
                if (height > 0) made.last()->setFixedHeight(height);
                rowLayout->addWidget(made.last(), 0, Qt::AlignVCenter);
            }
            pageColumn->addWidget(row);
            processEvents();
            for (QWidget* w : made)
                EXPECT_TRUE(isPill(w)) << w->objectName().toStdString() << " at height " << height << " in theme " << int(theme);
            delete row;
        }
        // In a dialog, whose buttons are raised to a finger's height.
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        QList<QWidget*> made;
        for (const char* kind : kinds) {
            made << make(kind, content);
            column->addWidget(made.last(), 0, Qt::AlignLeft);
        }
        AppDialog* dialog = AppDialog::show(&page, content);
        processEvents();
        EXPECT_GE(made.first()->height(), Look::kFingerHeight);
        for (QWidget* w : made)
            EXPECT_TRUE(isPill(w)) << w->objectName().toStdString() << " in a dialog in theme " << int(theme);
        dialog->done();
        processEvents();
    }
}

// The month bar's month and year read in the bar's ink on the bar whatever the pointer did: the
// calendar's own buttons switch to the platform's look while hovered or down, and a month chosen
// from the month's menu left its button a white box with dark text, the pointer never having
// left it while the menu was open.
TEST_F(LookTest, TheMonthBarsButtonsKeepTheBarsLookAfterTheMonthsMenu) {
    QApplication::setStyle(new AppStyle);
    QWidget page;
    page.resize(1280, 800);
    page.show();
    processEvents();
    for (const AppTheme theme : {AppTheme::light, AppTheme::dark}) {
        ThemeProvider::instance().setAppTheme(theme);
        auto* picker = new DateRangePicker(QDate(2020, 1, 1), QDate(2026, 12, 16),
                                           DateRangePicker::Range{QDate(2026, 12, 9), QDate(2026, 12, 16)});
        AppDialog* dialog = AppDialog::show(&page, picker);
        processEvents(300);
        const ColourRoles& r = Look::roles();
        QCalendarWidget* calendar = picker->fromCalendar();
        auto* month = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
        auto* year = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_yearbutton"));
        ASSERT_TRUE(month && year && month->menu());
        QTest::mouseMove(month, month->rect().center());
        processEvents();
        for (QAction* a : month->menu()->actions())
            if (a->text() == u"March") a->trigger();
        processEvents();
        ASSERT_EQ(calendar->monthShown(), 3);
        for (QToolButton* b : {month, year}) {
            const QImage shot = b->window()->grab(QRect(b->mapTo(b->window(), QPoint()), b->size())).toImage();
            int ink = 0;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x) ink += near(shot.pixelColor(x, y), r.onPrimary);
            const std::string name = b->objectName().toStdString() + " in theme " + std::to_string(int(theme));
            // The text in the ink, on the bar's colour with no panel of its own.
            EXPECT_GT(ink, 20) << name;
            EXPECT_TRUE(near(shot.pixelColor(2, shot.height() / 2), r.primary)) << name;
            EXPECT_TRUE(near(shot.pixelColor(shot.width() / 2, 2), r.primary)) << name;
        }
        dialog->done();
        processEvents();
    }
    QApplication::setStyle(QStringLiteral("Fusion"));
}
