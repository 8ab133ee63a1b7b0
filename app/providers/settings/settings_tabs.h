#pragma once
#include <QStringList>

// Which tabs the settings screen shows, in order, and how the selection survives a change
// of their number.
namespace SettingsTabs {

// The labels in screen order; SCALE and ORDERING SYSTEM only while their system is on.
QStringList labels(bool scalesSystemEnabled, bool preOrderSystemEnabled);

// The selection is kept by position: the old index, clamped to the new tab count.
int clampIndex(int oldIndex, int count);

}  // namespace SettingsTabs

// The tab bar's selection: replaced only when the number of tabs changes.
class SettingsTabSelection {
public:
    int count() const { return count_; }
    int index() const { return index_; }
    void select(int index) { index_ = clamp(index); }
    // True when the number changed (a new selection at the clamped old index).
    bool update(int count);
    // How often the selection was replaced.
    int generation() const { return generation_; }

private:
    int clamp(int index) const { return SettingsTabs::clampIndex(index, count_); }
    int count_ = -1;
    int index_ = 0;
    int generation_ = 0;
};
