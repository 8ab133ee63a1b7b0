#pragma once

#include <QProxyStyle>

// The program's widget style: Fusion with plain scroll bars in the theme's colours. Fusion's
// own bar fills its track with a dotted pattern, which looks out of place on the dark themes
// and is blended span by span on other threads on every scroll frame; this one is two solid
// fills, with no arrow buttons (lists are flicked or dragged, never stepped).
class AppStyle : public QProxyStyle {
    Q_OBJECT
public:
    AppStyle();

    // Marks every drop-down's list for the look's rules (a rule reaching into the drop-down
    // would be matched against every widget on each theme switch).
    void polish(QWidget* widget) override;
    using QProxyStyle::polish;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override;

    static constexpr int kScrollBarWidth = 10;
    static constexpr int kMinimumHandle = 40;
};
