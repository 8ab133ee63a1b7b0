#include "theme_style.h"

#include <QApplication>

namespace ThemeStyle {

QPalette palette(const ThemeData& t) {
    // Transparent page backgrounds (dark, dim) show the root's picture; plain widgets use the surface.
    const QColor page = t.scaffoldBackground.alpha() == 0 ? t.surface : t.scaffoldBackground;
    const QColor text = t.bodyLarge.value_or(t.onSurface);
    QColor placeholder = t.onSurface;
    placeholder.setAlphaF(0.6f);
    QPalette p;
    p.setColor(QPalette::Window, page);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, t.surface);
    p.setColor(QPalette::AlternateBase, t.card());
    p.setColor(QPalette::Text, t.onSurface);
    p.setColor(QPalette::PlaceholderText, placeholder);
    p.setColor(QPalette::Button, t.card());
    p.setColor(QPalette::ButtonText, t.onSurface);
    p.setColor(QPalette::Highlight, t.primary);
    p.setColor(QPalette::HighlightedText, t.onPrimary);
    p.setColor(QPalette::Link, t.primary);
    p.setColor(QPalette::ToolTipBase, t.card());
    p.setColor(QPalette::ToolTipText, t.onSurface);
    return p;
}

void apply(const ThemeData& t) {
    QApplication::setPalette(palette(t));
}

}  // namespace ThemeStyle
