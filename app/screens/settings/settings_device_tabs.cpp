/*
 * Maps each device tab label to a function that builds its page, so the settings screen can ask
 * whether a label is a device page and then build it. The table is built once and shared by both
 * functions below. A label not in the table, or one whose factory is empty, gets an unavailable
 * placeholder named "deviceTabPlaceholder" rather than null, so callers always receive a widget.
 */
#include "screens/settings/settings_device_tabs.h"

#include <QWidget>
#include <functional>
#include <map>

#include "screens/devices/hardware_config_tab.h"
#include "screens/devices/label_printer_settings_screen.h"
#include "screens/devices/printer_settings_screen.h"
#include "screens/devices/scale_test_screen.h"
#include "screens/start/home_pages.h"
#include "screens/start/unavailable_page.h"
#include "widgets/page_navigator.h"

namespace {

using Factory = std::function<QWidget*(QWidget*)>;

// One line per device page; a missing one shows the placeholder.
const std::map<QString, Factory>& factories() {
    // A function-local static, built on the first call and reused by every later lookup.
    static const std::map<QString, Factory> table = {
        {QStringLiteral("RECEIPT PRINTER"), [](QWidget* parent) -> QWidget* { return new PrinterSettingsScreen(parent); }},
        {QStringLiteral("LABEL PRINTER"),
         [](QWidget* parent) -> QWidget* {
             auto* page = new LabelPrinterSettingsScreen(parent);
             // The designer opens over the settings screen; its back arrow returns here.
             QObject::connect(page, &LabelPrinterSettingsScreen::openLabelDesigner, [] {
                 // With no current navigator state, or when HomePages::create gives null, the
                 // click does nothing; the connection has no context object, so it lives as long
                 // as the page that sends it.
                 if (PageNavigator* nav = navigatorKey.currentState())
                     if (QWidget* designer = HomePages::create(QStringLiteral("label_designer"))) nav->push(designer);
             });
             return page;
         }},
        {QStringLiteral("SCALE"), [](QWidget* parent) -> QWidget* { return new ScaleTestScreen(parent); }},
        {QStringLiteral("HARDWARE MAP"), [](QWidget* parent) -> QWidget* { return new HardwareConfigTab(parent); }},
    };
    return table;
}

}  // namespace

// The map holds each key once, so the count is 0 or 1; matching is exact and case-sensitive.
bool isSettingsDeviceTab(const QString& label) { return factories().count(label) > 0; }

QWidget* createSettingsDeviceTab(const QString& label, QWidget* parent) {
    const auto it = factories().find(label);
    // An entry whose factory is empty falls through to the placeholder as an unknown label does.
    if (it != factories().end() && it->second) return it->second(parent);
    auto* page = new UnavailablePage(label, parent);
    page->setObjectName(QStringLiteral("deviceTabPlaceholder"));
    return page;
}
