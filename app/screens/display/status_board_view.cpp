/*
 * Builds the order status board: a header strip with logo, shop name and clock above four equal
 * slots. The menu column takes the first slot, and the order columns follow, or the advert spans
 * the order slots while there are no orders. BoardText computes the fitted and placed texts for
 * column heads, menu rows and tickets. The cached delegates draw each row once into a pixmap and
 * copy it, while one AutoScroller per list animates its scroll bar. StatusBoardView::refresh
 * pushes the state's catalogue and orders into the models, sets counts, empty texts and
 * visibility, reapplies the scale and relayouts; relayout ends by making all column titles share
 * one size.
 */
#include "screens/display/status_board_view.h"

#include <QFileInfo>
#include <QHash>
#include <QLinearGradient>
#include <QImageReader>
#include <QPainter>
#include <QPixmapCache>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>

#include "platform/assets.h"
#include "providers/display/advert_area.h"
#include "providers/display/customer_display_state.h"
#include "providers/display/display_colours.h"
#include "screens/display/display_painting.h"
#include "support/clock.h"

using namespace DisplayPainting;
using DisplayColours::withAlpha;

namespace BoardText {

namespace {
constexpr int kSmallestPixels = 9;  // still read from a step away

// The text on two lines, broken at the space that leaves the longer line shortest.
QString onTwoLines(const QString& text, const QFont& font) {
    // Tries a break at each space after the first character and keeps the break whose longer line
    // is narrowest. With no such space the text comes back on one line. The first candidate is
    // always taken, so any break replaces the unbroken text.
    QString best = text;
    for (qsizetype at = text.indexOf(QLatin1Char(' ')); at > 0; at = text.indexOf(QLatin1Char(' '), at + 1)) {
        const QString two = text.left(at) + QLatin1Char('\n') + text.mid(at + 1);
        if (best == text || widest(font, two) < widest(font, best)) best = two;
    }
    return best;
}
}  // namespace

Placed fit(const QString& text, const QFont& font, const QRectF& room, int smallest) {
    // A floor of zero or less means the board's 9 px minimum. The room is kept as the draw rect.
    auto f = fitted(text, font, room.width(), smallest > 0 ? smallest : kSmallestPixels);
    return {std::move(f.text), std::move(f.font), room};
}

ColumnHead columnHead(const QRectF& head, double s, const QString& title, std::optional<int> count, int largest) {
    ColumnHead out;
    // The head is padded 18·s at each side.
    const QRectF inner = head.adjusted(18 * s, 0, -18 * s, 0);
    double titleRight = inner.right();
    if (count) {
        const QFont badgeFont = boardFont(15 * s, QFont::ExtraBold);
        const QString n = QString::number(*count);
        // The badge is at least 32·s wide, otherwise the number's width plus 10·s of padding each
        // side. It is 28·s tall and centred on the head.
        const double w = qMax(32 * s, QFontMetricsF(badgeFont).horizontalAdvance(n) + 20 * s);
        out.badge = QRectF(inner.right() - w, head.center().y() - 14 * s, w, 28 * s);
        out.count = {n, badgeFont, out.badge};
        // The title stops 10·s before the badge.
        titleRight = out.badge.left() - 10 * s;
    }
    QFont titleFont = boardFont(19 * s, QFont::Bold, 0.5 * s);
    // A shared limit below the title's own 19·s size caps it; a limit of zero leaves it alone.
    if (largest > 0 && largest < titleFont.pixelSize()) titleFont.setPixelSize(largest);
    const QRectF room(inner.left(), head.top(), titleRight - inner.left(), head.height());
    out.title = fit(title, titleFont, room);
    // A title that would lose more than a quarter of its size reads better on two lines, where
    // the head is tall enough for them.
    if (out.title.font.pixelSize() < titleFont.pixelSize() * 3 / 4) {
        // With a 19 px title, two lines are tried once the fit has gone below 14 px. The two-line
        // version is kept only if it ends up larger and both lines fit within the head's height.
        const Placed two = fit(onTwoLines(title, titleFont), titleFont, room);
        if (two.font.pixelSize() > out.title.font.pixelSize() &&
            2 * QFontMetricsF(two.font).lineSpacing() <= room.height())
            out.title = two;
    }
    return out;
}

MenuRow menuRow(const QRectF& rect, double s, const QString& name, const QString& category, const QString& price) {
    MenuRow m;
    // Row insets are 14·s at the sides, 12·s at the top, and 26·s at the bottom, where the seam is
    // drawn.
    const QRectF row = rect.adjusted(14 * s, 12 * s, -14 * s, -26 * s);
    m.thumb = QRectF(row.left(), row.top(), 46 * s, 46 * s);
    // The text column starts 14·s right of the 46·s thumbnail and has the same height.
    const QRectF text(m.thumb.right() + 14 * s, row.top(), row.right() - m.thumb.right() - 14 * s, 46 * s);
    const QFont priceFont = boardFont(16 * s, QFont::Bold);
    const double priceW = QFontMetricsF(priceFont).horizontalAdvance(price);
    // Beside the name while the name keeps half the room.
    m.priceBesideName = text.width() - 14 * s - priceW >= text.width() / 2;
    if (m.priceBesideName) {
        const QRectF upper(text.left(), text.top(), text.width() - 14 * s - priceW, text.height() * 0.55);
        // The name may shrink only to 14·s, and the category to the 9 px floor. The price is
        // placed unfitted, because the room test has already left it space.
        m.name = fit(name.toUpper(), sizedFont(16 * s, QFont::Bold), upper, qRound(14 * s));
        m.category = fit(category.toUpper(), sizedFont(12 * s, QFont::DemiBold),
                         QRectF(upper.left(), upper.bottom(), upper.width(), text.height() * 0.45));
        m.price = Placed{price, priceFont, QRectF(row.left(), row.top(), row.width(), 46 * s)};
        return m;
    }
    // A narrow column: name, category and price each on a line of its own, a little smaller,
    // beside the thumbnail.
    const QRectF lines = text.adjusted(0, -1 * s, 0, 1 * s);
    // A narrow row splits the text height 37.5%, 25% and 37.5% between name, category and price.
    const double nameH = lines.height() * 0.375, categoryH = lines.height() * 0.25;
    m.name = fit(name.toUpper(), sizedFont(15 * s, QFont::Bold),
                 QRectF(lines.left(), lines.top(), lines.width(), nameH), qRound(14 * s));
    m.category = fit(category.toUpper(), sizedFont(11 * s, QFont::DemiBold),
                     QRectF(lines.left(), lines.top() + nameH, lines.width(), categoryH));
    QFont narrowPrice = priceFont;
    narrowPrice.setPixelSize(qRound(15 * s));
    const double priceTop = lines.top() + nameH + categoryH;
    // The price takes whatever height remains and may shrink to the 9 px floor.
    m.price = fit(price, narrowPrice, QRectF(lines.left(), priceTop, lines.width(), lines.bottom() - priceTop));
    return m;
}

QFont ticketItemsFont(double s) { return sizedFont(16 * s, QFont::DemiBold); }

Ticket ticket(const QRectF& row, double s, const QString& pickup, const QString& time, const QString& status) {
    Ticket t;
    // The card leaves 18·s below it as the gap to the next ticket, the same 18·s that sizeHint
    // adds.
    t.card = row.adjusted(0, 0, 0, -18 * s);
    // The head is 64·s tall: the 40·s number plus 24·s.
    t.head = QRectF(t.card.left(), t.card.top(), t.card.width(), (40 + 24) * s);
    const QRectF inner = t.head.adjusted(16 * s, 0, -16 * s, 0);
    const QString number = QLatin1Char('#') + pickup;
    const QFont numberFont = boardFont(40 * s, QFont::ExtraBold);
    QFont timeFont = boardFont(13 * s, QFont::DemiBold);
    // Where both do not fit, both shrink alike, so that the number stays the larger.
    const double needed = widest(numberFont, number) + 10 * s + widest(timeFont, time);
    // Example: needed 300 and inner 200 give int(13·200/300) = 8, which is raised to the 9 px
    // floor. The number font is left alone here and is then fitted into whatever the time leaves.
    if (needed > inner.width())
        timeFont.setPixelSize(qMax(qMin(timeFont.pixelSize(), kSmallestPixels),
                                   int(timeFont.pixelSize() * inner.width() / needed)));
    t.time = fit(time, timeFont, inner);
    const double timeW = QFontMetricsF(t.time.font).horizontalAdvance(t.time.text);
    // The time is pinned to the head's right edge at its drawn width. The number takes the rest,
    // less 10·s.
    t.time.rect = QRectF(inner.right() - timeW, inner.top(), timeW, inner.height());
    t.pickup = fit(number, numberFont,
                   QRectF(inner.left(), inner.top(), t.time.rect.left() - 10 * s - inner.left(), inner.height()));
    // The body starts below the 26·s seam and keeps 12·s free at the bottom.
    t.body = QRectF(t.card.left() + 16 * s, t.head.bottom() + 26 * s, t.card.width() - 32 * s,
                    t.card.bottom() - t.head.bottom() - 26 * s - 12 * s);
    // The items box holds three lines at the items font's line spacing.
    t.items = QRectF(t.body.left(), t.body.top(), t.body.width(), QFontMetricsF(ticketItemsFont(s)).lineSpacing() * 3);
    const double top = t.items.bottom() + 6 * s;
    // Only these two status strings get a status line; any other status leaves t.status empty, and
    // nothing is drawn for it.
    if (status == QLatin1String("Processing")) {
        t.status = fit(QStringLiteral("PREPARING"), sizedFont(12.5 * s, QFont::ExtraBold, 0.5 * s),
                       QRectF(t.body.left() + 14 * s, top, t.body.width() - 14 * s, 18 * s));
    } else if (status == QLatin1String("Ready for Collection")) {
        const QString call = QStringLiteral("PLEASE COLLECT AT COUNTER");
        const QFont font = sizedFont(13 * s, QFont::ExtraBold);
        const QRectF line(t.body.left(), top, t.body.width(), 18 * s);
        // Too narrow for one line: two at the full size read better than one small one.
        t.status = widest(font, call) <= line.width()
                       ? Placed{call, font, line}
                       : fit(onTwoLines(call, font), font, line.adjusted(0, 0, 0, line.height()));
    }
    return t;
}

// Empty-column text sits 16 px below the head, inset 8 px at each side, and is fitted to that
// width.
Placed emptyColumn(const QRectF& column, double headBottom, const QString& text) {
    return fit(text, sizedFont(14, QFont::Normal),  // not scaled
               QRectF(column.left() + 8, headBottom + 16, column.width() - 16, 30));
}

}  // namespace BoardText

namespace {

// A fitted text, never clipped: fitting has made its room wide enough.
void drawPlaced(QPainter& p, const BoardText::Placed& t, Qt::Alignment align) {
    p.setFont(t.font);
    // Lines beyond the rect's height still show, since nothing clips them.
    p.drawText(t.rect, int(align) | Qt::TextDontClip, t.text);
}

QLinearGradient headGradient(const QRectF& r, const QColor& colour) {
    // A diagonal gradient from the full colour to 80% alpha.
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, colour);
    g.setColorAt(1, withAlpha(colour, 0.8));
    return g;
}

// A strip across a ticket: a dashed line with a round notch on each edge.
void drawSeam(QPainter& p, const QRectF& strip, double s, const QColor& notch) {
    const double d = 26 * s;
    const double y = strip.center().y();
    const double left = strip.left() + d, right = strip.right() - d;
    // The seam is split into 100 equal segments and every other one is filled, giving 50 dashes
    // between the notches.
    const double segment = (right - left) / 100;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 100; i += 2)
        p.fillRect(QRectF(left + i * segment, y - s, segment, 2 * s), withAlpha(DisplayColours::black(), 0.15));
    p.setPen(Qt::NoPen);
    p.setBrush(notch);
    // The notches are discs of the background colour, radius 13·s, centred on the card's edges, so
    // the ticket looks punched.
    p.drawEllipse(QPointF(strip.left(), y), d / 2, d / 2);
    p.drawEllipse(QPointF(strip.right(), y), d / 2, d / 2);
    p.restore();
}

// Rows and tickets are drawn once into a picture and then copied: the board repaints on every
// scroll step, and a ticket (antialiased dashes, gradients, wrapped text) costs far more to draw
// than to copy. The key holds everything a row shows, so a changed row is drawn again.
class CachedRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The pixel ratio comes from the painted device, or 1 when there is none. It is part of
        // the key, so painting at another ratio draws the row again.
        const double dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
        // The key adds the row's size and ratio to the subclass key, so a resized row is drawn
        // afresh.
        const QString key = rowKey(index) + QStringLiteral("|%1x%2@%3")
                                                .arg(option.rect.width())
                                                .arg(option.rect.height())
                                                .arg(dpr);
        auto found = cache_.constFind(key);
        if (found == cache_.constEnd()) {
            // A few screens of rows; past that the oldest rows are drawn again when they return.
            if (cache_.size() >= kCachedRows) cache_.clear();
            // The pixmap is allocated in device pixels and painted in logical coordinates through
            // its ratio, starting at the origin.
            QPixmap row((QSizeF(option.rect.size()) * dpr).toSize());
            row.setDevicePixelRatio(dpr);
            row.fill(Qt::transparent);
            QPainter rp(&row);
            paintRow(&rp, QRect(QPoint(0, 0), option.rect.size()), index);
            rp.end();
            // The row painter must end before the pixmap is stored.
            found = cache_.insert(key, row);
        }
        p->drawPixmap(option.rect.topLeft(), *found);
    }

protected:
    static constexpr int kCachedRows = 96;
    virtual QString rowKey(const QModelIndex& index) const = 0;
    virtual void paintRow(QPainter* p, const QRect& rect, const QModelIndex& index) const = 0;

private:
    mutable QHash<QString, QPixmap> cache_;
};

class TicketDelegate : public CachedRowDelegate {
public:
    // Scale is held by reference, so the delegate depends on the object it refers to staying
    // alive. A changed scale takes effect at the next paint and in the key.
    TicketDelegate(QString status, QColor colour, const double& scale, QObject* parent)
        : CachedRowDelegate(parent), status_(std::move(status)), colour_(colour), scale_(scale) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        const double s = scale_;
        // Height is the 208.4·s ticket plus the 18·s gap, about 226 px at s = 1.
        return QSize(option.rect.width(), qRound(ticketHeight(s) + 18 * s));
    }
    // 64·s of head, 26·s of seam, three 16·s lines at 1.3 spacing, then 24·s and 32·s for the
    // status and the bottom.
    static double ticketHeight(double s) { return (40 + 24) * s + 26 * s + (16 * 3 * 1.3 + 24 + 32) * s; }

protected:
    QString rowKey(const QModelIndex& index) const override {
        // Status and colour are fixed for each delegate, so only pickup, time, items and scale
        // vary. The 0x1F separator keeps field boundaries apart, so "ab" + "c" and "a" + "bc" give
        // different keys.
        return QStringList{index.data(OrderTicketModel::pickupRole).toString(),
                           index.data(OrderTicketModel::timeRole).toString(),
                           index.data(OrderTicketModel::itemsRole).toString(), QString::number(scale_)}
            .join(QChar(0x1F));
    }

    void paintRow(QPainter* p, const QRect& rect, const QModelIndex& index) const override {
        const double s = scale_;
        const auto t = BoardText::ticket(rect, s, index.data(OrderTicketModel::pickupRole).toString(),
                                         index.data(OrderTicketModel::timeRole).toString(), status_);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::NoPen);
        p->setBrush(DisplayColours::ticketPaper());
        p->drawRoundedRect(t.card, 14 * s, 14 * s);
        QPainterPath headPath;
        headPath.addRoundedRect(t.head, 14 * s, 14 * s);
        // The head is filled as a rounded path over the card, so its corners match the card's.
        p->fillPath(headPath, headGradient(t.head, colour_));
        p->setPen(DisplayColours::white());
        drawPlaced(*p, t.pickup, Qt::AlignLeft | Qt::AlignVCenter);
        drawPlaced(*p, t.time, Qt::AlignRight | Qt::AlignVCenter);
        drawSeam(*p, QRectF(t.card.left(), t.head.bottom(), t.card.width(), 26 * s), s, DisplayColours::panelDark());
        const QFont itemsFont = BoardText::ticketItemsFont(s);
        p->setFont(itemsFont);
        p->setPen(DisplayColours::ticketInk());
        const QFontMetricsF fm(itemsFont);
        const QString items = index.data(OrderTicketModel::itemsRole).toString();
        // At most three lines, the rest cut with an ellipsis.
        QString shown;
        QStringList words = items.split(QLatin1Char(' '));
        int lines = 0;
        QString current;
        // Greedy word wrap at the body width, where a word wider than a line still gets a line of
        // its own. When a third line would overflow, the remaining words are dropped and the third
        // line is elided with trailing dots appended, so the cut shows.
        for (int i = 0; i < words.size(); ++i) {
            const QString next = current.isEmpty() ? words[i] : current + QLatin1Char(' ') + words[i];
            if (fm.horizontalAdvance(next) <= t.body.width() || current.isEmpty()) {
                current = next;
                continue;
            }
            if (++lines == 3) break;
            shown += current + QLatin1Char('\n');
            current = words[i];
        }
        if (lines == 3)
            current = fm.elidedText(current + QStringLiteral(" …………"), Qt::ElideRight, t.body.width());
        shown += current;
        p->drawText(t.items, Qt::AlignLeft | Qt::AlignTop, shown);
        if (t.status) {
            const bool preparing = status_ == QLatin1String("Processing");
            if (preparing) {
                p->setPen(Qt::NoPen);
                p->setBrush(colour_);
                // Processing gets a coloured dot at the status line's left, 9·s below its top.
                p->drawEllipse(QPointF(t.body.left() + 3.5 * s, t.status->rect.top() + 9 * s), 3.5 * s, 3.5 * s);
            }
            // Ready is drawn in green; processing uses the column's colour.
            p->setPen(preparing ? colour_ : StatusBoard::readyGreen());
            // One line is centred on the dot's height; two start there.
            const bool twoLines = t.status->text.contains(QLatin1Char('\n'));
            drawPlaced(*p, *t.status, Qt::AlignLeft | (twoLines ? Qt::AlignTop : Qt::AlignVCenter));
        }
        p->restore();
    }

private:
    QString status_;
    QColor colour_;
    const double& scale_;
};

class MenuDelegate : public CachedRowDelegate {
public:
    MenuDelegate(const double& scale, QObject* parent) : CachedRowDelegate(parent), scale_(scale) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        // Row height is (46 + 24 + 26)·s for the thumbnail, the insets and the seam, so 96 px at s
        // = 1.
        return QSize(option.rect.width(), qRound((46 + 24 + 26) * scale_));
    }
protected:
    // The image path is part of the key, so a changed picture draws the row again.
    QString rowKey(const QModelIndex& index) const override {
        return QStringList{index.data(MenuModel::nameRole).toString(), index.data(MenuModel::categoryRole).toString(),
                           index.data(MenuModel::priceRole).toString(), index.data(MenuModel::imageRole).toString(),
                           QString::number(scale_)}
            .join(QChar(0x1F));
    }

    void paintRow(QPainter* p, const QRect& rect, const QModelIndex& index) const override {
        const double s = scale_;
        const auto texts = BoardText::menuRow(rect, s, index.data(MenuModel::nameRole).toString(),
                                              index.data(MenuModel::categoryRole).toString(),
                                              index.data(MenuModel::priceRole).toString());
        const QColor menu = StatusBoard::menuColour();
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRectF& thumb = texts.thumb;
        p->setPen(Qt::NoPen);
        p->setBrush(withAlpha(menu, 0.15));
        p->drawRoundedRect(thumb, 10 * s, 10 * s);
        const QString image = index.data(MenuModel::imageRole).toString();
        // Only an existing file is tried; otherwise the basket outline is drawn on the tinted
        // square.
        if (!image.isEmpty() && QFileInfo(image).isFile()) {
            // Menu pictures are small and few; the row keeps the decoded copy in the pixmap cache.
            QPixmap pic;
            const QString key = QStringLiteral("board:") + image;
            // The picture is decoded at twice the thumbnail's size, expanding to cover it, and
            // cached in QPixmapCache under its path. A failed read stores a null pixmap, and
            // drawPicture then draws nothing over the tint.
            if (!QPixmapCache::find(key, &pic)) {
                QImageReader reader(image);  // read at the thumbnail's size, not the photo's
                const QSize full = reader.size();
                if (full.isValid())
                    reader.setScaledSize(full.scaled(thumb.size().toSize() * 2, Qt::KeepAspectRatioByExpanding));
                pic = QPixmap::fromImage(reader.read());
                QPixmapCache::insert(key, pic);
            }
            QPainterPath clip;
            clip.addRoundedRect(thumb, 10 * s, 10 * s);
            // Clipped to the rounded square so the cover crop keeps its corners; clipping is
            // switched off again before the texts.
            p->setClipPath(clip);
            drawPicture(*p, pic.toImage(), thumb, true);
            p->setClipping(false);
        } else {
            drawBasket(*p, thumb, 23 * s, menu);
        }
        p->setPen(DisplayColours::ticketInk());
        const bool wide = texts.priceBesideName;
        // In a wide row the name sits at the bottom of its rect and the category at the top of its
        // own, so the two meet in the middle.
        drawPlaced(*p, texts.name, Qt::AlignLeft | (wide ? Qt::AlignBottom : Qt::AlignVCenter));
        p->setPen(DisplayColours::grey());
        drawPlaced(*p, texts.category, Qt::AlignLeft | (wide ? Qt::AlignTop : Qt::AlignVCenter));
        p->setPen(menu);
        drawPlaced(*p, texts.price, Qt::AlignRight | Qt::AlignVCenter);
        // The seam runs along the row's bottom 26·s.
        drawSeam(*p, QRectF(rect.left(), rect.bottom() - 26 * s, rect.width(), 26 * s), s,
                 DisplayColours::panelDark());
        p->restore();
    }

private:
    const double& scale_;
};

// The menu's top and bottom twentieth fade into the paper, so rows slide in and out softly
// instead of being cut under the column's head.
class FadingList : public QListView {
public:
    using QListView::QListView;

protected:
    void paintEvent(QPaintEvent* event) override {
        QListView::paintEvent(event);
        QPainter p(viewport());
        const QColor paper = DisplayColours::ticketPaper();
        // The fade bands are 5% of the viewport's height; a band under one pixel is skipped.
        const double band = viewport()->height() * 0.05;
        if (band < 1) return;
        QLinearGradient top(0, 0, 0, band);
        top.setColorAt(0, paper);
        top.setColorAt(1, withAlpha(paper, 0));
        p.fillRect(QRectF(0, 0, viewport()->width(), band), top);
        const double bottomEdge = viewport()->height();
        QLinearGradient bottom(0, bottomEdge - band, 0, bottomEdge);
        bottom.setColorAt(0, withAlpha(paper, 0));
        bottom.setColorAt(1, paper);
        p.fillRect(QRectF(0, bottomEdge - band, viewport()->width(), band), bottom);
    }
};

// Sets a list up for the board, creating a plain QListView when none is given. It drops the frame
// and scroll bars, scrolls per pixel so the animation moves smoothly, uses uniform rows, and takes
// no selection or focus. Its viewport is see-through, so the column's painted background shows
// behind the rows.
QListView* boardList(QWidget* parent, QListView* list = nullptr) {
    if (!list) list = new QListView(parent);
    list->setFrameShape(QFrame::NoFrame);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setUniformItemSizes(true);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFocusPolicy(Qt::NoFocus);
    list->viewport()->setAutoFillBackground(false);
    list->setAttribute(Qt::WA_TranslucentBackground);
    list->viewport()->setAttribute(Qt::WA_TranslucentBackground);
    return list;
}

// The advert framed as a column, filling its panel.
class AdvertPanel : public QWidget {
public:
    AdvertPanel(AdvertArea& advert, const CustomerDisplayState& state, QWidget* parent)
        : QWidget(parent), advert_(advert), state_(state) {
        // Repaints on every advert change, apart from the screen's own advert repaint.
        connect(&advert_, &AdvertArea::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double s = state_.scale;
        QPainterPath frame;
        frame.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 18 * s, 18 * s);
        p.fillPath(frame, DisplayColours::panelDark());
        p.setClipPath(frame);
        // Drawn in cover mode inside the rounded frame. The spinner phase is fixed at 0, so
        // loading shows a still arc here.
        drawAdvert(p, advert_, rect(), true, s, state_.palette().accent, 0);
    }

private:
    AdvertArea& advert_;
    const CustomerDisplayState& state_;
};

}  // namespace

// ---- AutoScroller ----

AutoScroller::AutoScroller(QListView* list, Pace pace) : QObject(list), list_(list), pace_(pace) {
    // Linear easing keeps the speed at a constant number of ms per pixel.
    move_.setEasingCurve(QEasingCurve::Linear);
    connect(&move_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        if (list_) list_->verticalScrollBar()->setValue(v.toInt());
    });
    connect(&move_, &QVariantAnimation::finished, this, [this] {
        const bool wasDown = down_;
        // For a pace with no upward speed, the list rests at the end, jumps to the top and steps
        // down again, and down_ is left as it was.
        if (pace_.upMsPerPixel == 0) {  // the menu: rest at the end, then back to the top at once
            QTimer::singleShot(pace_.restAtEndMs, this, [this] {
                if (list_ && list_->isVisible()) list_->verticalScrollBar()->setValue(0);
                step();
            });
            return;
        }
        // Every other pace reverses direction, rests for the end it has just reached, then scrolls
        // back.
        down_ = !down_;
        QTimer::singleShot(wasDown ? pace_.restAtEndMs : pace_.restAtTopMs, this, &AutoScroller::step);
    });
}

void AutoScroller::start() {
    if (started_) return;
    started_ = true;
    // Later calls do nothing. The first step waits for the event loop, so the list has been laid
    // out by then.
    QTimer::singleShot(0, this, &AutoScroller::step);  // after the first frame
}

void AutoScroller::step() {
    if (!list_) return;
    // A hidden list is polled every 500 ms instead of animated.
    if (!list_->isVisible()) {
        QTimer::singleShot(500, this, &AutoScroller::step);
        return;
    }
    QScrollBar* bar = list_->verticalScrollBar();
    // A list that fits its viewport is checked again every second, so a list that grows starts
    // scrolling.
    if (bar->maximum() <= 0) {  // nothing to scroll
        QTimer::singleShot(1000, this, &AutoScroller::step);
        return;
    }
    const int target = down_ ? bar->maximum() : 0;
    const int distance = std::abs(target - bar->value());
    // Already at the target: the same turn-around as when an animation ends, except that the
    // zero-up pace retries after a second.
    if (distance <= 0) {
        if (pace_.upMsPerPixel == 0) {
            bar->setValue(0);
            QTimer::singleShot(1000, this, &AutoScroller::step);
            return;
        }
        down_ = !down_;
        QTimer::singleShot(down_ ? pace_.restAtEndMs : pace_.restAtTopMs, this, &AutoScroller::step);
        return;
    }
    move_.setStartValue(bar->value());
    move_.setEndValue(target);
    // Duration is the distance times the ms per pixel for the direction, e.g. 400 px at 25 ms a
    // pixel takes 10 s.
    move_.setDuration(distance * (down_ ? pace_.downMsPerPixel : pace_.upMsPerPixel));
    move_.start();
}

// ---- BoardColumn ----

BoardColumn::BoardColumn(QString title, QColor colour, bool counted, QWidget* content, QWidget* parent)
    : QWidget(parent), title_(std::move(title)), colour_(colour), counted_(counted), content_(content) {
    // The column becomes the content's parent.
    content_->setParent(this);
}

double BoardColumn::headHeight() const { return 56 * scale; }

void BoardColumn::setCount(int count) {
    if (count == count_) return;
    count_ = count;
    update();
}

void BoardColumn::setTitleLimit(int pixels) {
    if (pixels == titleLimit_) return;
    titleLimit_ = pixels;
    update();
}

// The title size this column would need without the shared limit; matchTitles takes the smallest
// of these.
int BoardColumn::titlePixels() const {
    return BoardText::columnHead(QRectF(0, 0, width(), headHeight()), scale, title_,
                                 counted_ ? std::optional<int>(count_) : std::nullopt)
        .title.font.pixelSize();
}

const BoardText::ColumnHead& BoardColumn::headTexts() const {
    // Head texts are computed again only when size, scale, count or limit change.
    const auto key = std::make_tuple(size(), scale, count_, titleLimit_);
    if (headKey_ != key) {
        headKey_ = key;
        head_ = BoardText::columnHead(QRectF(0, 0, width(), headHeight()), scale, title_,
                                     counted_ ? std::optional<int>(count_) : std::nullopt, titleLimit_);
    }
    return head_;
}

void BoardColumn::setEmptyText(const QString& text) {
    empty_ = text;
    // A non-empty text hides the list, and the text is painted in its place.
    content_->setVisible(text.isEmpty());
    update();
}

void BoardColumn::resizeEvent(QResizeEvent*) {
    // Order columns inset their list 16·s on all sides; the menu's list runs edge to edge across
    // the width.
    const double inset = (counted_ ? 16 : 0) * scale;
    // The menu ends above the rounded corners, which its paper-coloured fade would square off.
    const double bottom = counted_ ? inset : 18 * scale;
    content_->setGeometry(
        QRectF(inset, headHeight() + inset, width() - 2 * inset, height() - headHeight() - inset - bottom).toRect());
}

void BoardColumn::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = scale;
    QPainterPath frame;
    frame.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 18 * s, 18 * s);
    // The menu lies on light paper, the orders on the dark panel.
    p.fillPath(frame, counted_ ? DisplayColours::panelDark() : DisplayColours::ticketPaper());
    // Everything after this is clipped to the rounded frame, so the square head gradient gets
    // rounded top corners.
    p.setClipPath(frame);
    const QRectF head(0, 0, width(), headHeight());
    p.fillRect(head, headGradient(head, colour_));
    const auto& texts = headTexts();
    p.setPen(DisplayColours::white());
    drawPlaced(p, texts.title, Qt::AlignLeft | Qt::AlignVCenter);
    if (counted_) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(DisplayColours::white(), 0.22));
        p.drawRoundedRect(texts.badge, 14 * s, 14 * s);
        p.setPen(DisplayColours::white());
        drawPlaced(p, texts.count, Qt::AlignCenter);
    }
    if (!empty_.isEmpty()) {
        p.setPen(DisplayColours::grey());
        // The empty text is drawn in grey just below the head, centred across the column.
        drawPlaced(p, BoardText::emptyColumn(rect(), head.bottom(), empty_), Qt::AlignHCenter | Qt::AlignTop);
    }
}

// ---- StatusBoardView ----

StatusBoardView::StatusBoardView(const CustomerDisplayState& state, AdvertArea& advert, QWidget* parent)
    : QWidget(parent), state_(state), advert_(advert) {
    setObjectName(QStringLiteral("statusBoard"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    const QString logo = Assets::path(QStringLiteral("assets/app_logo.png"));
    // A missing logo leaves the pixmap null, and the header then starts the shop name at the left
    // margin.
    if (QFileInfo(logo).isFile()) logo_.load(logo);

    menuModel_ = new MenuModel(this);
    menuList_ = boardList(this, new FadingList(this));
    menuList_->setModel(menuModel_);
    // The delegates read state_.scale through a reference, so they always see the current value.
    menuList_->setItemDelegate(new MenuDelegate(state_.scale, menuList_));
    menuColumn_ = new BoardColumn(QStringLiteral("MENU"), StatusBoard::menuColour(), false, menuList_, this);
    // Each list gets its own AutoScroller, parented to that list; the menu and the order lists use
    // different paces.
    scrollers_ << new AutoScroller(menuList_, {35, 0, 3000, 1000});
    for (const auto& c : StatusBoard::orderColumns()) {
        // One model, list and column per order status, kept at the same index in the three
        // vectors; refresh and relayout rely on that.
        auto* model = new OrderTicketModel(c.status, this);
        auto* list = boardList(this);
        list->setModel(model);
        list->setSpacing(0);
        list->setItemDelegate(new TicketDelegate(c.status, c.colour, state_.scale, list));
        auto* column = new BoardColumn(c.title, c.colour, true, list, this);
        orderModels_ << model;
        orderLists_ << list;
        orderColumns_ << column;
        scrollers_ << new AutoScroller(list, {30, 8, 4000, 2000});
    }
    advertPanel_ = new AdvertPanel(advert_, state_, this);
}

void StatusBoardView::installDoubleTapFilter(QObject* filter) {
    installEventFilter(filter);
    // Mouse events go to the viewports rather than to the lists, so the filter is installed on
    // each viewport.
    menuList_->viewport()->installEventFilter(filter);
    for (auto* l : orderLists_) l->viewport()->installEventFilter(filter);
    advertPanel_->installEventFilter(filter);
    for (auto* c : orderColumns_) c->installEventFilter(filter);
    menuColumn_->installEventFilter(filter);
}

double StatusBoardView::headerHeight() const { return 70 * state_.scale; }

void StatusBoardView::refresh() {
    // Every model gets the same moment as now.
    const DateTime now = Clock::instance().now();
    menuModel_->setCatalogue(state_.catalogue);
    // With no orders at all, the order columns hide and the advert panel takes their place.
    const bool hasOrders = !state_.orders.empty();
    for (int i = 0; i < orderModels_.size(); ++i) {
        orderModels_[i]->setOrders(state_.orders, now);
        const int n = orderModels_[i]->rowCount();
        orderColumns_[i]->setCount(n);
        // A status with no orders shows its empty text instead of the list.
        orderColumns_[i]->setEmptyText(n == 0 ? StatusBoard::emptyText(orderModels_[i]->status()) : QString());
        orderColumns_[i]->setVisible(hasOrders);
    }
    advertPanel_->setVisible(!hasOrders);
    // Only a changed scale lays the lists out again, since row heights come from the delegates'
    // scale-based size hints.
    if (appliedScale_ != state_.scale) {
        appliedScale_ = state_.scale;
        menuColumn_->scale = state_.scale;
        for (auto* c : orderColumns_) c->scale = state_.scale;
        for (auto* l : orderLists_) l->doItemsLayout();
        menuList_->doItemsLayout();
    }
    relayout();
    // Scrollers start only once the board is visible; start ignores any later call.
    if (isVisible())
        for (auto* s : scrollers_) s->start();
    update();
}

// A clock tick repaints only the header strip, rounded up to whole pixels.
void StatusBoardView::refreshClock() { update(QRect(0, 0, width(), qCeil(headerHeight()))); }

void StatusBoardView::resizeEvent(QResizeEvent*) { relayout(); }

void StatusBoardView::relayout() {
    const double s = state_.scale;
    const double gap = 14 * s;
    // The body sits inside a 14·s gap below the header and holds four equal units with three gaps
    // between them.
    const QRectF body(gap, headerHeight() + gap, width() - 2 * gap, height() - headerHeight() - 2 * gap);
    // Example at 1920 wide and s = 1: the body is 1892 wide, so each unit is (1892 − 42) / 4 =
    // 462.5.
    const double unit = (body.width() - 3 * gap) / 4;
    menuColumn_->setGeometry(QRectF(body.left(), body.top(), unit, body.height()).toRect());
    for (int i = 0; i < orderColumns_.size(); ++i)
        orderColumns_[i]->setGeometry(
            QRectF(body.left() + (i + 1) * (unit + gap), body.top(), unit, body.height()).toRect());
    // The advert covers the three order slots: three units plus the two gaps between them.
    advertPanel_->setGeometry(QRectF(body.left() + unit + gap, body.top(), 3 * unit + 2 * gap, body.height()).toRect());
    matchTitles();
}

// The titles side by side read as one row: all at the size of the one that has to shrink most.
void StatusBoardView::matchTitles() {
    // Hidden order columns do not pull the shared size down; the menu column always counts.
    int pixels = menuColumn_->titlePixels();
    for (auto* c : orderColumns_)
        if (!c->isHidden()) pixels = qMin(pixels, c->titlePixels());
    menuColumn_->setTitleLimit(pixels);
    // Every column gets the limit, hidden ones included, so they already match when shown.
    for (auto* c : orderColumns_) c->setTitleLimit(pixels);
}

void StatusBoardView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), DisplayColours::black());
    const double s = state_.scale;
    const QRectF header(0, 0, width(), headerHeight());
    double x = 20 * s;
    // The logo is a 38·s square at the left, drawn whole; the name follows 12·s after it.
    if (!logo_.isNull()) {
        const QRectF square(x, header.center().y() - 19 * s, 38 * s, 38 * s);
        drawPicture(p, logo_.toImage(), square, false);
        x = square.right() + 12 * s;
    }
    p.setPen(DisplayColours::white());
    p.setFont(boardFont(22 * s, QFont::Bold));
    // The shop name gets half the width, left-aligned; the clock is right-aligned 20·s from the
    // right edge.
    p.drawText(QRectF(x, 0, width() / 2.0, header.height()), Qt::AlignLeft | Qt::AlignVCenter, state_.shopName.toUpper());
    p.setFont(boardFont(24 * s, QFont::Bold));
    p.drawText(header.adjusted(0, 0, -20 * s, 0), Qt::AlignRight | Qt::AlignVCenter, state_.clockText);
}
