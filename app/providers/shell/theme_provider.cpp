/*
 * Keeps the current AppTheme as one process-wide object, reading it from preferences on
 * construction and writing it back on each change; changed() is emitted before the save, so a
 * failed write never holds back the redraw.
 */
#include "providers/shell/theme_provider.h"

#include <QDebug>

#include "platform/preferences.h"

namespace {
const QString kKey = QStringLiteral("app_theme_mode");
}

ThemeProvider::ThemeProvider(QObject* parent) : QObject(parent) { _loadTheme(); }

ThemeProvider& ThemeProvider::instance() {
    static ThemeProvider* provider = new ThemeProvider();  // lives as long as the process
    return *provider;
}

void ThemeProvider::_loadTheme() {
    // This default stays when reading throws.
    AppTheme theme = AppTheme::brilliantDeepOrange;
    try {
        theme = appThemeModeFromIndex(Preferences::instance().getInt(kKey));
    } catch (const std::exception& e) {
        qWarning().noquote() << "Theme not readable:" << errorText(e);
    }
    currentTheme_ = theme;
    emit changed();
}

void ThemeProvider::setAppTheme(AppTheme theme) {
    currentTheme_ = theme;
    emit changed();
    try {
        Preferences::instance().setInt(kKey, enumIndex(theme));
    } catch (const std::exception& e) {
        qWarning().noquote() << "Theme not saved:" << errorText(e);
    }
}
