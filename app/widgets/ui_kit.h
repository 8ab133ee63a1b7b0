#pragma once
#include <QDate>
#include <QColor>
#include <QIcon>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "providers/shell/colour_roles.h"

class QAbstractButton;
class QCalendarWidget;
class QFrame;
class QLabel;
class QPainter;
class QPen;
class QPushButton;
class QTabBar;

// The shared pieces every screen builds from. They carry a kind and take their colours from the
// current roles, so a theme switch reaches them without any code of the screen's own.
namespace UiKit {

// The text is shown as written ("&" stays "&"). Kinds of buttons: "primary", "accent", "success", "warning", "danger", "info" (filled),
// "outlined", "danger-outlined", "neutral-outlined", "text", "danger-text", "neutral-text", "icon", "row", "fab", "fab-accent".
QPushButton* button(const QString& text, const QString& kind, QWidget* parent = nullptr);
// A checkable chip: outlined when off, filled with the theme colour when on.
QPushButton* chip(const QString& text, QWidget* parent = nullptr);
// One checkable part of a segmented choice: outlined when off, filled and bold when on.
QPushButton* segment(const QString& text, QWidget* parent = nullptr);
// "card", "raised-card", "outlined-card" or "dialog".
QFrame* card(QWidget* parent = nullptr, const QString& kind = QStringLiteral("card"));
// Label kinds: "body", "muted", "primary", "success", "warning", "danger", "info", "heading",
// "notice-<status>", "badge-<status>".
QLabel* label(const QString& text, const QString& kind, QWidget* parent = nullptr);
// A card to tap that leads on to a page: its icon on a round wash of the theme colour, a bold
// title over a muted subtitle, and an arrow at the right end. The icon is drawn in the theme
// colour, again after each theme switch.
QPushButton* tile(const QString& title, const QString& subtitle, std::function<QIcon(const ColourRoles&)> icon,
                  QWidget* parent = nullptr);
// A hairline between rows or under a tab row.
QFrame* divider(QWidget* parent = nullptr);
// The same hairline painted by a list's delegate, from left to right on pixel row y: a filled
// row, since an antialiased line is split across the pool's threads and costs a frame on long lists.
void paintDivider(QPainter* p, int left, int right, int y);
// A rounded rectangle (or with `disc` an ellipse) in `at` (on half pixels for a crisp thin outline), outlined with `pen` and filled. Qt fills
// an antialiased shape of many scanlines on its worker threads and waits for them, which costs
// more than a row of a list itself; so each size and colour is drawn once and copied from then on.
void paintShape(QPainter* p, const QRectF& at, bool disc, qreal radius, const QPen& pen, const QColor& fill);
// The inner tab row of a page: bold spaced captions at the left, the current one underlined in
// the theme colour, a hairline under the row. Returns the row to place.
QWidget* innerTabRow(QTabBar* tabs, QWidget* parent = nullptr);

// A month to pick a day from by touch, between two days when given: its days a finger high, the
// chosen day filled in the theme colour, no week numbers.
QCalendarWidget* calendar(QWidget* parent = nullptr, QDate first = {}, QDate last = {});
// The look of a month wherever one is shown: no grid or week numbers, days a finger high, the
// month bar's arrows in the bar's ink, and the days shown of the months before and after in the
// ink their marks give them (faint without one).
void dressCalendar(QCalendarWidget* calendar);
// Clears a calendar's marks, then puts the days of its page that it will not take (before its
// first or after its last allowed day) in the disabled ink: drawn as any other day, a tap on
// tomorrow seemed to do nothing.
void clearCalendarMarks(QCalendarWidget* calendar);

// An icon drawn in a role's colour, drawn again after each theme switch.
using IconPainter = std::function<QIcon(const ColourRoles&)>;
void setIcon(QAbstractButton* button, IconPainter paint);

// Runs `redraw` now and after every theme switch while `owner` lives: for what a screen draws or
// caches itself (pictures, canvases, colours handed to painters).
void onThemeChange(QObject* owner, std::function<void()> redraw);

}  // namespace UiKit

// A small turning arc shown while something runs; turns only while shown. Drawn in the theme
// colour unless given a colour of its own.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(int size = 16, QWidget* parent = nullptr);
    // An invalid colour goes back to the theme colour.
    void setColour(const QColor& colour);
    QColor colour() const;
    // One frame of the arc, for buttons that show it as their icon.
    static QPixmap frame(int angle, const QColor& colour, int size);

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QTimer timer_;
    int angle_ = 0;
    QColor colour_;
};
