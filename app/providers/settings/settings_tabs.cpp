/*
 * Builds the settings tab labels and keeps the selected tab by position across changes in tab
 * count: update() clamps the old index to the new count and bumps the generation only when the
 * count differs.
 */
#include "providers/settings/settings_tabs.h"

#include <algorithm>

namespace SettingsTabs {

QStringList labels(bool scalesSystemEnabled, bool preOrderSystemEnabled) {
    QStringList out{QStringLiteral("GENERAL"), QStringLiteral("CUSTOMER DISPLAY"), QStringLiteral("RECEIPT PRINTER"),
                    QStringLiteral("LABEL PRINTER")};
    if (scalesSystemEnabled) out << QStringLiteral("SCALE");
    if (preOrderSystemEnabled) out << QStringLiteral("ORDERING SYSTEM");
    out << QStringLiteral("LOCAL NETWORK") << QStringLiteral("HARDWARE MAP") << QStringLiteral("BACKUP")
        << QStringLiteral("ABOUT") << QStringLiteral("SECURED");
    return out;
}

int clampIndex(int oldIndex, int count) { return count <= 0 ? 0 : std::clamp(oldIndex, 0, count - 1); }

}  // namespace SettingsTabs

bool SettingsTabSelection::update(int count) {
    if (count == count_) return false;
    // Before the first update count_ is -1, so the first selection is tab 0.
    const int old = count_ < 0 ? 0 : index_;
    count_ = count;
    index_ = clamp(old);
    ++generation_;
    return true;
}
