#pragma once
#include <QString>

class QWidget;

// The screens behind the home screen's page ids ("pos", "items", ...) and behind the
// routes opened from the drawer ("settings", "cloud", ...). Each screen's area adds its
// line to home_pages.cpp; an id with no screen yet answers null and the caller shows
// its "not available yet" page.
namespace HomePages {
QWidget* create(const QString& id, QWidget* parent = nullptr);
bool isAvailable(const QString& id);
}
