/*
 * Checks that AppStyle draws a vertical scroll bar with no arrow buttons, a handle whose place and
 * size follow the value, and a track of one theme colour. The fixture gives each test a shown, 400
 * px tall bar with range 0..300 and page 100, styled by AppStyle. part() asks the style directly
 * for a sub-control's rectangle, so geometry is checked without painting. The other tests go
 * through mouse input and a rendered image instead.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>

#include "providers/shell/theme_data.h"
#include "providers/shell/theme_provider.h"
#include "widgets/app_style.h"

namespace {

// One value to set on the bar and the handle top it should give.
struct BarCase {
    int value;
    int sliderTop;  // range 0..300, page 100, 400 px tall: the handle is 100 px
};

class AppStyleTest : public ::testing::Test {
protected:
    AppStyle style;
    QScrollBar bar{Qt::Vertical};

    void SetUp() override {
        bar.setStyle(&style);
        bar.setRange(0, 300);
        bar.setPageStep(100);
        bar.resize(AppStyle::kScrollBarWidth, 400);
        bar.show();
        // Lets the show be processed before any geometry or rendering is read.
        QTest::qWait(1);
    }
    // Fills the option from the bar's own state, so the rectangles match what the bar itself would
    // use for painting and hit testing.
    QRect part(QStyle::SubControl sub) {
        QStyleOptionSlider opt;
        opt.initFrom(&bar);
        opt.orientation = bar.orientation();
        opt.minimum = bar.minimum();
        opt.maximum = bar.maximum();
        opt.sliderPosition = bar.sliderPosition();
        opt.sliderValue = bar.value();
        opt.pageStep = bar.pageStep();
        opt.singleStep = bar.singleStep();
        return style.subControlRect(QStyle::CC_ScrollBar, &opt, sub, &bar);
    }
};

}  // namespace

TEST_F(AppStyleTest, TheHandleFollowsTheValueAndThereAreNoArrowButtons) {
    EXPECT_EQ(bar.sizeHint().width(), AppStyle::kScrollBarWidth);
    EXPECT_TRUE(part(QStyle::SC_ScrollBarAddLine).isEmpty());
    EXPECT_TRUE(part(QStyle::SC_ScrollBarSubLine).isEmpty());
    // With no arrow buttons the whole 400 px is track: the handle is 400 * 100 / (300 + 100) = 100
    // px and travels 300 px over a range of 300, so one unit is one pixel and value 150 puts the
    // top at 150.
    for (const BarCase& c : {BarCase{0, 0}, BarCase{150, 150}, BarCase{300, 300}}) {
        bar.setValue(c.value);
        const QRect slider = part(QStyle::SC_ScrollBarSlider);
        EXPECT_EQ(slider.top(), c.sliderTop) << c.value;
        EXPECT_EQ(slider.height(), 100) << c.value;
        // The page areas and the handle together cover the track exactly, leaving no room for
        // arrow buttons.
        EXPECT_EQ(part(QStyle::SC_ScrollBarSubPage).height() + slider.height() +
                      part(QStyle::SC_ScrollBarAddPage).height(),
                  400);
    }
}

TEST_F(AppStyleTest, ClicksAndDragsMoveTheList) {
    bar.setValue(0);
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(5, 350));  // on the track below: a page
    EXPECT_EQ(bar.value(), 100);

    bar.setValue(0);
    // At value 0 the handle spans 0..100, so 50 grabs it; moving to 200 drags it 150 px, which is
    // 150 units at one pixel per unit.
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(5, 50));
    QTest::mouseMove(&bar, QPoint(5, 125));
    QTest::mouseMove(&bar, QPoint(5, 200));
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(5, 200));
    EXPECT_EQ(bar.value(), 150);  // 150 of the 300 px the handle travels
}

TEST_F(AppStyleTest, TheTrackIsOnePlainColourOfTheTheme) {
    bar.setValue(0);
    QImage image(bar.size(), QImage::Format_RGB32);
    bar.render(&image);
    // Rows from 150 down lie below the handle, which ends at 100 when the value is 0.
    const QColor page = ThemeProvider::instance().themeData().scaffoldBackground;
    // Below the handle, every pixel of the track is the page colour (no dotted pattern).
    for (int y = 150; y < 400; y += 7)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(QColor(image.pixel(x, y)).rgb(), QColor(page.rgb()).rgb()) << x << "," << y;
    EXPECT_NE(QColor(image.pixel(5, 50)).rgb(), QColor(page.rgb()).rgb());  // the handle shows
}
