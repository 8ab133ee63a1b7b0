/*
 * Fusion wrapped in a QProxyStyle, with scroll bars taken over entirely. pixelMetric fixes the
 * bar's width and minimum handle length. subControlRect computes the groove, handle and page areas
 * itself, and drawComplexControl paints with those same rectangles. Colours come from
 * ThemeProvider at each paint, so the constructor repaints every scroll bar when the theme
 * changes. polish also tags each combo box's drop-down list with a "kind" property for the style
 * sheet.
 */
#include "widgets/app_style.h"

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QComboBox>
#include <QAbstractItemView>
#include <QStyledItemDelegate>
#include <QStyleFactory>
#include <QStyleOptionSlider>

#include "providers/shell/theme_data.h"
#include "providers/shell/theme_provider.h"

namespace {

// Blends channel by channel, with f = 0 giving a and f = 1 giving b. For example, a red of 0.0 and
// 1.0 at f = 0.3 gives 0.3. Alpha is not blended, so the result is opaque.
QColor mix(const QColor& a, const QColor& b, double f) {
    return QColor::fromRgbF(a.redF() * (1 - f) + b.redF() * f, a.greenF() * (1 - f) + b.greenF() * f,
                            a.blueF() * (1 - f) + b.blueF() * f);
}

}  // namespace

// The Fusion style built by the factory becomes the proxy's base, and every metric and control not
// handled below goes to it.
AppStyle::AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {
    // Bars are drawn in the theme's colours: a theme switch repaints them.
    connect(&ThemeProvider::instance(), &ThemeProvider::changed, this, [] {
        // Every widget of the application is visited, but only scroll bars are repainted.
        for (QWidget* w : QApplication::allWidgets())
            if (qobject_cast<QScrollBar*>(w)) w->update();
    });
}

void AppStyle::polish(QWidget* widget) {
    QProxyStyle::polish(widget);
    auto* combo = qobject_cast<QComboBox*>(widget);
    if (!combo) return;
    QAbstractItemView* list = combo->view();
    // A list that already has a kind keeps it: either this style marked it earlier, or other code
    // set its own kind.
    if (!list || list->property("kind").isValid()) return;
    list->setProperty("kind", "dropdown");
    // The list may have been polished with the drop-down already.
    list->style()->unpolish(list);
    list->style()->polish(list);
    // Only the styled delegate sizes its rows by the style sheet; one set by the screen stays.
    if (!qobject_cast<QStyledItemDelegate*>(combo->itemDelegate())) combo->setItemDelegate(new QStyledItemDelegate(combo));
}

int AppStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    // Both metrics feed the handle sizing in subControlRect and the layout of any scroll area.
    if (metric == PM_ScrollBarExtent) return kScrollBarWidth;
    if (metric == PM_ScrollBarSliderMin) return kMinimumHandle;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QRect AppStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                               const QWidget* widget) const {
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar) return QProxyStyle::subControlRect(control, option, sub, widget);
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const QRect r = bar->rect;
    const int length = horizontal ? r.width() : r.height();
    // With no range (maximum not above minimum), the handle fills the whole track.
    int handle = length;
    if (bar->maximum > bar->minimum) {
        const qint64 range = qint64(bar->maximum) - bar->minimum;
        // The handle's share of the track is the page's share of range plus page. For example, a
        // track of 200, range 0..300 and page 100 gives 200 * 100 / 400 = 50. The arithmetic is
        // done in 64 bits so the product cannot overflow int, and the divisor is kept at least 1.
        handle = int(qint64(length) * bar->pageStep / qMax<qint64>(1, range + bar->pageStep));
        // The handle is at least kMinimumHandle long, unless the track itself is shorter, and
        // never longer than the track.
        handle = qBound(qMin(kMinimumHandle, length), handle, length);
    }
    // The handle's start is placed within the free length (track minus handle), reversed when the
    // bar is upside down.
    const int start = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - handle,
                                              bar->upsideDown);
    // Builds a rectangle along the bar's length, keeping its full thickness.
    const auto span = [&](int from, int size) {
        return horizontal ? QRect(r.x() + from, r.y(), size, r.height()) : QRect(r.x(), r.y() + from, r.width(), size);
    };
    QRect out;
    switch (sub) {
    case SC_ScrollBarGroove: out = r; break;
    case SC_ScrollBarSlider: out = span(start, handle); break;
    case SC_ScrollBarSubPage: out = span(0, start); break;
    case SC_ScrollBarAddPage: out = span(start + handle, length - start - handle); break;
    // Arrow buttons and first/last controls get an empty rectangle, so they neither take hits nor
    // show.
    default: return {};  // no arrow buttons, no first/last
    }
    // Mirrors the result for a right-to-left layout direction.
    return visualRect(bar->direction, r, out);
}

void AppStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                  const QWidget* widget) const {
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const ThemeData t = ThemeProvider::instance().themeData();
    // Opaque colours only: an opaque fill is a plain memory fill.
    QColor track = t.scaffoldBackground.alpha() == 255 ? t.scaffoldBackground : t.surface;
    track.setAlpha(255);
    painter->fillRect(bar->rect, track);
    // With nothing to scroll, only the track is painted, with no handle.
    if (bar->maximum <= bar->minimum) return;
    // The handle is highlighted only while it is the active sub-control and is either pressed or
    // hovered.
    const bool active = (bar->activeSubControls & SC_ScrollBarSlider) && (bar->state & (State_Sunken | State_MouseOver));
    const QColor handle = mix(track, t.onSurface, active ? 0.5 : 0.3);
    const QRect slider = subControlRect(CC_ScrollBar, option, SC_ScrollBarSlider, widget);
    // The handle is inset 2 px on each side across the bar, so a 10 px bar shows a 6 px handle on
    // its track.
    const QRect inner = bar->orientation == Qt::Horizontal ? slider.adjusted(0, 2, 0, -2) : slider.adjusted(2, 0, -2, 0);
    painter->fillRect(inner, handle);
}
