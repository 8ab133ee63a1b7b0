#pragma once
#include <QString>
#include <QVariant>
#include <functional>

class QWidget;

// The screens behind the home screen's page ids ("pos", "items", ...) and behind the
// routes opened from the drawer ("settings", "cloud", ...). Each screen's area adds its
// line to home_pages.cpp; an id with no screen yet answers null and the caller shows
// its "not available yet" page.
namespace HomePages {
QWidget* create(const QString& id, QWidget* parent = nullptr);
bool isAvailable(const QString& id);
// The dialogs the home app bar opens whose screens belong to other areas ("pending_carts":
// the held carts, finishing with the id of the cart to resume; "quick_expense"). Opens it
// over the context and answers true, or answers false when none is built yet.
bool openDialog(const QString& id, QWidget* context, std::function<void(const QVariant&)> onResult = {});
}
