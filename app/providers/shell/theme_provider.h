#pragma once
#include <QObject>

#include "providers/shell/theme_data.h"

// Which colour theme the terminal shows; remembered under "app_theme_mode".
// Screens read themeData() and redraw on changed().
class ThemeProvider : public QObject {
    Q_OBJECT
public:
    // Reads the saved theme at once.
    explicit ThemeProvider(QObject* parent = nullptr);

    // The process-wide state object, made the first time something reads it.
    static ThemeProvider& instance();

    AppTheme currentTheme() const { return currentTheme_; }
    ThemeData themeData() const { return Themes::forTheme(currentTheme_); }

    // Takes effect at once, then is saved.
    void setAppTheme(AppTheme theme);
    // Reads "app_theme_mode"; absent, unreadable or outside 0 to 25 gives brilliantDeepOrange.
    void _loadTheme();

signals:
    void changed();

private:
    AppTheme currentTheme_ = AppTheme::brilliantDeepOrange;
};
