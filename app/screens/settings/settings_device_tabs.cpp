#include "screens/settings/settings_device_tabs.h"

#include <QWidget>
#include <functional>
#include <map>

#include "screens/start/unavailable_page.h"

namespace {

using Factory = std::function<QWidget*(QWidget*)>;

// One line per device page; empty factories show the placeholder.
const std::map<QString, Factory>& factories() {
    static const std::map<QString, Factory> table = {
        {QStringLiteral("RECEIPT PRINTER"), nullptr},
        {QStringLiteral("LABEL PRINTER"), nullptr},
        {QStringLiteral("SCALE"), nullptr},
        {QStringLiteral("HARDWARE MAP"), nullptr},
    };
    return table;
}

}  // namespace

bool isSettingsDeviceTab(const QString& label) { return factories().count(label) > 0; }

QWidget* createSettingsDeviceTab(const QString& label, QWidget* parent) {
    const auto it = factories().find(label);
    if (it != factories().end() && it->second) return it->second(parent);
    auto* page = new UnavailablePage(label, parent);
    page->setObjectName(QStringLiteral("deviceTabPlaceholder"));
    return page;
}
