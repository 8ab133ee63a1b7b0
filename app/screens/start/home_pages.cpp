#include "screens/start/home_pages.h"

#include <QWidget>
#include <functional>
#include <map>

namespace {

using Factory = std::function<QWidget*(QWidget*)>;

// One line per screen, kept in the home page table's order.
const std::map<QString, Factory>& factories() {
    static const std::map<QString, Factory> table = {
    };
    return table;
}

}  // namespace

namespace HomePages {

QWidget* create(const QString& id, QWidget* parent) {
    const auto& table = factories();
    const auto it = table.find(id);
    return it == table.end() ? nullptr : it->second(parent);
}

bool isAvailable(const QString& id) { return factories().count(id) > 0; }

}  // namespace HomePages
