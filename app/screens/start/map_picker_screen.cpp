/*
 * Builds the location picker page, which shows a title bar and two centred lines of text in place
 * of a map, and after a short delay fills the address text from the starting coordinates. The
 * caller's callback is stored by open and is run with an empty result when the page is destroyed.
 */
#include "screens/start/map_picker_screen.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "widgets/look.h"
#include "widgets/page_navigator.h"
#include "widgets/screen_app_bar.h"

MapPickerScreen::MapPickerScreen(QPointF initialPosition, QWidget* parent) : QWidget(parent), currentPosition_(initialPosition) {
    setObjectName(QStringLiteral("mapPickerScreen"));
    setAttribute(Qt::WA_StyledBackground);
    Look::setKind(this, QStringLiteral("page"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new ScreenAppBar(QStringLiteral("Select Location"), this));
    column->addStretch(1);
    for (const QString& line : {QStringLiteral("Google Maps is currently supported on Android and iOS terminals only."),
                                QStringLiteral("Please enter coordinates manually on Windows.")}) {
        auto* l = new QLabel(line, this);
        l->setAlignment(Qt::AlignCenter);
        l->setWordWrap(true);
        Look::setFont(l, 16);
        Look::setKind(l, QStringLiteral("body"));
        column->addWidget(l);
    }
    column->addStretch(1);
    // The lookup starts only while the screen is still shown after the delay.
    QPointer<MapPickerScreen> self(this);
    QTimer::singleShot(kLookupDelayMs, this, [self] {
        if (self) self->_reverseGeocode();
    });
}

// Every way the page goes away reports an empty result, so the caller always hears back even
// though no location is ever chosen here.
MapPickerScreen::~MapPickerScreen() {
    if (onResult_) onResult_(std::nullopt);
}

// Without a current navigator no page is made: the callback gets an empty result at once and the
// caller receives nullptr.
MapPickerScreen* MapPickerScreen::open(QPointF initialPosition, std::function<void(const Result&)> onResult) {
    PageNavigator* nav = navigatorKey.currentState();
    if (!nav) {
        if (onResult) onResult(std::nullopt);
        return nullptr;
    }
    auto* screen = new MapPickerScreen(initialPosition);
    screen->onResult_ = std::move(onResult);
    // The navigator takes the page; its destruction later triggers the callback.
    nav->push(screen);
    return screen;
}

// No reverse geocoding here: the request fails at once and the coordinates stand in.
void MapPickerScreen::_reverseGeocode() {
    lookupStarted_ = true;
    // Six decimals each, so (-1.2864, 36.8172) becomes "-1.286400, 36.817200".
    addressText_ = QString::number(currentPosition_.x(), 'f', 6) + QStringLiteral(", ") +
                   QString::number(currentPosition_.y(), 'f', 6);
}
