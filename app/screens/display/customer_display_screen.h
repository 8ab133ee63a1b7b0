#pragma once
#include <QTimer>
#include <QWidget>
#include <functional>

#include "providers/display/customer_display_state.h"

class AdvertArea;
class DisplayLinkClient;
class StatusBoardView;

// The customer display: the advert beside the shop name and the cart, the live weight or
// the welcome text; or the order status board. It draws CustomerDisplayState, which the
// till's messages overwrite. A double tap anywhere ends the process.
class CustomerDisplayScreen : public QWidget {
    Q_OBJECT
public:
    explicit CustomerDisplayScreen(quint16 port, QWidget* parent = nullptr);
    ~CustomerDisplayScreen() override;

    const CustomerDisplayState& state() const { return state_; }
    AdvertArea& advert() const { return *advert_; }
    DisplayLinkClient& link() const { return *link_; }
    StatusBoardView* board() const { return board_; }
    // Ends the process with the code; tests record it instead.
    void setExitHandler(std::function<void(int)> handler) { exit_ = std::move(handler); }
    // One line of the link, as received.
    void handleLine(const Json& line);

    // The two panels of the cart layout.
    QRectF advertRect() const;
    QRectF cartRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void paintAdvert(QPainter& p, const QRectF& area, bool cover);
    void paintCart(QPainter& p, const QRectF& area);
    void paintLines(QPainter& p, const QRectF& area);
    void paintWelcome(QPainter& p, const QRectF& area);
    void paintWeight(QPainter& p, const QRectF& area);
    void end();

    CustomerDisplayState state_;
    AdvertArea* advert_;
    DisplayLinkClient* link_;
    StatusBoardView* board_;
    QTimer clock_;
    QTimer spinner_;
    int spinnerPhase_ = 0;
    bool started_ = false;
    std::function<void(int)> exit_;
};
