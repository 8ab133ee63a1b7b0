#pragma once
#include <QListView>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <optional>
#include <tuple>

#include "providers/display/status_board.h"

class AdvertArea;
class CustomerDisplayState;

// Where the board's texts go. A text keeps its size where there is room and otherwise shrinks
// to fit (down to 9 pixels, then it is cut with an ellipsis), so that a display 1024 pixels
// wide shows whole the texts that one of 1920 does, at the display scale the shop has chosen.
namespace BoardText {
struct Placed {
    QString text;  // as drawn; lines separated by line feeds
    QFont font;
    QRectF rect;  // the room it is drawn in
};
// The text in the room's width, shrunk no further than `smallest` pixels (0: the floor above).
Placed fit(const QString& text, const QFont& font, const QRectF& room, int smallest = 0);
// A column's head band: the title at the left and, when counted, the badge at the right.
struct ColumnHead {
    Placed title;
    QRectF badge;  // empty when the column has no count
    Placed count;
};
// `largest`, when set, caps the title's size: the board gives all its titles the size of the one
// that has to shrink most.
ColumnHead columnHead(const QRectF& head, double scale, const QString& title, std::optional<int> count,
                      int largest = 0);
// An order's ticket in a row of the list: the card, its head band with "#" and the pickup
// number at the left and the time at the right, and its body with up to three lines of items
// and then the status line ("PREPARING" after the pulsing dot, or the call to collect, on two
// lines where one is too narrow; none while received).
struct Ticket {
    QRectF card, head, body, items;
    Placed pickup, time;
    std::optional<Placed> status;
};
Ticket ticket(const QRectF& row, double scale, const QString& pickup, const QString& time, const QString& status);
QFont ticketItemsFont(double scale);
// A menu row: the thumbnail, the name above the category and the price beside them or, in a
// narrow column, below them. A name too long even at seven eighths of its size is cut with an
// ellipsis.
struct MenuRow {
    QRectF thumb;
    Placed name, category, price;
    bool priceBesideName = true;
};
MenuRow menuRow(const QRectF& row, double scale, const QString& name, const QString& category, const QString& price);
// The text of a column without orders, under its head.
Placed emptyColumn(const QRectF& column, double headBottom, const QString& text);
}  // namespace BoardText

// Moves a list slowly to one end, rests, and comes back, for as long as it is shown: the
// board's lists scroll by themselves for customers who cannot touch them.
class AutoScroller : public QObject {
    Q_OBJECT
public:
    struct Pace {
        int downMsPerPixel, upMsPerPixel;  // up 0: jump back to the top
        int restAtEndMs, restAtTopMs;
    };
    AutoScroller(QListView* list, Pace pace);
    void start();

private:
    void step();
    QPointer<QListView> list_;
    Pace pace_;
    QVariantAnimation move_;
    bool down_ = true;
    bool started_ = false;
};

// A framed column of the board: the gradient head with its title and count, the content below.
class BoardColumn : public QWidget {
    Q_OBJECT
public:
    BoardColumn(QString title, QColor colour, bool counted, QWidget* content, QWidget* parent = nullptr);
    void setCount(int count);
    void setEmptyText(const QString& text);  // shown instead of the content when set
    void setTitleLimit(int pixels);  // the largest the title may be drawn; 0: its own size
    int titleLimit() const { return titleLimit_; }
    // The size the title takes in this column's head, at most its own.
    int titlePixels() const;
    double headHeight() const;
    double scale = 1.0;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    // The head's texts, kept until the size, scale, count or title limit change.
    const BoardText::ColumnHead& headTexts() const;

    QString title_;
    QColor colour_;
    bool counted_;
    int count_ = 0;
    int titleLimit_ = 0;
    mutable std::optional<std::tuple<QSize, double, int, int>> headKey_;
    mutable BoardText::ColumnHead head_;
    QString empty_;
    QWidget* content_;
};

// The order status board: header with the shop name and clock, the menu, and the received,
// preparing and ready columns (the advert in their place while there are no orders).
class StatusBoardView : public QWidget {
    Q_OBJECT
public:
    StatusBoardView(const CustomerDisplayState& state, AdvertArea& advert, QWidget* parent = nullptr);
    // Takes the state again (after every message).
    void refresh();
    void refreshClock();
    void installDoubleTapFilter(QObject* filter);

    OrderTicketModel& column(int i) const { return *orderModels_.at(i); }
    MenuModel& menu() const { return *menuModel_; }
    BoardColumn* orderColumn(int i) const { return orderColumns_.at(i); }
    QListView* orderList(int i) const { return orderLists_.at(i); }
    BoardColumn* menuColumn() const { return menuColumn_; }
    QListView* menuList() const { return menuList_; }
    QWidget* advertPanel() const { return advertPanel_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void relayout();
    void matchTitles();
    double headerHeight() const;

    const CustomerDisplayState& state_;
    AdvertArea& advert_;
    MenuModel* menuModel_;
    QListView* menuList_;
    BoardColumn* menuColumn_;
    QList<OrderTicketModel*> orderModels_;
    QList<QListView*> orderLists_;
    QList<BoardColumn*> orderColumns_;
    QWidget* advertPanel_;
    QList<AutoScroller*> scrollers_;
    QPixmap logo_;
    double appliedScale_ = 0;
};
