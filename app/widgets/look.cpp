#include "widgets/look.h"

#include <QApplication>
#include <QEvent>
#include <QStyle>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <tuple>

#include "providers/shell/theme_provider.h"
#include "widgets/theme_style.h"

namespace {

const char* const kKind = "kind";
// Half a pill's height, for the sheet's rule of that radius.
const char* const kEnds = "ends";
// The radii the sheet has rules for: a pill of 12 to 129 px high is round at its ends; a taller
// one keeps the largest rounding rather than none.
constexpr int kLeastEnds = 6;
constexpr int kMostEnds = 64;

QColor tint(const QColor& c, double alpha) { return ColourRole::withAlpha(c, alpha); }

// The wash behind status text in notices and chips, as the roles are chosen to read on.
constexpr double kWash = 0.08;

// The till's own kinds: its cart, top bar, weighing buttons and count badges.
template <typename Rule>
void tillKinds(const ColourRoles& r, Rule rule) {
    const auto c = [](const QColor& colour) { return Look::css(colour); };
    rule(QStringLiteral("QFrame[kind=\"cart-side\"]"),
         QStringLiteral("background: %1; border: none; border-left: 1px solid %2;").arg(c(r.dialog), c(r.divider)));
    rule(QStringLiteral("QFrame[kind=\"cart-bottom\"]"),
         QStringLiteral("background: %1; border: 1px solid %2; border-top-left-radius: 24px; border-top-right-radius: 24px;")
             .arg(c(r.dialog), c(tint(r.text, 0.2))));
    // A thin drawn line (a QFrame line) in the divider colour.
    rule(QStringLiteral("QFrame[kind=\"rule\"]"), QStringLiteral("color: %1;").arg(c(r.divider)));
    rule(QStringLiteral("QFrame[kind=\"faint-card\"]"),
         QStringLiteral("background: transparent; border: 1px solid %1; border-radius: 10px;").arg(c(r.divider)));
    rule(QStringLiteral("QFrame[kind=\"busy-card\"]"),
         QStringLiteral("background: %1; border-radius: 16px;").arg(c(r.dialog)));
    rule(QStringLiteral("QFrame[kind=\"till-bar\"]"), QStringLiteral("background: %1;").arg(c(r.primary)));
    rule(QStringLiteral("QFrame[kind=\"till-panel\"]"),
         QStringLiteral("background: %1; border-radius: 12px;").arg(c(r.dialog)));
    rule(QStringLiteral("QLabel[kind=\"avatar\"]"),
         QStringLiteral("background: %1; color: %2; border-radius: 18px; border: 2px solid %3;")
             .arg(c(ColourRole::over(tint(r.success, 0.12), r.dialog)), c(r.success), c(r.fulfilment)));
    // A round button of the theme colour with a symbol on it.
    rule(QStringLiteral("QPushButton[kind=\"round\"]"),
         QStringLiteral("background: %1; color: %2; border-radius: 22px; border: none;").arg(c(r.primary), c(r.onPrimary)));
    rule(QStringLiteral("QToolButton[kind=\"round-large\"]"),
         QStringLiteral("background: %1; border: none; border-radius: 28px;").arg(c(r.primary)));
    rule(QStringLiteral("QToolButton[kind=\"round-large\"]:pressed"),
         QStringLiteral("background: %1;").arg(c(r.primary.darker(120))));
    // The main action under the cart; grey once the sale is settled.
    for (const auto& [kind, fill, on] : {std::tuple{QStringLiteral("checkout"), r.primary, r.onPrimary},
                                         std::tuple{QStringLiteral("checkout-settled"), r.muted, ColourRole::textOn(r.muted)}}) {
        rule(QStringLiteral("QPushButton[kind=\"%1\"]").arg(kind),
             QStringLiteral("background: %1; color: %2; font-weight: bold; border: none; border-radius: 10px;").arg(c(fill), c(on)));
        rule(QStringLiteral("QPushButton[kind=\"%1\"]:disabled").arg(kind),
             QStringLiteral("background: %1; color: %2;").arg(c(r.disabled), c(r.onDisabled)));
    }
    // A slot to add one more of something: dashed, in the theme colour.
    rule(QStringLiteral("QPushButton[kind=\"dashed-outlined\"]"),
         QStringLiteral("background: transparent; color: %1; font-weight: bold; border: 1px dashed %1; border-radius: 8px;")
             .arg(c(r.primaryText)));
    // The till's search bar over the catalogue and its category chips.
    rule(QStringLiteral("QFrame[kind=\"search-bar\"]"),
         QStringLiteral("background: transparent; border: none; border-bottom: 1px solid %1;").arg(c(tint(r.text, 0.1))));
    rule(QStringLiteral("QPushButton[kind=\"category-chip\"]"),
         QStringLiteral("padding: 2px 12px; border-radius: 14px; border: 1px solid %1; background: transparent; color: %2;")
             .arg(c(tint(r.text, 0.2)), c(r.text)));
    rule(QStringLiteral("QPushButton[kind=\"category-chip\"]:checked"),
         QStringLiteral("background: %1; color: %2; border-color: %1;").arg(c(r.primary), c(r.onPrimary)));
    // Rows of a short list of people to pick.
    rule(QStringLiteral("QPushButton[kind=\"pick-row\"], QPushButton[kind=\"pick-row-bold\"]"),
         QStringLiteral("background: transparent; color: %1; text-align: left; padding: 6px; border: none;").arg(c(r.text)));
    rule(QStringLiteral("QPushButton[kind=\"pick-row-bold\"]"), QStringLiteral("padding: 4px 8px; font-weight: bold;"));
    rule(QStringLiteral("QPushButton[kind=\"pick-row\"]:hover, QPushButton[kind=\"pick-row-bold\"]:hover"),
         QStringLiteral("background: %1;").arg(c(tint(r.text, 0.12))));
    const auto ink = [&](const QString& name) {
        return name == u"success" ? r.success : name == u"warning" ? r.warning : name == u"danger" ? r.danger
               : name == u"info"  ? r.info    : name == u"fulfilment" ? r.fulfilment : r.text;
    };
    const auto on = [&](const QString& name) {
        return name == u"success" ? r.onSuccess : name == u"warning" ? r.onWarning : name == u"danger" ? r.onDanger
               : name == u"info"  ? r.onInfo    : name == u"fulfilment" ? r.onFulfilment : ColourRole::textOn(r.text);
    };
    for (const QString& name : {QStringLiteral("success"), QStringLiteral("warning"), QStringLiteral("danger"),
                               QStringLiteral("info"), QStringLiteral("fulfilment"), QStringLiteral("neutral")}) {
        const QColor i = ink(name);
        // A box on a light wash of a status colour, without padding of its own.
        rule(QStringLiteral("QFrame[kind=\"wash-%1\"]").arg(name),
             QStringLiteral("background: %1; border: 1px solid %2; border-radius: 8px;").arg(c(tint(i, kWash)), c(tint(i, 0.35))));
        // A full-width band on the wash with its text in the status colour.
        rule(QStringLiteral("QFrame[kind=\"band-%1\"]").arg(name), QStringLiteral("background: %1;").arg(c(tint(i, 0.1))));
        // A round count over an icon.
        rule(QStringLiteral("QLabel[kind=\"count-%1\"]").arg(name),
             QStringLiteral("background: %1; color: %2; border-radius: 8px; font-weight: bold;").arg(c(i), c(on(name))));
        rule(QStringLiteral("QLabel[kind=\"count-large-%1\"]").arg(name),
             QStringLiteral("background: %1; color: %2; border-radius: 11px; font-weight: bold; padding: 0 5px;")
                 .arg(c(i), c(on(name))));
        // The scales' buttons: the colour on a light wash of itself; in a dialog and on the till's bar.
        rule(QStringLiteral("QPushButton[kind=\"weigh-%1\"]").arg(name),
             QStringLiteral("background: %1; color: %2; font-weight: bold; border: none; border-radius: 8px;")
                 .arg(c(tint(i, 0.1)), c(i)));
        rule(QStringLiteral("QPushButton[kind=\"weigh-bar-%1\"]").arg(name),
             QStringLiteral("background: %1; color: %2; font-weight: bold; font-size: 11pt; border: none; border-radius: 6px;"
                            " padding: 6px 10px;")
                 .arg(c(tint(i, 0.1)), c(i)));
        rule(QStringLiteral("QPushButton[kind=\"weigh-%1\"]:disabled, QPushButton[kind=\"weigh-bar-%1\"]:disabled").arg(name),
             QStringLiteral("color: %1;").arg(c(r.onDisabled)));
        // The weight in large figures in a box of its colour.
        rule(QStringLiteral("QLabel[kind=\"weigh-panel-%1\"]").arg(name),
             QStringLiteral("color: %1; background: %2; border: 2px solid %3; border-radius: 12px;")
                 .arg(c(i), c(tint(i, 0.1)), c(tint(i, 0.5))));
        // A short note on a light wash of its colour.
        rule(QStringLiteral("QLabel[kind=\"tip-%1\"]").arg(name),
             QStringLiteral("background: %1; color: %2; padding: 6px; border-radius: 6px;").arg(c(tint(i, 0.1)), c(i)));
        // A figure on a light wash of its colour.
        rule(QStringLiteral("QLabel[kind=\"figure-%1\"]").arg(name),
             QStringLiteral("background: %1; color: %2; border-radius: 8px; padding: 8px;").arg(c(tint(i, 0.1)), c(i)));
    }
    rule(QStringLiteral("QPushButton[kind=\"weigh-bar-warning\"]"), QStringLiteral("font-weight: 900;"));
    // The secondary colour as text on a dialog card.
    const QColor accentText = ColourRole::readableOn(r.accent, {r.dialog, ColourRole::over(tint(r.accent, 0.1), r.dialog)});
    rule(QStringLiteral("QLabel[kind=\"weigh-panel-accent\"]"),
         QStringLiteral("color: %1; background: %2; border: 2px solid %3; border-radius: 12px;")
             .arg(c(accentText), c(tint(r.accent, 0.1)), c(tint(r.accent, 0.5))));
}

// The start screens' own kinds: the login's glass card, the home screen's bar and drawer.
template <typename Rule>
void startKinds(const ColourRoles& r, Rule rule) {
    const auto c = [](const QColor& colour) { return Look::css(colour); };
    for (const auto& [kind, alpha] : {std::pair{QStringLiteral("glass"), 0.6}, std::pair{QStringLiteral("glass-clear"), 0.4}})
        rule(QStringLiteral("QFrame[kind=\"%1\"]").arg(kind),
             QStringLiteral("background: %1; border: 1px solid %2; border-radius: 28px;")
                 .arg(c(r.dark ? tint(r.text, 0.05) : tint(r.dialog, alpha)), c(tint(r.text, r.dark ? 0.1 : 0.06))));
    // The home screen's bar in the theme colour, its round icon buttons lit under the pointer.
    rule(QStringLiteral("QWidget[kind=\"home-bar\"]"), QStringLiteral("background: %1;").arg(c(r.primary)));
    rule(QStringLiteral("QToolButton[kind=\"home-bar-button\"]"), QStringLiteral("border: none; border-radius: 22px;"));
    rule(QStringLiteral("QToolButton[kind=\"home-bar-button\"]:hover"),
         QStringLiteral("background: %1;").arg(c(tint(r.onPrimary, 30 / 255.0))));
    // The store's name under the title: orange, shaded to show on the theme colour.
    rule(QStringLiteral("QLabel[kind=\"home-store\"]"),
         QStringLiteral("color: %1; letter-spacing: 1px;").arg(c(ColourRole::readableOn(r.warning, {r.primary}, 3.0))));
    // The drawer: a card with rounded right corners, a thin scroll bar in the second colour.
    const QString panel = QStringLiteral("QFrame[kind=\"drawer-panel\"]");
    rule(panel, QStringLiteral("background: %1; border-top-right-radius: 16px; border-bottom-right-radius: 16px;").arg(c(r.dialog)));
    // Its list scrolls on a thin bar in the second colour.
    const QString bar = QStringLiteral("QScrollBar[kind=\"thin-accent\"]");
    rule(bar + QStringLiteral(":vertical"), QStringLiteral("width: 4px; background: transparent;"));
    rule(bar + QStringLiteral("::handle:vertical"),
         QStringLiteral("background: %1; border-radius: 2px;").arg(c(tint(r.accent, 0.4))));
    rule(bar + QStringLiteral("::add-line, ") + bar + QStringLiteral("::sub-line"), QStringLiteral("height: 0px;"));
    rule(QStringLiteral("QWidget[kind=\"drawer-header\"]"),
         QStringLiteral("background: %1; border-bottom: 1px solid %2; border-top-right-radius: 16px;")
             .arg(c(tint(r.primaryText, 0.16)), c(tint(r.text, 0.08))));
    rule(QStringLiteral("QLabel[kind=\"drawer-heading\"]"),
         QStringLiteral("color: %1; font-size: 11px; font-weight: 900; letter-spacing: 1.2px; padding: 14px 12px 6px 12px;")
             .arg(c(r.warning)));
    // The cashier's role under the name: the second colour on a wash of itself.
    const QColor accentInk = ColourRole::readableOn(r.accent, {r.dialog, ColourRole::over(tint(r.accent, 0.12), r.dialog)});
    rule(QStringLiteral("QLabel[kind=\"role-chip\"]"),
         QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 2px 10px; font-size: 9px; font-weight: 800;"
                        " letter-spacing: 1px;")
             .arg(c(accentInk), c(tint(r.accent, 0.12))));
    rule(QStringLiteral("QLabel[kind=\"accent-text\"]"), QStringLiteral("color: %1;").arg(c(accentInk)));
    rule(QStringLiteral("QLabel[kind=\"device-line\"]"),
         QStringLiteral("color: %1; font-size: 9px; font-weight: bold; letter-spacing: 0.5px; padding-left: 12px;").arg(c(r.muted)));
    // The user guide's sections and its support card (blue grey).
    rule(QStringLiteral("QWidget[kind=\"guide-section\"]"),
         QStringLiteral("background: %1; border: 1px solid %2; border-radius: 12px;").arg(c(r.card), c(tint(r.text, r.dark ? 0.2 : 0.12))));
    rule(QStringLiteral("QWidget[kind=\"support-card\"]"),
         QStringLiteral("background: %1; border: 1px solid %2; border-radius: 15px;").arg(c(tint(r.muted, 0.06)), c(tint(r.muted, 0.2))));
    rule(QStringLiteral("QPushButton[kind=\"support-call\"]"),
         QStringLiteral("color: %1; background: %2; border: none; border-radius: 8px; padding: 10px 18px; font-weight: bold;")
             .arg(c(ColourRole::textOn(r.muted)), c(r.muted)));
    rule(QStringLiteral("QWidget[kind=\"guide-bar\"]"), QStringLiteral("background: %1;").arg(c(r.card)));
}

// The device pages' own kinds: a box lit in the theme colour (the chosen scale slot, the live
// weight, the map of a linked printer) and the status pill at the top of a page.
template <typename Rule>
void deviceKinds(const ColourRoles& r, Rule rule) {
    const auto c = [](const QColor& colour) { return Look::css(colour); };
    rule(QStringLiteral("*[kind=\"wash-primary\"]"),
         QStringLiteral("background: %1; border: 1px solid %2; border-radius: 12px;")
             .arg(c(tint(r.primaryText, kWash)), c(tint(r.primaryText, 0.35))));
    rule(QStringLiteral("*[kind=\"pill\"]"),
         QStringLiteral("background: transparent; border: 1px solid %1; border-radius: 12px;").arg(c(r.fieldBorder)));
    rule(QStringLiteral("*[kind=\"pill-danger\"]"),
         QStringLiteral("background: %1; border: 1px solid %2; border-radius: 12px;")
             .arg(c(tint(r.danger, kWash)), c(tint(r.danger, 0.6))));
}

// The shared widgets' kinds: text fields, the window caption, the camera sheet, pin keys.
template <typename Rule>
void sharedWidgetKinds(const ColourRoles& r, Rule rule) {
    const auto c = [](const QColor& colour) { return Look::css(colour); };
    const QString field = QStringLiteral("QFrame[kind=\"text-field\"]");
    rule(field, QStringLiteral("background: %1; border: 1px solid %2; border-radius: 8px;").arg(c(r.field), c(r.fieldBorder)));
    rule(field + QStringLiteral("[focused=\"true\"]"), QStringLiteral("border: 2px solid %1;").arg(c(r.primaryText)));
    // Its editor draws no box of its own: the frame is the field.
    rule(QStringLiteral("QLineEdit[kind=\"text-field-editor\"], QPlainTextEdit[kind=\"text-field-editor\"]"),
         QStringLiteral("background: transparent; border: none; color: %1; lineedit-password-character: 8226;"
                        " selection-background-color: %2; selection-color: %3;")
             .arg(c(r.text), c(r.primary), c(r.onPrimary)));
    // A round emblem behind the success notice's tick.
    rule(QStringLiteral("QLabel[kind=\"emblem-success\"]"),
         QStringLiteral("background: %1; border-radius: 48px;").arg(c(ColourRole::over(tint(r.success, 0.12), r.dialog))));
    // The scale's reading beside a weight field.
    for (const auto& [name, ink] : {std::pair{QStringLiteral("success"), r.success}, std::pair{QStringLiteral("info"), r.info},
                                    std::pair{QStringLiteral("neutral"), r.muted}})
        rule(QStringLiteral("QPushButton[kind=\"reading-%1\"]").arg(name),
             QStringLiteral("color: %1; background: %2; border: 1px solid %1; border-radius: 10px; padding: 2px 8px;"
                            " font-weight: bold; font-size: 11px;")
                 .arg(c(ink), c(tint(ink, 0.1))));
    rule(QStringLiteral("*[kind=\"app-bar\"]"), QStringLiteral("background: %1;").arg(c(r.appBar)));
    rule(QStringLiteral("QToolButton[kind=\"app-bar-back\"]"),
         QStringLiteral("font-size: 22px; color: %1; padding: 4px 10px;").arg(c(r.onAppBar)));
    // The window's caption: a raised strip with an orange rule under it.
    const QString caption = QStringLiteral("QWidget[kind=\"window-caption\"]");
    rule(caption, QStringLiteral("background: %1; border-bottom: 2px solid %2;")
                      .arg(c(ColourRole::over(r.raisedCard, r.pageSolid)), c(r.warning)));
    rule(QStringLiteral("QLabel[kind=\"caption-icon\"]"),
         QStringLiteral("background: %1; border-radius: 4px;").arg(c(tint(r.warning, 0.15))));
    rule(QStringLiteral("QToolButton[kind=\"caption-button\"], QToolButton[kind=\"caption-close\"]"),
         QStringLiteral("border: none; background: transparent;"));
    rule(QStringLiteral("QToolButton[kind=\"caption-button\"]:hover"), QStringLiteral("background: %1;").arg(c(tint(r.text, 0.12))));
    rule(QStringLiteral("QToolButton[kind=\"caption-close\"]:hover"), QStringLiteral("background: %1;").arg(c(r.danger)));
    // The camera sheet: light text on the dark viewfinder.
    const QColor onViewfinder = ColourRole::textOn(r.scrim);
    rule(QStringLiteral("QLabel[kind=\"viewfinder-title\"]"),
         QStringLiteral("color: %1; font-weight: bold; font-size: 13pt;").arg(c(onViewfinder)));
    rule(QStringLiteral("QToolButton[kind=\"viewfinder-close\"]"),
         QStringLiteral("color: %1; font-size: 16pt; border: none;").arg(c(onViewfinder)));
    rule(QStringLiteral("QLabel[kind=\"viewfinder-note\"]"),
         QStringLiteral("color: %1; font-size: 12pt;").arg(c(tint(onViewfinder, 0.74))));
    // The login's round number keys.
    rule(QStringLiteral("QPushButton[kind=\"pin-key\"]"),
         QStringLiteral("color: %1; background: transparent; border: 1px solid %2; border-radius: 34px; font-size: 26px;"
                        " font-weight: 500;")
             .arg(c(r.text), c(tint(r.text, 0.15))));
    rule(QStringLiteral("QPushButton[kind=\"pin-key\"]:hover"), QStringLiteral("background: %1;").arg(c(tint(r.accent, 0.125))));
    rule(QStringLiteral("QPushButton[kind=\"pin-key\"]:pressed"), QStringLiteral("background: %1;").arg(c(tint(r.accent, 0.25))));
}

}  // namespace

Look::Look() : roles_(ColourRole::of(ThemeProvider::instance().themeData())) {}

Look& Look::instance() {
    static Look* look = new Look;  // lives as long as the process, like the theme it follows
    return *look;
}

const ColourRoles& Look::roles() { return instance().roles_; }

void Look::install() {
    Look& look = instance();
    if (!look.installed_) {
        look.installed_ = true;
        // Connected before any screen is built, so screens that redraw on a theme switch read
        // the new roles.
        connect(&ThemeProvider::instance(), &ThemeProvider::changed, &look, &Look::apply);
    }
    look.apply();
}

void Look::apply() {
    roles_ = ColourRole::of(ThemeProvider::instance().themeData());
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QApplication::setPalette(ThemeStyle::palette(roles_));
        // The old sheet goes first: a sheet replaced in place re-polishes every widget once more
        // for each widget above it (about ten times each on the till), while one taken away and
        // one given each polish every widget once.
        for (const QString& sheet : {QString(), styleSheet(roles_)}) qApp->setStyleSheet(sheet);
    }
    emit changed();
}

bool Look::isPill(const QString& kind) {
    static const QStringList kinds{QStringLiteral("chip"),         QStringLiteral("category-chip"),
                                   QStringLiteral("role-chip"),    QStringLiteral("reading-success"),
                                   QStringLiteral("reading-info"), QStringLiteral("reading-neutral"),
                                   QStringLiteral("pill"),         QStringLiteral("pill-danger"),
                                   QStringLiteral("fab"),          QStringLiteral("fab-accent"),
                                   QStringLiteral("fab-success")};
    return kinds.contains(kind);
}

bool Look::fitEnds(QWidget* widget) {
    const int radius = std::clamp(std::min(widget->width(), widget->height()) / 2, kLeastEnds, kMostEnds);
    if (widget->property(kEnds).toInt() == radius) return false;
    widget->setProperty(kEnds, radius);
    return true;
}

bool Look::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (isPill(kind(widget)) && fitEnds(widget)) {
            widget->style()->unpolish(widget);
            widget->style()->polish(widget);
            widget->update();
        }
    }
    return QObject::eventFilter(watched, event);
}

void Look::setKind(QWidget* widget, const QString& kind) {
    if (!widget || widget->property(kKind).toString() == kind) return;
    widget->setProperty(kKind, kind);
    // A pill follows its height from now on; the filter is given once.
    if (isPill(kind)) {
        widget->removeEventFilter(&instance());
        widget->installEventFilter(&instance());
        fitEnds(widget);
    }
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

QString Look::kind(const QWidget* widget) { return widget ? widget->property(kKind).toString() : QString(); }

void Look::setFont(QWidget* widget, int pixelSize, bool bold, double letterSpacing) {
    const auto give = [&](QFont f) {
        if (pixelSize > 0) f.setPixelSize(pixelSize);
        f.setBold(bold);
        if (letterSpacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
        return f;
    };
    // A sheet rule with a font keeps, in this property, the font the widget had before the
    // sheet first touched it, and goes back to it on every polish (a kind change, a theme
    // switch): the new font goes there too, or the next switch drops it.
    static const char* const kSheetKeptFont = "_q_styleSheetWidgetFont";
    if (const QVariant kept = widget->property(kSheetKeptFont); kept.isValid())
        widget->setProperty(kSheetKeptFont, give(kept.value<QFont>()));
    widget->setFont(give(widget->font()));
}

QString Look::css(const QColor& c) {
    if (c.alpha() == 255) return c.name();
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QString Look::styleSheet(const ColourRoles& r) {
    QString s;
    const auto rule = [&s](const QString& selector, const QString& body) {
        s += selector + QStringLiteral(" { ") + body + QStringLiteral(" }\n");
    };
    const auto c = [](const QColor& colour) { return css(colour); };
    const QString disabled = QStringLiteral("background: %1; color: %2; border-color: %2;").arg(c(r.disabled), c(r.onDisabled));

    // Buttons: filled kinds.
    const auto filled = [&](const QString& kind, const QColor& fill, const QColor& on) {
        const QString b = QStringLiteral("QPushButton[kind=\"%1\"], QToolButton[kind=\"%1\"]").arg(kind);
        rule(b, QStringLiteral("background: %1; color: %2; border: none; border-radius: 8px; padding: 6px 16px;"
                               " font-weight: bold;")
                    .arg(c(fill), c(on)));
        rule(QStringLiteral("QPushButton[kind=\"%1\"]:pressed, QToolButton[kind=\"%1\"]:pressed").arg(kind),
             QStringLiteral("background: %1;").arg(c(fill.darker(115))));
        rule(QStringLiteral("QPushButton[kind=\"%1\"]:disabled, QToolButton[kind=\"%1\"]:disabled").arg(kind), disabled);
    };
    filled(QStringLiteral("primary"), r.primary, r.onPrimary);
    filled(QStringLiteral("accent"), r.accent, r.onAccent);
    filled(QStringLiteral("success"), r.success, r.onSuccess);
    filled(QStringLiteral("warning"), r.warning, r.onWarning);
    filled(QStringLiteral("danger"), r.danger, r.onDanger);
    filled(QStringLiteral("info"), r.info, r.onInfo);
    filled(QStringLiteral("neutral"), r.muted, ColourRole::textOn(r.muted));
    // A small round remove button on a tile.
    rule(QStringLiteral("QToolButton[kind=\"danger-dot\"], QPushButton[kind=\"danger-dot\"]"),
         QStringLiteral("background: %1; color: %2; border-radius: 11px; font-weight: bold; border: none;")
             .arg(c(r.danger), c(r.onDanger)));
    // Segmented choice: outlined segments, the chosen one filled.
    rule(QStringLiteral("QPushButton[kind=\"segment\"]"),
         QStringLiteral("border: 1px solid %1; padding: 0 14px; background: transparent; color: %2;")
             .arg(c(r.fieldBorder), c(r.text)));
    rule(QStringLiteral("QPushButton[kind=\"segment\"]:checked"),
         QStringLiteral("background: %1; color: %2; font-weight: bold;").arg(c(r.primary), c(r.onPrimary)));
    // A side menu's entries: the chosen one on a wash of the theme colour with a bar at its left.
    rule(QStringLiteral("QPushButton[kind=\"nav\"], QPushButton[kind=\"nav-selected\"]"),
         QStringLiteral("text-align: left; border: none; border-left: 4px solid transparent; padding: 6px 14px;"
                        " background: transparent; color: %1;")
             .arg(c(r.text)));
    rule(QStringLiteral("QPushButton[kind=\"nav-selected\"]"),
         QStringLiteral("background: %1; border-left: 4px solid %2; color: %2; font-weight: bold;")
             .arg(c(tint(r.primaryText, kWash)), c(r.primaryText)));
    // Tonal buttons: the status colour on a light wash of itself, for a lesser action of that kind.
    for (const auto& [kind, ink] : {std::pair{QStringLiteral("warning-tonal"), r.warning},
                                    std::pair{QStringLiteral("danger-tonal"), r.danger},
                                    std::pair{QStringLiteral("success-tonal"), r.success},
                                    std::pair{QStringLiteral("primary-tonal"), r.primaryText}}) {
        rule(QStringLiteral("QPushButton[kind=\"%1\"]").arg(kind),
             QStringLiteral("background: %1; color: %2; border: none; border-radius: 8px; padding: 6px 16px; font-weight: bold;")
                 .arg(c(tint(ink, kWash)), c(ink)));
        rule(QStringLiteral("QPushButton[kind=\"%1\"]:disabled").arg(kind), disabled);
    }
    // A bar in a status colour: its labels and flat buttons take the on-colour.
    for (const auto& [name, fill, on] : {std::tuple{QStringLiteral("success"), r.success, r.onSuccess},
                                         std::tuple{QStringLiteral("danger"), r.danger, r.onDanger},
                                         std::tuple{QStringLiteral("warning"), r.warning, r.onWarning},
                                         std::tuple{QStringLiteral("info"), r.info, r.onInfo}}) {
        rule(QStringLiteral("*[kind=\"bar-%1\"]").arg(name), QStringLiteral("background: %1; border-radius: 8px;").arg(c(fill)));
        // Its text and flat buttons take the on-colour.
        rule(QStringLiteral("QLabel[kind=\"on-%1\"]").arg(name), QStringLiteral("color: %1;").arg(c(on)));
        rule(QStringLiteral("QPushButton[kind=\"on-bar-%1\"]").arg(name),
             QStringLiteral("color: %1; font-weight: bold; border: none; background: transparent; padding: 0 10px;").arg(c(on)));
    }
    // A pill-shaped main action beside a list.
    rule(QStringLiteral("QPushButton[kind=\"pill\"]"),
         QStringLiteral("background: %1; color: %2; border: none; border-radius: 22px; padding: 0 22px; font-weight: bold;"
                        " min-height: 44px;")
             .arg(c(r.primary), c(r.onPrimary)));
    // The bar across the top of a screen in the theme colour.
    rule(QStringLiteral("*[kind=\"primary-bar\"]"), QStringLiteral("background: %1;").arg(c(r.primary)));
    // A round button of the main action; one with a text grows into a pill. The minimum width
    // counts without the padding: 20 + 2 × 18 makes an icon-only one exactly round.
    for (const auto& [kind, fill, on] : {std::tuple{QStringLiteral("fab"), r.primary, r.onPrimary},
                                         std::tuple{QStringLiteral("fab-accent"), r.accent, r.onAccent},
                                         std::tuple{QStringLiteral("fab-success"), r.success, r.onSuccess}})
        rule(QStringLiteral("QPushButton[kind=\"%1\"], QToolButton[kind=\"%1\"]").arg(kind),
             QStringLiteral("background: %1; color: %2; border: none; border-radius: 28px; padding: 0 18px;"
                            " min-height: 56px; min-width: 20px; font-weight: bold;")
                 .arg(c(fill), c(on)));

    // Outlined and text buttons draw in the theme colour (or the danger colour) on the card.
    const auto outlined = [&](const QString& kind, const QColor& ink) {
        const QString b = QStringLiteral("QPushButton[kind=\"%1\"], QToolButton[kind=\"%1\"]").arg(kind);
        rule(b, QStringLiteral("background: transparent; color: %1; border: 1px solid %1; border-radius: 8px;"
                               " padding: 6px 16px; font-weight: bold;")
                    .arg(c(ink)));
        rule(QStringLiteral("QPushButton[kind=\"%1\"]:pressed, QToolButton[kind=\"%1\"]:pressed").arg(kind),
             QStringLiteral("background: %1;").arg(c(tint(ink, 0.12))));
        rule(QStringLiteral("QPushButton[kind=\"%1\"]:disabled, QToolButton[kind=\"%1\"]:disabled").arg(kind),
             QStringLiteral("color: %1; border-color: %1;").arg(c(r.onDisabled)));
    };
    outlined(QStringLiteral("outlined"), r.primaryText);
    outlined(QStringLiteral("danger-outlined"), r.danger);
    outlined(QStringLiteral("neutral-outlined"), r.text);
    const auto flat = [&](const QString& kind, const QColor& ink) {
        const QString b = QStringLiteral("QPushButton[kind=\"%1\"], QToolButton[kind=\"%1\"]").arg(kind);
        rule(b, QStringLiteral("background: transparent; color: %1; border: none; border-radius: 8px; padding: 6px 10px;"
                               " font-weight: bold;")
                    .arg(c(ink)));
        rule(QStringLiteral("QPushButton[kind=\"%1\"]:pressed, QToolButton[kind=\"%1\"]:pressed, "
                            "QPushButton[kind=\"%1\"]:hover, QToolButton[kind=\"%1\"]:hover")
                 .arg(kind),
             QStringLiteral("background: %1;").arg(c(tint(ink, 0.10))));
        rule(QStringLiteral("QPushButton[kind=\"%1\"]:disabled, QToolButton[kind=\"%1\"]:disabled").arg(kind),
             QStringLiteral("color: %1;").arg(c(r.onDisabled)));
    };
    flat(QStringLiteral("text"), r.primaryText);
    flat(QStringLiteral("danger-text"), r.danger);
    flat(QStringLiteral("neutral-text"), r.muted);
    flat(QStringLiteral("icon"), r.text);
    // A row of a list drawn as a button: left-aligned, plain text, lit under the pointer.
    rule(QStringLiteral("QPushButton[kind=\"row\"]"),
         QStringLiteral("background: transparent; color: %1; border: none; text-align: left; padding: 6px 8px;")
             .arg(c(r.text)));
    rule(QStringLiteral("QPushButton[kind=\"row\"]:hover, QPushButton[kind=\"row\"]:checked"),
         QStringLiteral("background: %1; color: %2;").arg(c(r.selection), c(r.onSelection)));

    // A card to tap: lit in the theme colour under the pointer, a deeper wash while pressed.
    rule(QStringLiteral("QPushButton[kind=\"tile-card\"]"),
         QStringLiteral("background: %1; color: %2; border: 1px solid %3; border-radius: 12px; padding: 0;")
             .arg(c(r.card), c(r.text), c(r.divider)));
    rule(QStringLiteral("QPushButton[kind=\"tile-card\"]:hover"),
         QStringLiteral("background: %1; border-color: %2;")
             .arg(c(ColourRole::over(tint(r.primaryText, kWash), r.card)), c(tint(r.primaryText, 0.35))));
    rule(QStringLiteral("QPushButton[kind=\"tile-card\"]:pressed"),
         QStringLiteral("background: %1; border-color: %2;")
             .arg(c(ColourRole::over(tint(r.primaryText, 0.16), r.card)), c(tint(r.primaryText, 0.5))));
    rule(QStringLiteral("QLabel[kind=\"tile-icon\"]"),
         QStringLiteral("background: %1; border-radius: 22px;").arg(c(tint(r.primaryText, 0.12))));

    // Chips: outlined when off, filled with the theme colour when chosen; round at the ends at any
    // height (see the pills' ends at the end).
    rule(QStringLiteral("QPushButton[kind=\"chip\"]"),
         QStringLiteral("background: %1; color: %2; border: 1px solid %3; border-radius: 14px; padding: 6px 14px;")
             .arg(c(r.raisedCard), c(r.text), c(r.fieldBorder)));
    rule(QStringLiteral("QPushButton[kind=\"chip\"]:checked"),
         QStringLiteral("background: %1; color: %2; border-color: %1; font-weight: bold;").arg(c(r.primary), c(r.onPrimary)));
    rule(QStringLiteral("QPushButton[kind=\"chip\"]:disabled"),
         QStringLiteral("color: %1; border-color: %2;").arg(c(r.onDisabled), c(r.disabled)));
    rule(QStringLiteral("QPushButton[kind=\"chip\"]:checked:disabled"),
         QStringLiteral("background: %1; color: %2;").arg(c(r.disabled), c(r.onDisabled)));

    // Surfaces.
    rule(QStringLiteral("*[kind=\"page\"]"), QStringLiteral("background: %1;").arg(c(r.page)));
    rule(QStringLiteral("*[kind=\"card\"]"),
         QStringLiteral("background: %1; color: %2; border: 1px solid %3; border-radius: 12px;")
             .arg(c(r.card), c(r.text), c(r.divider)));
    rule(QStringLiteral("*[kind=\"raised-card\"]"),
         QStringLiteral("background: %1; color: %2; border: 1px solid %3; border-radius: 12px;")
             .arg(c(r.raisedCard), c(r.text), c(r.divider)));
    rule(QStringLiteral("*[kind=\"outlined-card\"]"),
         QStringLiteral("background: transparent; border: 1px solid %1; border-radius: 10px;").arg(c(r.fieldBorder)));
    rule(QStringLiteral("*[kind=\"surface\"]"), QStringLiteral("background: %1; color: %2;").arg(c(r.dialog), c(r.text)));
    // A round badge behind a large symbol.
    rule(QStringLiteral("QLabel[kind=\"emblem\"]"),
         QStringLiteral("background: %1; border-radius: 60px;").arg(c(tint(r.primaryText, 0.12))));
    rule(QStringLiteral("*[kind=\"tonal\"]"),
         QStringLiteral("background: %1; color: %2; border: none; border-radius: 8px;").arg(c(r.selection), c(r.onSelection)));
    rule(QStringLiteral("*[kind=\"dialog\"]"),
         QStringLiteral("background: %1; color: %2; border: none; border-radius: 20px;").arg(c(r.dialog), c(r.text)));
    rule(QStringLiteral("*[kind=\"divider\"]"),
         QStringLiteral("background: %1; border: none;").arg(c(r.divider)));
    rule(QStringLiteral("*[kind=\"transparent\"]"), QStringLiteral("background: transparent; border: none;"));
    // A tinted notice box: status text on a light wash of the same colour.
    // A badge is a small rounded fill; a banner a full-width one.
    const auto notice = [&](const QString& name, const QColor& ink, const QColor& fill, const QColor& on) {
        rule(QStringLiteral("*[kind=\"notice-%1\"]").arg(name),
             QStringLiteral("background: %1; color: %2; border: 1px solid %3; border-radius: 8px; padding: 10px;")
                 .arg(c(tint(ink, kWash)), c(ink), c(tint(ink, 0.35))));
        rule(QStringLiteral("QLabel[kind=\"badge-%1\"]").arg(name),
             QStringLiteral("background: %1; color: %2; border-radius: 6px; padding: 2px 8px; font-weight: bold;")
                 .arg(c(fill), c(on)));
        rule(QStringLiteral("*[kind=\"banner-%1\"]").arg(name),
             QStringLiteral("background: %1; color: %2; font-weight: bold; padding: 6px;").arg(c(fill), c(on)));
        // The coloured title strip across the top of a dialog card.
        rule(QStringLiteral("*[kind=\"header-%1\"]").arg(name),
             QStringLiteral("background: %1; color: %2; font-weight: bold; padding: 16px 24px;"
                            " border-top-left-radius: 20px; border-top-right-radius: 20px;")
                 .arg(c(fill), c(on)));
    };
    notice(QStringLiteral("success"), r.success, r.success, r.onSuccess);
    notice(QStringLiteral("warning"), r.warning, r.warning, r.onWarning);
    notice(QStringLiteral("danger"), r.danger, r.danger, r.onDanger);
    notice(QStringLiteral("info"), r.info, r.info, r.onInfo);
    notice(QStringLiteral("primary"), r.primaryText, r.primary, r.onPrimary);
    notice(QStringLiteral("neutral"), r.muted, r.muted, ColourRole::textOn(r.muted));
    // A picture tile: a faint wash behind what it shows.
    rule(QStringLiteral("QLabel[kind=\"tile\"]"),
         QStringLiteral("background: %1; color: %2; border-radius: 8px;").arg(c(tint(r.text, 0.08)), c(r.muted)));

    // Text.
    const auto text = [&](const QString& kind, const QColor& ink) {
        rule(QStringLiteral("QLabel[kind=\"%1\"], QCheckBox[kind=\"%1\"], QRadioButton[kind=\"%1\"]").arg(kind),
             QStringLiteral("color: %1;").arg(c(ink)));
    };
    text(QStringLiteral("body"), r.text);
    text(QStringLiteral("muted"), r.muted);
    text(QStringLiteral("primary"), r.primaryText);
    text(QStringLiteral("success"), r.success);
    text(QStringLiteral("warning"), r.warning);
    text(QStringLiteral("danger"), r.danger);
    text(QStringLiteral("info"), r.info);
    text(QStringLiteral("fulfilment"), r.fulfilment);
    text(QStringLiteral("on-primary"), r.onPrimary);
    text(QStringLiteral("on-app-bar"), r.onAppBar);
    // A section's title chip: the theme colour on a light wash of itself.
    rule(QStringLiteral("QLabel[kind=\"section\"]"),
         QStringLiteral("color: %1; background: %2; padding: 4px 10px; border-radius: 6px;")
             .arg(c(r.primaryText), c(tint(r.primaryText, kWash))));
    // Small bold spaced caption above a group.
    rule(QStringLiteral("QLabel[kind=\"heading\"]"),
         QStringLiteral("color: %1; font-weight: bold; letter-spacing: 1px;").arg(c(r.muted)));

    // A check box: a box edged like a field; ticked, filled with the theme colour and a tick in
    // white or ink, whichever reads on the fill (a sheet draws no tick of its own).
    const auto tick = [](const QColor& fill) {
        return ColourRole::luminance(ColourRole::textOn(fill)) > 0.5 ? QStringLiteral("url(:/look/tick_white.svg)")
                                                                     : QStringLiteral("url(:/look/tick_ink.svg)");
    };
    // A check box is a row a finger can hit, not the 26 px of its text.
    rule(QStringLiteral("QCheckBox"), QStringLiteral("min-height: %1px;").arg(kFingerHeight));
    rule(QStringLiteral("QCheckBox::indicator"),
         QStringLiteral("width: 16px; height: 16px; border: 2px solid %1; border-radius: 4px; background: %2;")
             .arg(c(r.fieldBorder), c(r.field)));
    rule(QStringLiteral("QCheckBox::indicator:checked"),
         QStringLiteral("background: %1; border-color: %1; image: %2;").arg(c(r.primary), tick(r.primary)));
    rule(QStringLiteral("QCheckBox::indicator:disabled"),
         QStringLiteral("background: %1; border-color: %2;").arg(c(r.disabled), c(r.onDisabled)));
    rule(QStringLiteral("QCheckBox::indicator:checked:disabled"),
         QStringLiteral("background: %1; border-color: %1; image: %2;").arg(c(r.onDisabled), tick(r.onDisabled)));
    // An on/off switch drawn as a pill.
    rule(QStringLiteral("QCheckBox[kind=\"switch\"]"), QStringLiteral("spacing: 10px; padding: 6px 0; min-height: %2px; color: %1;")
                                                     .arg(c(r.text))
                                                     .arg(kFingerHeight - 2 * 6));
    rule(QStringLiteral("QCheckBox[kind=\"switch\"]::indicator"),
         QStringLiteral("width: 40px; height: 22px; border: none; border-radius: 11px; background: %1; image: none;")
             .arg(c(r.fieldBorder)));
    rule(QStringLiteral("QCheckBox[kind=\"switch\"]::indicator:checked"),
         QStringLiteral("background: %1; image: none;").arg(c(r.primary)));
    rule(QStringLiteral("QCheckBox[kind=\"switch\"]::indicator:disabled, QCheckBox[kind=\"switch\"]::indicator:checked:disabled"),
         QStringLiteral("background: %1; image: none;").arg(c(r.disabled)));
    // An empty slot to tap (a photo to add): dashed edge on a raised fill.
    rule(QStringLiteral("QPushButton[kind=\"dashed\"]"),
         QStringLiteral("background: %1; color: %2; border: 1px dashed %3; border-radius: 12px;")
             .arg(c(r.raisedCard), c(r.muted), c(r.fieldBorder)));
    // A field-like button that opens a chooser; muted while nothing is chosen.
    rule(QStringLiteral("QPushButton[kind=\"picker\"], QPushButton[kind=\"picker-empty\"]"),
         QStringLiteral("text-align: left; padding: 10px 12px; border: 1px solid %1; border-radius: 8px; background: %2;"
                        " color: %3;")
             .arg(c(r.fieldBorder), c(r.field), c(r.text)));
    rule(QStringLiteral("QPushButton[kind=\"picker-empty\"]"), QStringLiteral("color: %1;").arg(c(r.muted)));
    // Menus (a row's ⋮ actions): a raised card with rows a finger can hit.
    rule(QStringLiteral("QMenu"),
         QStringLiteral("background: %1; color: %2; border: 1px solid %3; padding: 6px 0;")
             .arg(c(r.dialog), c(r.text), c(r.divider)));
    rule(QStringLiteral("QMenu::item"), QStringLiteral("padding: 11px 32px 11px 18px; background: transparent;"));
    rule(QStringLiteral("QMenu::item:selected"),
         QStringLiteral("background: %1; color: %2;").arg(c(r.selection), c(r.onSelection)));
    rule(QStringLiteral("QMenu::item:disabled"), QStringLiteral("color: %1;").arg(c(r.onDisabled)));
    rule(QStringLiteral("QMenu::separator"), QStringLiteral("height: 1px; background: %1; margin: 4px 8px;").arg(c(r.divider)));
    // A drop-down's list (the program's style marks every one): the menus' card, with rows a
    // finger can hit.
    rule(QStringLiteral("QListView[kind=\"dropdown\"]"),
         QStringLiteral("background: %1; color: %2; border: 1px solid %3; outline: none; padding: 4px 0;")
             .arg(c(r.dialog), c(r.text), c(r.divider)));
    rule(QStringLiteral("QListView[kind=\"dropdown\"]::item"),
         QStringLiteral("min-height: 40px; padding: 0 8px; background: %1; color: %2;").arg(c(r.dialog), c(r.text)));
    rule(QStringLiteral("QListView[kind=\"dropdown\"]::item:selected"),
         QStringLiteral("min-height: 40px; padding: 0 8px; background: %1; color: %2;").arg(c(r.selection), c(r.onSelection)));
    // A short framed list to choose from.
    rule(QStringLiteral("QListView[kind=\"list\"]"),
         QStringLiteral("background: %1; color: %2; border: 1px solid %3; border-radius: 6px;")
             .arg(c(r.field), c(r.text), c(r.divider)));
    rule(QStringLiteral("QListView[kind=\"list\"]::item"), QStringLiteral("padding: 6px;"));
    rule(QStringLiteral("QListView[kind=\"list\"]::item:selected"),
         QStringLiteral("background: %1; color: %2;").arg(c(r.selection), c(r.onSelection)));

    // Fields.
    rule(QStringLiteral("QLineEdit[kind=\"field\"], QComboBox[kind=\"field\"], QPlainTextEdit[kind=\"field\"],"
                        " QTextEdit[kind=\"field\"], QSpinBox[kind=\"field\"], QDoubleSpinBox[kind=\"field\"]"),
         QStringLiteral("background: %1; color: %2; border: 1px solid %3; border-radius: 8px; padding: 6px 10px;"
                        " selection-background-color: %4; selection-color: %5;")
             .arg(c(r.field), c(r.text), c(r.fieldBorder), c(r.primary), c(r.onPrimary)));
    // A field's drop-down is part of its frame: left to the base style, it is a raised button
    // that covers the frame's right edge.
    rule(QStringLiteral("QComboBox[kind=\"field\"]::drop-down"),
         QStringLiteral("subcontrol-origin: padding; subcontrol-position: center right; width: 24px; border: none;"));
    rule(QStringLiteral("QLineEdit[kind=\"field\"]:focus, QComboBox[kind=\"field\"]:focus, QPlainTextEdit[kind=\"field\"]:focus,"
                        " QTextEdit[kind=\"field\"]:focus, QSpinBox[kind=\"field\"]:focus, QDoubleSpinBox[kind=\"field\"]:focus"),
         QStringLiteral("border: 2px solid %1;").arg(c(r.primaryText)));
    rule(QStringLiteral("QLineEdit[kind=\"field\"]:disabled, QComboBox[kind=\"field\"]:disabled, QPlainTextEdit[kind=\"field\"]:disabled,"
                        " QTextEdit[kind=\"field\"]:disabled, QSpinBox[kind=\"field\"]:disabled, QDoubleSpinBox[kind=\"field\"]:disabled"),
         disabled);

    // The inner tab row of a page: bold captions, the current one underlined in the theme colour.
    rule(QStringLiteral("QTabBar[kind=\"inner-tabs\"]"), QStringLiteral("background: transparent;"));
    rule(QStringLiteral("QTabBar[kind=\"inner-tabs\"]::tab"),
         QStringLiteral("background: transparent; color: %1; border: none; border-bottom: 2px solid transparent;"
                        " padding: 10px 16px; font-weight: bold; letter-spacing: 1px;")
             .arg(c(r.muted)));
    rule(QStringLiteral("QTabBar[kind=\"inner-tabs\"]::tab:selected"),
         QStringLiteral("color: %1; border-bottom: 2px solid %1;").arg(c(r.primaryText)));

    // The tab row inside an app bar: the bar's own colours.
    rule(QStringLiteral("QTabBar[kind=\"app-bar-tabs\"]"), QStringLiteral("background: %1;").arg(c(r.appBar)));
    rule(QStringLiteral("QTabBar[kind=\"app-bar-tabs\"]::tab"),
         QStringLiteral("background: transparent; color: %1; padding: 12px 18px; font-weight: bold; font-size: 12px;"
                        " letter-spacing: 1px; border: none; border-bottom: 3px solid transparent;")
             .arg(c(tint(r.onAppBar, 150 / 255.0))));
    rule(QStringLiteral("QTabBar[kind=\"app-bar-tabs\"]::tab:selected"),
         QStringLiteral("color: %1; border-bottom: 3px solid %2;").arg(c(r.onAppBar), c(r.appBarIndicator)));
    // A round see-through icon button on an app bar.
    rule(QStringLiteral("QToolButton[kind=\"app-bar-icon\"], QPushButton[kind=\"app-bar-icon\"]"),
         QStringLiteral("background: transparent; border: none; border-radius: 20px;"));
    rule(QStringLiteral("QToolButton[kind=\"app-bar-icon\"]:hover, QPushButton[kind=\"app-bar-icon\"]:hover"),
         QStringLiteral("background: %1;").arg(c(tint(r.onAppBar, 0.16))));

    // The label designer's frame around its white label: solid ground, side columns edged
    // towards the work area, a tab row under the side panel, tools as icon-over-caption tiles.
    rule(QStringLiteral("*[kind=\"page-solid\"]"), QStringLiteral("background: %1;").arg(c(r.pageSolid)));
    rule(QStringLiteral("*[kind=\"tool-column\"]"),
         QStringLiteral("background: %1; border: none; border-right: 1px solid %2;").arg(c(r.dialog), c(r.divider)));
    rule(QStringLiteral("*[kind=\"side-panel\"]"),
         QStringLiteral("background: %1; border: none; border-left: 1px solid %2;").arg(c(r.dialog), c(r.divider)));
    rule(QStringLiteral("*[kind=\"toolbar\"]"),
         QStringLiteral("background: %1; border: none; border-bottom: 1px solid %2;").arg(c(r.dialog), c(r.divider)));
    rule(QStringLiteral("*[kind=\"sheet\"]"),
         QStringLiteral("background: %1; border: none; border-top-left-radius: 14px; border-top-right-radius: 14px;")
             .arg(c(r.dialog)));
    rule(QStringLiteral("*[kind=\"scrim\"]"), QStringLiteral("background: %1; border: none;").arg(c(r.scrim)));
    rule(QStringLiteral("QTabWidget[kind=\"side-tabs\"]::pane"), QStringLiteral("background: %1; border: none;").arg(c(r.dialog)));
    rule(QStringLiteral("QTabBar[kind=\"side-tabs\"]::tab"),
         QStringLiteral("padding: 10px; color: %1; background: %2; border: none;").arg(c(r.muted), c(r.pageSolid)));
    rule(QStringLiteral("QTabBar[kind=\"side-tabs\"]::tab:selected"),
         QStringLiteral("color: %1; background: %2; font-weight: bold;").arg(c(r.primaryText), c(r.dialog)));
    rule(QStringLiteral("QToolButton[kind=\"tool\"]"),
         QStringLiteral("background: transparent; color: %1; border: none; border-radius: 6px; font-size: 11px;").arg(c(r.text)));
    rule(QStringLiteral("QToolButton[kind=\"tool\"]:hover, QToolButton[kind=\"tool\"]:pressed"),
         QStringLiteral("background: %1;").arg(c(tint(r.primaryText, 0.14))));
    // A small square key (the nudge arrows).
    rule(QStringLiteral("QToolButton[kind=\"key\"], QPushButton[kind=\"key\"]"),
         QStringLiteral("background: %1; color: %2; border: 1px solid %3; border-radius: 6px; padding: 0;")
             .arg(c(r.field), c(r.text), c(r.fieldBorder)));
    rule(QStringLiteral("QToolButton[kind=\"key\"]:pressed, QPushButton[kind=\"key\"]:pressed"),
         QStringLiteral("background: %1; color: %2;").arg(c(r.selection), c(r.onSelection)));
    tillKinds(r, rule);
    startKinds(r, rule);
    sharedWidgetKinds(r, rule);
    deviceKinds(r, rule);

    rule(QStringLiteral("QToolTip"),
         QStringLiteral("background: %1; color: %2; border: 1px solid %3; padding: 4px;")
             .arg(c(ColourRole::over(r.raisedCard, r.pageSolid)), c(r.text), c(r.divider)));

    // A pill's ends: half its height, which its kind's rule above cannot know (Qt draws square
    // corners for a radius over half the height). Last, so that they win over the kinds' radii.
    for (int radius = kLeastEnds; radius <= kMostEnds; ++radius)
        rule(QStringLiteral("QAbstractButton[ends=\"%1\"], QFrame[ends=\"%1\"]").arg(radius),
             QStringLiteral("border-radius: %1px;").arg(radius));
    return s;
}
