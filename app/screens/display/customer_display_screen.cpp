/*
 * Runs the customer display: the widget keeps a CustomerDisplayState, applies each JSON line the
 * DisplayLinkClient delivers, and redraws from it. Each handled line and each resize go through
 * rebuild(), which either shows and sizes the status board child or hides it and paints the cart
 * layout itself. In the cart layout the left 60% holds the advert and the right 40% holds the shop
 * name above the cart lines, the live weight or the welcome text. The link and the one-second
 * clock start on the first show, not at construction. A double click on the screen, or on any
 * board part that carries this widget's event filter, ends the process through the exit handler.
 */
#include "screens/display/customer_display_screen.h"

#include <QApplication>
#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "providers/display/advert_area.h"
#include "providers/display/display_colours.h"
#include "screens/display/display_painting.h"
#include "screens/display/status_board_view.h"
#include "services/display/display_link_client.h"
#include "support/async.h"
#include "support/clock.h"

using namespace DisplayPainting;
using DisplayColours::withAlpha;

// The initialiser order follows the header's member order, so state_ and advert_ already exist
// when the StatusBoardView is built; the board keeps references to both.
CustomerDisplayScreen::CustomerDisplayScreen(quint16 port, QWidget* parent)
    : QWidget(parent),
      advert_(new AdvertArea(this)),
      link_(new DisplayLinkClient(port, this)),
      board_(new StatusBoardView(state_, *advert_, this)) {
    setObjectName(QStringLiteral("customerDisplayScreen"));
    // Opaque painting skips the background erase, so every paint must fill its whole rect first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    board_->hide();
    // Board children such as list viewports would otherwise take the double click themselves; the
    // filter routes it to eventFilter here.
    board_->installDoubleTapFilter(this);
    // The default exit closes the top-level window and then leaves the event loop with the given
    // code.
    exit_ = [this](int code) {
        if (QWidget* w = window()) w->close();
        QCoreApplication::exit(code);
    };
    connect(link_, &DisplayLinkClient::lineReceived, this, &CustomerDisplayScreen::handleLine);
    // An advert change repaints only the advert panel, not the cart.
    connect(advert_, &AdvertArea::changed, this, [this] { update(advertRect().toAlignedRect()); });
    connect(advert_, &AdvertArea::adCompleted, this, [this] {
        QString error;
        if (!link_->isConnected()) return;  // the till moves on by its own time-out
        // A failed send is only logged; the display carries on.
        if (!link_->sendEvent(Json{{"event", "onAdCompleted"}}, &error))
            qWarning().noquote() << "Error notifying ad completion:" << error;
    });
    // The clock text updates every second. Nothing in the cart layout reads it, so only the
    // board's header strip is repainted.
    clock_.setInterval(1000);
    connect(&clock_, &QTimer::timeout, this, [this] {
        state_.clockText = Clock::instance().now().format(QStringLiteral("HH:mm:ss"));
        if (state_.showsStatusBoard()) board_->refreshClock();
    });
    // At 80 ms a step, and 30 degrees a step in drawSpinner, the arc makes a full turn in twelve
    // steps, just under a second.
    spinner_.setInterval(80);
    connect(&spinner_, &QTimer::timeout, this, [this] {
        ++spinnerPhase_;
        update(advertRect().toAlignedRect());
    });
    // Lays out the initial empty state, so the first paint already has sizes.
    rebuild();
}

CustomerDisplayScreen::~CustomerDisplayScreen() {
    // Both are stopped before the members and children are destroyed.
    link_->stop();
    clock_.stop();
}

void CustomerDisplayScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show starts the link and the clock; later hide and show pairs leave them
    // running.
    if (started_) return;
    started_ = true;
    link_->start();
    clock_.start();
}

void CustomerDisplayScreen::handleLine(const Json& line) {
    // Before the first show, lines are still applied even though the widget is not visible. Once
    // the screen has been shown and then hidden, lines are dropped.
    if (!isVisible() && started_) return;  // the screen has gone
    CustomerDisplayState::Effect effect;
    try {
        // An exception thrown while applying the line is logged, and the line is dropped without a
        // rebuild.
        effect = state_.handleLine(line);
    } catch (const std::exception& e) {
        qWarning().noquote() << "JSON Error:" << e.what();
        return;
    }
    // A close request stops the link first, so no further line is handled, then exits with code 0.
    if (effect.closeProcess) {
        link_->stop();
        end();
        return;
    }
    if (effect.switchAd) startDetached(advert_->updateAd(effect.adPath));
    // Mute follows the state's flag, which this line has just updated.
    if (effect.volume) advert_->setMuted(state_.isAdMuted);
    rebuild();
}

void CustomerDisplayScreen::rebuild() {
    // The state alone picks the layout: either the board widget is shown and fills the screen, or
    // it is hidden and the cart layout is painted here.
    const bool board = state_.showsStatusBoard();
    board_->setVisible(board);
    if (board) {
        board_->setGeometry(rect());
        board_->refresh();
    } else {
        // The advert is told its size in device pixels. For example, a 1920×1080 window at ratio 2
        // gives a 1152×1080 logical panel, so the target is 2304×2160.
        advert_->setTargetSize((advertRect().size() * devicePixelRatioF()).toSize());
    }
    update();
}

void CustomerDisplayScreen::end() { exit_(0); }

void CustomerDisplayScreen::mouseDoubleClickEvent(QMouseEvent*) { end(); }

bool CustomerDisplayScreen::eventFilter(QObject* watched, QEvent* event) {
    // A double click on any watched object ends the process and is consumed; every other event
    // passes on unchanged.
    if (event->type() == QEvent::MouseButtonDblClick) {
        end();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CustomerDisplayScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    rebuild();
}

// The cart layout splits 60/40; at 1920 wide the advert spans 0–1152 and the cart 1152–1920.
QRectF CustomerDisplayScreen::advertRect() const { return QRectF(0, 0, width() * 0.6, height()); }
QRectF CustomerDisplayScreen::cartRect() const { return QRectF(width() * 0.6, 0, width() * 0.4, height()); }

void CustomerDisplayScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const DisplayPalette palette = state_.palette();
    // In board mode the child covers everything, and the black fill meets the opaque-paint
    // attribute.
    if (state_.showsStatusBoard()) {
        p.fillRect(rect(), DisplayColours::black());
        return;
    }
    p.fillRect(rect(), palette.background);
    paintAdvert(p, advertRect(), false);
    paintCart(p, cartRect());
}

void CustomerDisplayScreen::paintAdvert(QPainter& p, const QRectF& area, bool cover) {
    const bool loading = advert_->shown() == AdvertArea::Shown::videoLoading;
    // The paint itself starts the spinner timer while a video is loading and stops it otherwise,
    // so the timer ticks only while the loading advert is being painted.
    if (loading != spinner_.isActive()) loading ? spinner_.start() : spinner_.stop();
    drawAdvert(p, *advert_, area, cover, state_.scale, state_.palette().accent, spinnerPhase_);
}

void CustomerDisplayScreen::paintCart(QPainter& p, const QRectF& area) {
    const DisplayPalette palette = state_.palette();
    const double s = state_.scale;
    p.fillRect(area, palette.cart);
    // Margins are 24·s at the sides and bottom and 32·s at the top, so at s = 1 a 768-wide panel
    // leaves 720 for text.
    const QRectF inner = area.adjusted(24 * s, 32 * s, -24 * s, -24 * s);
    p.setPen(palette.text);
    const QFont nameFont = sizedFont(28 * s, QFont::Black, 1.5 * s);
    const QRectF title(inner.left(), inner.top(), inner.width(), QFontMetricsF(nameFont).height());
    // The shop name may shrink to half its 28·s size before it is cut with an ellipsis.
    const Fitted shop = fitted(state_.shopName.toUpper(), nameFont, inner.width(), nameFont.pixelSize() / 2);
    p.setFont(shop.font);
    p.drawText(title, Qt::AlignCenter, shop.text);
    // The content area starts 24·s below the title and runs to the inner bottom.
    const QRectF rest(inner.left(), title.bottom() + 24 * s, inner.width(), inner.bottom() - title.bottom() - 24 * s);
    switch (state_.cartContent()) {
    case CustomerDisplayState::CartContent::weight: paintWeight(p, rest); break;
    case CustomerDisplayState::CartContent::cart: paintLines(p, rest); break;
    case CustomerDisplayState::CartContent::welcome: paintWelcome(p, rest); break;
    }
}

void CustomerDisplayScreen::paintLines(QPainter& p, const QRectF& area) {
    const DisplayPalette palette = state_.palette();
    const double s = state_.scale;
    const QColor text = palette.text;
    // Heading.
    p.setFont(sizedFont(14 * s, QFont::Black, 1.0 * s));
    const double headH = QFontMetricsF(p.font()).height();
    p.setPen(withAlpha(text, 0.5));
    p.drawText(QRectF(area.left(), area.top(), area.width(), headH), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("ITEM DESCRIPTION"));
    p.drawText(QRectF(area.left(), area.top(), area.width(), headH), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("TOTAL"));
    // y walks down the panel: heading, an 8·s gap, a rule at least one pixel thick, then another
    // 8·s.
    double y = area.top() + headH + 8 * s;
    p.fillRect(QRectF(area.left(), y, area.width(), qMax(1.0, s)), withAlpha(text, 0.2));
    y += 8 * s;

    // Grand total block, at the bottom.
    const QFont labelFont = sizedFont(16 * s, QFont::Black, 1.5 * s);
    // Shrunk to fit the width.
    const Fitted total = fitted(QStringLiteral("KSh ") + state_.total, sizedFont(48 * s, QFont::Black, 0, true),
                                area.width(), 8);
    const QFont& totalFont = total.font;
    const QString& totalText = total.text;
    const double labelH = QFontMetricsF(labelFont).height();
    const double totalH = QFontMetricsF(totalFont).height();
    // The total block sits on the panel's bottom: label, a 4·s gap, then the total, with a rule
    // 14·s above it. The lines must end above this block.
    const double blockTop = area.bottom() - totalH - labelH - 4 * s;
    p.fillRect(QRectF(area.left(), blockTop - 14 * s, area.width(), 2 * s), withAlpha(text, 0.3));
    p.setFont(labelFont);
    p.setPen(withAlpha(text, 0.6));
    p.drawText(QRectF(area.left(), blockTop, area.width(), labelH), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("GRAND TOTAL"));
    p.setFont(totalFont);
    p.setPen(palette.accent);
    p.drawText(QRectF(area.left(), blockTop + labelH + 4 * s, area.width(), totalH), Qt::AlignRight | Qt::AlignVCenter,
               totalText);

    // The lines above the total, only as many as show whole.
    struct Shown {
        QString name, qty, price;
        double nameRoom = 0;
        bool fitsSmaller = false;  // whole at the smallest name size
    };
    std::vector<Shown> shown;
    for (const auto& line : state_.shownLines())
        shown.push_back({jsonText(line, "name").toUpper(), jsonText(line, "qty") + QStringLiteral(" Units"),
                         jsonText(line, "price")});
    QFont nameFont = sizedFont(20 * s, QFont::Bold);
    const QFont qtyFont = sizedFont(16 * s, QFont::Medium);
    QFont priceFont = sizedFont(22 * s, QFont::Black, 0, true);
    // The amounts, all at one size, leave the names at least half the width.
    const Shown* widestPrice = nullptr;
    double priceW = 0;
    for (const QFontMetricsF fm(priceFont); const auto& l : shown)
        if (const double w = fm.horizontalAdvance(l.price); w > priceW) {
            priceW = w;
            widestPrice = &l;
        }
    // If that price would take more than half the width, every price drops to the size that fits
    // it into half the width, but no smaller than half size, so all prices share one size.
    // widestPrice is set here, because priceW can only exceed zero through a line.
    if (priceW > area.width() / 2)
        priceFont = fitted(widestPrice->price, priceFont, area.width() / 2, priceFont.pixelSize() / 2).font;
    const QFontMetricsF priceMetrics(priceFont);
    bool cut = false;
    for (const QFontMetricsF fm(nameFont); auto& l : shown) {
        // Each name gets the width left beside its own price, less a 12·s gap.
        l.nameRoom = area.width() - priceMetrics.horizontalAdvance(l.price) - 12 * s;
        cut = cut || fm.horizontalAdvance(l.name) > l.nameRoom;
    }
    // In a narrow panel the names give up a little size, all alike, before any is cut; a name
    // too long even then is cut and takes no size from the others.
    if (cut) {
        // Names that still fit at the smallest size, 16·s, are flagged first. The loop then drops
        // the name size a pixel at a time until every flagged name fits or the smallest size is
        // reached. For example, at s = 1 starting from 20 px, if the longest flagged name fits at
        // 18 px the loop stops there; names never flagged are elided at that size.
        const int smallest = qRound(16 * s);
        QFont small = nameFont;
        small.setPixelSize(smallest);
        for (const QFontMetricsF fm(small); auto& l : shown) l.fitsSmaller = fm.horizontalAdvance(l.name) <= l.nameRoom;
        while (nameFont.pixelSize() > smallest) {
            nameFont.setPixelSize(nameFont.pixelSize() - 1);
            const QFontMetricsF fm(nameFont);
            if (std::none_of(shown.begin(), shown.end(), [&](const Shown& l) {
                    return l.fitsSmaller && fm.horizontalAdvance(l.name) > l.nameRoom;
                }))
                break;
        }
    }
    const QFontMetricsF nameMetrics(nameFont), qtyMetrics(qtyFont);
    const double nameH = nameMetrics.height(), qtyH = qtyMetrics.height();
    // The lines stop 20·s above the total block.
    const double linesBottom = blockTop - 20 * s;
    p.save();
    for (const auto& l : shown) {
        // A line is drawn only if it fits whole. The first one that would run past linesBottom
        // ends the loop, and no later line is shown.
        if (y + 10 * s + nameH + qtyH > linesBottom) break;
        p.setFont(nameFont);
        p.setPen(text);
        // Name and quantity are elided to the room beside the price. The price is right-aligned
        // across the full width, in the name's row.
        p.drawText(QRectF(area.left(), y + 10 * s, l.nameRoom, nameH), Qt::AlignLeft | Qt::AlignVCenter,
                   nameMetrics.elidedText(l.name, Qt::ElideRight, l.nameRoom));
        p.setFont(qtyFont);
        p.setPen(withAlpha(text, 0.6));
        p.drawText(QRectF(area.left(), y + 10 * s + nameH, l.nameRoom, qtyH), Qt::AlignLeft | Qt::AlignVCenter,
                   qtyMetrics.elidedText(l.qty, Qt::ElideRight, l.nameRoom));
        p.setFont(priceFont);
        p.setPen(palette.accent);
        p.drawText(QRectF(area.left(), y + 10 * s, area.width(), nameH), Qt::AlignRight | Qt::AlignVCenter, l.price);
        // Each line advances by the name and quantity heights plus 20·s, and ends in a faint rule.
        y += nameH + qtyH + 20 * s;
        p.fillRect(QRectF(area.left(), y - 1, area.width(), 1), withAlpha(text, 0.05));
    }
    p.restore();
}

void CustomerDisplayScreen::paintWelcome(QPainter& p, const QRectF& area) {
    const double s = state_.scale;
    p.setFont(sizedFont(42 * s, QFont::Black, 2 * s));
    p.setPen(state_.palette().welcomeText);
    // Long welcome text wraps at word boundaries inside the area.
    p.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, state_.welcomeMessage);
}

void CustomerDisplayScreen::paintWeight(QPainter& p, const QRectF& area) {
    const DisplayPalette palette = state_.palette();
    const double s = state_.scale;
    const QFont nameFont = sizedFont(32 * s, QFont::Black, 1.5 * s);
    const QFont weightFont = sizedFont(96 * s, QFont::Black, 0, true);
    const QFont unitFont = sizedFont(16 * s, QFont::Black, 2 * s);
    const QFont priceFont = sizedFont(28 * s, QFont::Medium, 0, true);
    const QFont amountFont = sizedFont(64 * s, QFont::Black, 0, true);
    auto h = [](const QFont& f) { return QFontMetricsF(f).height(); };
    const double pad = 24 * s, gap = 24 * s;
    // Box height is padding, weight, unit label, then padding again.
    const double boxH = pad + h(weightFont) + h(unitFont) + pad;
    const double total = h(nameFont) + gap + boxH + gap + h(priceFont) + 8 * s + h(amountFont);
    // The contents are centred vertically. When they are taller than the panel, they start at its
    // top and run past its bottom.
    double y = area.top() + qMax(0.0, (area.height() - total) / 2);
    // Amounts are shrunk to fit the panel, never cut; a name too long even then is cut.
    auto line = [&](const QFont& f, const QColor& c, const QString& t, double top, const QRectF& in) {
        // Each line may shrink to half its size. Its rect keeps the unshrunk font's height, so
        // every row stays where the layout placed it.
        const Fitted shown = fitted(t, f, in.width(), f.pixelSize() / 2);
        p.setFont(shown.font);
        p.setPen(c);
        p.drawText(QRectF(in.left(), top, in.width(), h(f)), Qt::AlignCenter, shown.text);
    };
    line(nameFont, palette.text, state_.weightItemName.toUpper(), y, area);
    y += h(nameFont) + gap;
    // The box is as wide as the wider of the weight and the unit label, plus padding on both
    // sides, but never wider than the panel.
    const double boxW = qMin(area.width(), qMax(QFontMetricsF(weightFont).horizontalAdvance(state_.weightText),
                                                 QFontMetricsF(unitFont).horizontalAdvance(QStringLiteral("KILOGRAMS (kg)"))) +
                                              2 * pad);
    const QRectF box(area.center().x() - boxW / 2, y, boxW, boxH);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withAlpha(palette.accent, 0.2), 2 * s));
    p.setBrush(withAlpha(palette.text, 0.05));
    p.drawRoundedRect(box, 20 * s, 20 * s);
    p.restore();
    line(weightFont, DisplayColours::weightOrange(), state_.weightText, y + pad, box);
    line(unitFont, withAlpha(DisplayColours::weightOrange(), 0.7), QStringLiteral("KILOGRAMS (kg)"),
         y + pad + h(weightFont), box);
    y += boxH + gap;
    line(priceFont, withAlpha(palette.text, 0.7), QStringLiteral("@ KSh ") + state_.weightPrice, y, area);
    y += h(priceFont) + 8 * s;
    line(amountFont, DisplayColours::amountGreen(), QStringLiteral("KSh ") + state_.weightTotal, y, area);
}
