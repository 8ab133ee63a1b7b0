#pragma once
#include <QColor>
#include <QString>
#include <optional>

#include "support/json.h"

// The customer display's colours, chosen by the theme name the till sends. These are the
// display's own: the main window's roles do not reach the second process.
struct DisplayPalette {
    QColor background;   // whole screen and advert panel
    QColor cart;         // cart panel
    QColor accent;       // prices, totals, placeholders
    QColor text;
    QColor welcomeText;
    static DisplayPalette forTheme(const QString& theme);
};

// What the customer display shows, overwritten by the link's messages. No widgets: the
// screen draws this.
class CustomerDisplayState {
public:
    QString shopName = QStringLiteral("Kalvoro");
    Json items = Json::array();
    QString total = QStringLiteral("0.00");
    QString welcomeMessage = QStringLiteral("WELCOME");
    QString theme = QStringLiteral("light");
    double scale = 1.0;
    bool isAdMuted = false;
    QString viewMode = QStringLiteral("cart");
    Json orders = Json::array();
    Json catalogue = Json::array();
    QString clockText;
    bool weightVisible = false;
    QString weightItemName;
    QString weightText = QStringLiteral("0.000");
    QString weightPrice = QStringLiteral("0.00");
    QString weightTotal = QStringLiteral("0.00");

    // What the screen must do after a message besides redrawing.
    struct Effect {
        bool switchAd = false;           // go to `adPath` (none: no advert)
        std::optional<QString> adPath;
        std::optional<double> volume;    // for a video advert that is playing
        bool closeProcess = false;
    };
    // Applies one message. Throws AppError when its data cannot be used; the state is then
    // unchanged.
    Effect handleMessage(const QString& method, const Json& data);
    // A whole line of the link: {"method": text, "data": ...}. Throws AppError as above.
    Effect handleLine(const Json& line);

    enum class CartContent { weight, cart, welcome };
    CartContent cartContent() const;
    bool showsStatusBoard() const { return viewMode == QLatin1String("statusBoard"); }
    // The lines the cart view lists: the first ten, in order.
    Json shownLines() const;
    DisplayPalette palette() const { return DisplayPalette::forTheme(theme); }

    static constexpr int kShownLines = 10;
};
