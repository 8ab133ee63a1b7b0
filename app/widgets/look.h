#pragma once
#include <QObject>
#include <QString>

#include "providers/shell/colour_roles.h"

class QWidget;

// The program's one look: the colour roles of the current theme and the one application style
// sheet made from them. A widget says what it is with a kind (Look::setKind(button, "primary"))
// and the sheet paints it; a theme switch replaces the sheet and the palette, which re-polishes
// every open window and dialog at once, then emits changed() for what is drawn by hand or
// cached (icons, thumbnails, canvases).
class Look : public QObject {
    Q_OBJECT
public:
    static Look& instance();

    // The roles of the current theme.
    static const ColourRoles& roles();
    // Applies the current theme to the application now and after every theme switch.
    static void install();
    // Gives a widget its kind and re-polishes it when the kind changed.
    static void setKind(QWidget* widget, const QString& kind);
    static QString kind(const QWidget* widget);
    // Font size in pixels, weight and letter spacing, without a style sheet of the widget's own;
    // kept through kind changes and theme switches whether given before or after the kind.
    static void setFont(QWidget* widget, int pixelSize, bool bold = false, double letterSpacing = 0);

    // The application style sheet for one set of roles.
    static QString styleSheet(const ColourRoles& roles);
    // "#rrggbb" or "rgba(r,g,b,a)" for a sheet.
    static QString css(const QColor& colour);

    // Kinds drawn as pills: their ends are round at whatever height a screen or a dialog gives them.
    static bool isPill(const QString& kind);

    // The least height of what a finger must hit: the program's main buttons are this high.
    static constexpr int kFingerHeight = 44;

signals:
    // After the new sheet and palette are in place.
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Look();
    // Gives a pill the radius of half its height; a sheet can only fix one.
    static bool fitEnds(QWidget* widget);
    void apply();
    ColourRoles roles_;
    bool installed_ = false;
};
