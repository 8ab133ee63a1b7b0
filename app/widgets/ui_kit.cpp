#include "widgets/ui_kit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmapCache>
#include <QtMath>
#include <QPointer>
#include <QPushButton>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTextCharFormat>
#include <QTransform>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "widgets/back_office_icons.h"
#include "widgets/literal_text.h"
#include "widgets/look.h"
#include "widgets/shell_icons.h"

namespace UiKit {

QPushButton* button(const QString& text, const QString& kind, QWidget* parent) {
    auto* b = new QPushButton(literalText(text), parent);
    b->setCursor(Qt::PointingHandCursor);
    Look::setKind(b, kind);
    return b;
}

namespace {

// A chosen chip or segment draws its text in bold: it is measured in bold whether chosen or not,
// so that choosing it neither clips its text nor moves the buttons beside it.
class BoldMeasuredButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    QSize sizeHint() const override { return widened(QPushButton::sizeHint()); }
    QSize minimumSizeHint() const override { return widened(QPushButton::minimumSizeHint()); }

private:
    QSize widened(QSize size) const {
        QFont bold = font();
        bold.setBold(true);
        const int extra = QFontMetrics(bold).horizontalAdvance(text()) - fontMetrics().horizontalAdvance(text());
        if (extra > 0) size.rwidth() += extra;
        return size;
    }
};

QPushButton* checkable(const QString& text, const QString& kind, QWidget* parent) {
    auto* b = new BoldMeasuredButton(literalText(text), parent);
    b->setCursor(Qt::PointingHandCursor);
    Look::setKind(b, kind);
    b->setCheckable(true);
    return b;
}

// The month bar's month and year: the calendar's own buttons take the platform's palette and a
// raised panel while hovered or down, and the pointer left on the month's menu when a month was
// chosen from it kept them so, a white box on the bar. Drawn here as the bar's text whatever the
// pointer does, as the arrows are; a tap opens their menu or editor at once.
class MonthBarButtonLook : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* button = qobject_cast<QToolButton*>(watched);
        if (event->type() != QEvent::Paint || !button) return false;
        QStylePainter painter(button);
        QStyleOptionToolButton option;
        option.initFrom(button);
        option.state &= ~(QStyle::State_MouseOver | QStyle::State_Sunken | QStyle::State_On | QStyle::State_HasFocus);
        option.state |= QStyle::State_AutoRaise | QStyle::State_Raised;
        option.subControls = QStyle::SC_ToolButton;
        option.activeSubControls = QStyle::SC_None;
        option.features = button->menu() ? QStyleOptionToolButton::HasMenu : QStyleOptionToolButton::None;
        option.toolButtonStyle = Qt::ToolButtonTextOnly;
        option.text = button->text();
        option.font = button->font();
        for (const QPalette::ColorRole role : {QPalette::ButtonText, QPalette::WindowText, QPalette::Text})
            option.palette.setColor(role, Look::roles().onPrimary);
        painter.drawComplexControl(QStyle::CC_ToolButton, option);
        return true;
    }
};

}  // namespace

QPushButton* chip(const QString& text, QWidget* parent) { return checkable(text, QStringLiteral("chip"), parent); }

QPushButton* segment(const QString& text, QWidget* parent) {
    return checkable(text, QStringLiteral("segment"), parent);
}

QFrame* card(QWidget* parent, const QString& kind) {
    auto* f = new QFrame(parent);
    Look::setKind(f, kind);
    return f;
}

QLabel* label(const QString& text, const QString& kind, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    Look::setKind(l, kind);
    return l;
}

namespace {

// A button laid out by its own layout: as high as what the layout holds, where a push button
// measures only its own text.
class LaidOutButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QPushButton::sizeHint(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QPushButton::minimumSizeHint(); }
};

}  // namespace

QPushButton* tile(const QString& title, const QString& subtitle, std::function<QIcon(const ColourRoles&)> icon,
                  QWidget* parent) {
    auto* b = new LaidOutButton(parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setAccessibleName(title);
    Look::setKind(b, QStringLiteral("tile-card"));
    auto* row = new QHBoxLayout(b);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(14);
    auto* symbol = new QLabel(b);
    symbol->setObjectName(QStringLiteral("tileIcon"));
    symbol->setFixedSize(44, 44);
    symbol->setAlignment(Qt::AlignCenter);
    Look::setKind(symbol, QStringLiteral("tile-icon"));
    onThemeChange(symbol, [symbol, icon = std::move(icon)] { symbol->setPixmap(icon(Look::roles()).pixmap(24, 24)); });
    row->addWidget(symbol);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    auto* head = label(title, QStringLiteral("body"), b);
    head->setObjectName(QStringLiteral("tileTitle"));
    head->setTextFormat(Qt::PlainText);
    Look::setFont(head, 15, true, 0.5);
    auto* sub = label(subtitle, QStringLiteral("muted"), b);
    sub->setObjectName(QStringLiteral("tileSubtitle"));
    sub->setTextFormat(Qt::PlainText);
    Look::setFont(sub, 12);
    lines->addWidget(head);
    lines->addWidget(sub);
    row->addLayout(lines, 1);
    auto* arrow = new QLabel(b);
    onThemeChange(arrow, [arrow] { arrow->setPixmap(BoIcons::pixmap(BoIcon::arrowRight, Look::roles().muted, 24)); });
    row->addWidget(arrow);
    // The whole card takes the tap.
    for (QLabel* l : {symbol, head, sub, arrow}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return b;
}

QFrame* divider(QWidget* parent) {
    auto* f = new QFrame(parent);
    f->setFixedHeight(1);
    Look::setKind(f, QStringLiteral("divider"));
    return f;
}

void paintDivider(QPainter* p, int left, int right, int y) {
    if (right >= left) p->fillRect(QRect(left, y, right - left + 1, 1), Look::roles().divider);
}

void paintShape(QPainter* p, const QRectF& at, bool disc, qreal radius, const QPen& pen, const QColor& fill) {
    constexpr int kMargin = 2;  // room for the half of the outline outside the rectangle
    const qreal ratio = p->device() ? p->device()->devicePixelRatio() : 1.0;
    const QPoint origin(qFloor(at.x()), qFloor(at.y()));
    const QRectF inside = at.translated(-origin + QPointF(kMargin, kMargin));
    const QString key = QStringLiteral("ui-shape:%1:%2,%3,%4x%5:%6:%7:%8:%9:%10")
                            .arg(disc)
                            .arg(inside.x())
                            .arg(inside.y())
                            .arg(at.width())
                            .arg(at.height())
                            .arg(radius)
                            .arg(pen.style() == Qt::NoPen ? 0 : pen.color().rgba())
                            .arg(pen.widthF())
                            .arg(fill.rgba())
                            .arg(ratio);
    QPixmap shape;
    if (!QPixmapCache::find(key, &shape)) {
        const QSize size(qCeil(inside.right()) + kMargin, qCeil(inside.bottom()) + kMargin);
        shape = QPixmap(size * ratio);
        shape.setDevicePixelRatio(ratio);
        shape.fill(Qt::transparent);
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(pen);
        painter.setBrush(fill);
        if (disc)
            painter.drawEllipse(inside);
        else
            painter.drawRoundedRect(inside, radius, radius);
        painter.end();
        QPixmapCache::insert(key, shape);
    }
    p->drawPixmap(origin - QPoint(kMargin, kMargin), shape);
}

QWidget* innerTabRow(QTabBar* tabs, QWidget* parent) {
    tabs->setExpanding(false);
    tabs->setDrawBase(false);
    Look::setKind(tabs, QStringLiteral("inner-tabs"));
    auto* row = new QWidget(parent);
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    tabs->setParent(row);
    column->addWidget(tabs, 0, Qt::AlignLeft);
    column->addWidget(divider(row));
    return row;
}

namespace {

// The day a cell of a calendar's grid shows: the grid starts on a day of the month before
// (the number in its top left cell) and runs on day by day. The calendar tells only the number.
QDate dayOfCell(const QCalendarWidget* c, const QModelIndex& index) {
    const int firstRow = c->horizontalHeaderFormat() == QCalendarWidget::NoHorizontalHeader ? 0 : 1;
    const int firstColumn = c->verticalHeaderFormat() == QCalendarWidget::NoVerticalHeader ? 0 : 1;
    if (index.row() < firstRow || index.column() < firstColumn) return {};
    const int topLeft = index.model()->index(firstRow, firstColumn).data().toInt();
    const QDate shown(c->yearShown(), c->monthShown(), 1);
    const QDate before = topLeft == 1 ? shown : shown.addMonths(-1);
    const QDate start(before.year(), before.month(), topLeft);
    return start.addDays(qint64(index.row() - firstRow) * 7 + (index.column() - firstColumn));
}

// Qt draws the days shown from the months before and after in the disabled ink whatever format
// they were given: a range running into the next month kept its fill there but lost its ink (grey
// on the theme colour). Such a day takes the ink of its format; without one it stays faint.
class CalendarDays : public QStyledItemDelegate {
public:
    explicit CalendarDays(QCalendarWidget* calendar) : QStyledItemDelegate(calendar), calendar_(calendar) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QDate day = dayOfCell(calendar_, index);
        if (!day.isValid() || day.month() == calendar_->monthShown()) return;
        const QTextCharFormat format = calendar_->dateTextFormat(day);
        if (format.hasProperty(QTextFormat::ForegroundBrush)) option->palette.setBrush(QPalette::Text, format.foreground());
    }

private:
    QCalendarWidget* calendar_;
};

}  // namespace

void dressCalendar(QCalendarWidget* c) {
    if (auto* days = c->findChild<QAbstractItemView*>(QStringLiteral("qt_calendar_calendarview")))
        days->setItemDelegate(new CalendarDays(c));
    c->setGridVisible(false);
    c->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // The month bar a finger high, the day names and six weeks at rows a finger can hit.
    c->setMinimumHeight(7 * 36 + Look::kFingerHeight);
    for (auto* button : c->findChildren<QToolButton*>()) button->setMinimumHeight(Look::kFingerHeight);
    auto* barLook = new MonthBarButtonLook(c);
    for (const char* name : {"qt_calendar_monthbutton", "qt_calendar_yearbutton"})
        if (auto* button = c->findChild<QToolButton*>(QLatin1String(name))) button->installEventFilter(barLook);
    // The month bar's arrows in its ink: the platform's are green balls on the theme's bar.
    for (const auto& [name, forward] : {std::pair{"qt_calendar_prevmonth", false}, std::pair{"qt_calendar_nextmonth", true}}) {
        auto* arrow = c->findChild<QToolButton*>(QLatin1String(name));
        if (!arrow) continue;
        arrow->setIconSize(QSize(22, 22));
        setIcon(arrow, [forward](const ColourRoles& r) {
            const QPixmap back = ShellIcons::pixmap(ShellIcon::arrowBack, r.onPrimary, 22);
            return QIcon(forward ? back.transformed(QTransform().scale(-1, 1)) : back);
        });
    }
}

QCalendarWidget* calendar(QWidget* parent, QDate first, QDate last) {
    auto* c = new QCalendarWidget(parent);
    dressCalendar(c);
    if (first.isValid()) c->setMinimumDate(first);
    if (last.isValid()) c->setMaximumDate(last);
    // The chosen day filled in the theme colour: the calendar's own mark shows only once it was clicked.
    const auto mark = [c] {
        clearCalendarMarks(c);
        QTextCharFormat chosen;
        chosen.setBackground(Look::roles().primary);
        chosen.setForeground(Look::roles().onPrimary);
        c->setDateTextFormat(c->selectedDate(), chosen);
    };
    QObject::connect(c, &QCalendarWidget::selectionChanged, c, mark);
    QObject::connect(c, &QCalendarWidget::currentPageChanged, c, mark);
    onThemeChange(c, mark);
    return c;
}

void clearCalendarMarks(QCalendarWidget* c) {
    c->setDateTextFormat(QDate(), QTextCharFormat());
    const QDate shown(c->yearShown(), c->monthShown(), 1);
    QTextCharFormat unavailable;
    unavailable.setForeground(Look::roles().onDisabled);
    for (QDate d = shown.addDays(-7); d <= shown.addMonths(1).addDays(14); d = d.addDays(1))
        if (d < c->minimumDate() || d > c->maximumDate()) c->setDateTextFormat(d, unavailable);
}

void setIcon(QAbstractButton* button, IconPainter paint) {
    onThemeChange(button, [button, paint = std::move(paint)] { button->setIcon(paint(Look::roles())); });
}

void onThemeChange(QObject* owner, std::function<void()> redraw) {
    redraw();
    QObject::connect(&Look::instance(), &Look::changed, owner, std::move(redraw));
}

}  // namespace UiKit

Spinner::Spinner(int size, QWidget* parent) : QWidget(parent) {
    setFixedSize(size, size);
    timer_.setInterval(80);
    connect(&timer_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + 30) % 360;
        update();
    });
    connect(&Look::instance(), &Look::changed, this, qOverload<>(&QWidget::update));
}

void Spinner::setColour(const QColor& colour) {
    colour_ = colour;
    update();
}

QColor Spinner::colour() const { return colour_.isValid() ? colour_ : Look::roles().primaryText; }

QPixmap Spinner::frame(int angle, const QColor& colour, int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = std::max(2.0, size / 8.0);
    p.setPen(QPen(colour, w, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(w, w, size - 2 * w, size - 2 * w), -angle * 16, 270 * 16);
    return pm;
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, frame(angle_, colour(), std::min(width(), height())));
}
void Spinner::showEvent(QShowEvent*) { timer_.start(); }
void Spinner::hideEvent(QHideEvent*) { timer_.stop(); }
