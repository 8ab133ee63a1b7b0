#include <gtest/gtest.h>

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>

#include "providers/shell/theme_provider.h"
#include "testlib/test_env.h"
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
