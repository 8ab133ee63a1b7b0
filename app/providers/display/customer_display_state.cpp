/*
 * Keeps the customer display's state in step with the till's link messages and picks the display's
 * colours. handleLine checks a line's shape and passes its method and data to handleMessage.
 * handleMessage overwrites the public fields of CustomerDisplayState and returns an Effect for
 * what redrawing alone cannot do: switching the advert, setting a video's volume or closing the
 * process. The helpers in the anonymous namespace read one key with a fallback, so absent or
 * mistyped fields give defaults instead of throwing. cartContent and shownLines derive what the
 * cart panel draws from those fields.
 */
#include "providers/display/customer_display_state.h"

#include "support/app_error.h"

namespace {
QColor rgb(QRgb v) { return QColor::fromRgb(v); }

// A missing key or an explicit null gives the fallback; any other value goes through jsonText with
// the same fallback.
QString text(const Json& data, const char* key, const QString& fallback) {
    const auto it = data.find(key);
    if (it == data.end() || it->is_null()) return fallback;
    return jsonText(data, key, fallback);
}

// Anything but an array, including a missing key, becomes an empty array, so callers can always
// iterate the result.
Json list(const Json& data, const char* key) {
    const auto it = data.find(key);
    return it != data.end() && it->is_array() ? *it : Json::array();
}

// Only a real JSON boolean counts; a string such as "true" or a number gives the fallback.
bool flag(const Json& data, const char* key, bool fallback) {
    const auto it = data.find(key);
    return it != data.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// Integers and floats are both accepted and read as double; any other type gives the fallback.
double number(const Json& data, const char* key, double fallback) {
    const auto it = data.find(key);
    return it != data.end() && it->is_number() ? it->get<double>() : fallback;
}

// "imagePath", else the older "adPath".
std::optional<QString> advertPath(const Json& data) {
    // A non-string "imagePath" does not stop the search, which moves on to "adPath". No usable key
    // yields nullopt, which Effect treats as no advert.
    for (const char* key : {"imagePath", "adPath"}) {
        const auto it = data.find(key);
        if (it != data.end() && it->is_string()) return qstr(it->get<std::string>());
    }
    return std::nullopt;
}
}  // namespace

// Names are tried in order: exactly "light", then the dark table, then the brilliant table. A name
// starting with "brilliant" that is not in the table gets a generic brilliant palette. Any other
// name, including an empty one, gets the default dark palette.
DisplayPalette DisplayPalette::forTheme(const QString& theme) {
    // Alpha 242 of 255, about 95% opacity; every brilliant palette uses it as its cart colour.
    const QColor white95 = QColor(255, 255, 255, 242);
    struct Row {
        const char* name;
        QRgb background, cart, accent;
    };
    static const Row dark[] = {
        {"dim", 0x15202B, 0x192734, 0x00BCD4},      {"midnight", 0x000000, 0x0D1117, 0x58A6FF},
        {"forest", 0x0A140A, 0x152615, 0x4CAF50},   {"strawberry", 0x1A0505, 0x2D0A0A, 0xFF5252},
        {"ocean", 0x050A1A, 0x0A152D, 0x40C4FF},    {"lavender", 0x0F051A, 0x1A0A2D, 0xE040FB},
        {"sunset", 0x1A0F05, 0x2D1A0A, 0xFFAB40},
    };
    // The cart column of this table is never read, because brilliant palettes take white95 for the
    // cart.
    static const Row brilliant[] = {
        {"brilliantOrange", 0xFFF3E0, 0, 0xEF6C00}, {"brilliantYellow", 0xE8F5E9, 0, 0xFFA726},
        {"brilliantRed", 0xFFEBEE, 0, 0xC62828},    {"brilliantBlue", 0xE3F2FD, 0, 0x1565C0},
        {"brilliantPurple", 0xF3E5F5, 0, 0x6A1B9A},
    };
    // Dark palettes pair paper text with yellowWelcome; light and brilliant ones pair ink text
    // with orangeWelcome.
    const QColor ink = rgb(0x000000), paper = rgb(0xFFFFFF), orangeWelcome = rgb(0xE65100),
                 yellowWelcome = rgb(0xFFEB3B);
    if (theme == QLatin1String("light"))
        return {rgb(0xFFFFFF), rgb(0xF5F5F5), rgb(0x00796B), ink, orangeWelcome};
    for (const auto& r : dark)
        if (theme == QLatin1String(r.name)) return {rgb(r.background), rgb(r.cart), rgb(r.accent), paper, yellowWelcome};
    for (const auto& r : brilliant)
        if (theme == QLatin1String(r.name)) return {rgb(r.background), white95, rgb(r.accent), ink, orangeWelcome};
    if (theme.startsWith(QLatin1String("brilliant"))) return {paper, white95, rgb(0x4CAF50), ink, orangeWelcome};
    return {rgb(0x000000), rgb(0x121212), rgb(0x4CAF50), paper, yellowWelcome};
}

// A missing or non-string "method" throws before any field changes. A missing "data" is passed on
// as JSON null, which handleMessage accepts for "closeProcess" and unknown methods but rejects for
// the known ones.
CustomerDisplayState::Effect CustomerDisplayState::handleLine(const Json& line) {
    const auto method = line.find("method");
    if (method == line.end() || !method->is_string()) throw AppError(QStringLiteral("method is not a text"));
    const auto data = line.find("data");
    return handleMessage(qstr(method->get<std::string>()), data == line.end() ? Json() : *data);
}

CustomerDisplayState::Effect CustomerDisplayState::handleMessage(const QString& method, const Json& data) {
    Effect effect;
    // Checked before the data test, so a close request needs no data object.
    if (method == QLatin1String("closeProcess")) {
        effect.closeProcess = true;
        return effect;
    }
    static const QStringList known = {"syncState",    "showCart",        "updateCart",     "showWeight",
                                      "updateStatusBoard", "updateCatalogue", "updateAd",   "setAdMute",
                                      "setViewMode",  "updateTheme",     "updateShopName", "updateScale"};
    // Unrecognised methods change nothing and raise no error; they return an empty Effect.
    if (!known.contains(method)) return effect;
    // Thrown before any assignment, which is what leaves the state unchanged on bad data.
    if (!data.is_object()) throw AppError(QStringLiteral("data of %1 is not an object").arg(method));

    // These three always switch the advert. A message without "imagePath" or "adPath" switches to
    // the placeholder instead of keeping the current advert.
    if (method == QLatin1String("syncState") || method == QLatin1String("showCart") ||
        method == QLatin1String("updateAd")) {
        effect.switchAd = true;
        effect.adPath = advertPath(data);
    }
    // A full resync: missing keys fall back to the same defaults the class starts with, so nothing
    // from before the sync survives in the fields it covers. Cart fields are nested under "cart"
    // and the orders under "statusBoard"; a non-object at either place counts as empty.
    if (method == QLatin1String("syncState")) {
        viewMode = text(data, "viewMode", QStringLiteral("cart"));
        shopName = text(data, "shopName", QStringLiteral("Kalvoro"));
        const auto cartIt = data.find("cart");
        const Json cart = cartIt != data.end() && cartIt->is_object() ? *cartIt : Json::object();
        items = list(cart, "items");
        total = text(cart, "total", QStringLiteral("0.00"));
        welcomeMessage = text(cart, "welcomeMessage", QStringLiteral("WELCOME"));
        const auto boardIt = data.find("statusBoard");
        orders = boardIt != data.end() && boardIt->is_object() ? list(*boardIt, "orders") : Json::array();
        catalogue = list(data, "catalogue");
        theme = text(data, "theme", QStringLiteral("light"));
        scale = number(data, "scale", 1.0);
        isAdMuted = flag(data, "isAdMuted", false);
        // A sync always hides the weight panel and reports a volume, so a playing video takes the
        // synced mute level.
        weightVisible = false;
        effect.volume = isAdMuted ? 0.0 : 1.0;
    } else if (method == QLatin1String("showCart")) {
        shopName = text(data, "shopName", QStringLiteral("Kalvoro"));
        items = list(data, "items");
        total = text(data, "total", QStringLiteral("0.00"));
        welcomeMessage = text(data, "welcomeMessage", QStringLiteral("WELCOME"));
        theme = text(data, "theme", QStringLiteral("light"));
        scale = number(data, "scale", 1.0);
        weightVisible = false;
    } else if (method == QLatin1String("updateCart")) {
        items = list(data, "items");
        total = text(data, "total", QStringLiteral("0.00"));
        // The message is replaced only when the key is present. A null value keeps the current
        // message, because that message is passed as the fallback.
        if (data.contains("welcomeMessage")) welcomeMessage = text(data, "welcomeMessage", welcomeMessage);
        weightVisible = false;
    } else if (method == QLatin1String("showWeight")) {
        // An absent or non-boolean "visible" hides the panel; the texts are still overwritten.
        weightVisible = flag(data, "visible", false);
        weightItemName = text(data, "itemName", QString());
        weightText = text(data, "weight", QStringLiteral("0.000"));
        weightPrice = text(data, "price", QStringLiteral("0.00"));
        weightTotal = text(data, "total", QStringLiteral("0.00"));
    } else if (method == QLatin1String("updateStatusBoard")) {
        orders = list(data, "orders");
    } else if (method == QLatin1String("updateCatalogue")) {
        catalogue = list(data, "items");
    } else if (method == QLatin1String("setAdMute")) {
        // The volume is 0 when muted and 1 otherwise; only this message and syncState report one.
        isAdMuted = flag(data, "isAdMuted", false);
        effect.volume = isAdMuted ? 0.0 : 1.0;
    } else if (method == QLatin1String("setViewMode")) {
        viewMode = text(data, "viewMode", QStringLiteral("cart"));
    } else if (method == QLatin1String("updateTheme")) {
        theme = text(data, "theme", QStringLiteral("light"));
    } else if (method == QLatin1String("updateShopName")) {
        shopName = text(data, "shopName", QStringLiteral("Kalvoro"));
    } else if (method == QLatin1String("updateScale")) {
        scale = number(data, "scale", 1.0);
    }
    return effect;
}

CustomerDisplayState::CartContent CustomerDisplayState::cartContent() const {
    // A visible weight panel wins over the cart. Otherwise an empty item list shows the welcome
    // text: [] gives welcome, and one line gives cart.
    if (weightVisible) return CartContent::weight;
    return items.empty() ? CartContent::welcome : CartContent::cart;
}

Json CustomerDisplayState::shownLines() const {
    Json out = Json::array();
    for (const auto& line : items) {
        // Stops at kShownLines, so 12 items give the first 10. Non-object entries become empty
        // objects instead of being dropped, so the lines keep their positions.
        if (out.size() >= static_cast<size_t>(kShownLines)) break;
        out.push_back(line.is_object() ? line : Json::object());
    }
    return out;
}
