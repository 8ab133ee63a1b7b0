/*
 * Builds the system settings page: an app bar, a scrolling tab bar, and a host area showing the
 * page of the selected tab. Tab labels come from the store settings' scale and pre-order flags,
 * and are recomputed each time the inventory provider reports a change. Clicks on the bar reach
 * selectTab, and both rebuild and selectTab end in showContent. showContent replaces the hosted
 * page only when the label under the selection has changed.
 */
#include "screens/settings/settings_screen.h"

#include <QSignalBlocker>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "providers/shell/theme_provider.h"
#include "providers/store/inventory_provider.h"
#include "screens/settings/about_software_tab.h"
#include "screens/settings/backup_restore_tab.h"
#include "screens/settings/customer_display_settings_tab.h"
#include "screens/settings/general_settings_tab.h"
#include "screens/settings/local_network_settings_tab.h"
#include "screens/settings/ordering_system_settings_tab.h"
#include "screens/settings/secured_settings_tab.h"
#include "screens/settings/settings_device_tabs.h"
#include "widgets/look.h"
#include "widgets/screen_app_bar.h"

// Device labels are checked first; an unknown label gets an empty QWidget, so the caller never
// receives null.
QWidget* createSettingsTabContent(const QString& label, QWidget* parent) {
    if (isSettingsDeviceTab(label)) return createSettingsDeviceTab(label, parent);
    if (label == QLatin1String("GENERAL")) return new GeneralSettingsTab(parent);
    if (label == QLatin1String("CUSTOMER DISPLAY")) return new CustomerDisplaySettingsTab(parent);
    if (label == QLatin1String("ORDERING SYSTEM")) return new OrderingSystemSettingsTab(parent);
    if (label == QLatin1String("LOCAL NETWORK")) return new LocalNetworkSettingsTab(parent);
    if (label == QLatin1String("BACKUP")) return new BackupRestoreTab(parent);
    if (label == QLatin1String("ABOUT")) return new AboutSoftwareTab(parent);
    if (label == QLatin1String("SECURED")) return new SecuredSettingsTab(parent);
    return new QWidget(parent);
}

SettingsScreen::SettingsScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("settingsScreen"));
    setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    appBar_ = new ScreenAppBar(QStringLiteral("SYSTEM SETTINGS"), this);
    // The arrow is drawn in the bar's text colour; the button itself stays see-through.
    Look::setKind(appBar_->backButton(), QStringLiteral("app-bar-icon"));
    column->addWidget(appBar_);
    bar_ = new QTabBar(this);
    bar_->setObjectName(QStringLiteral("settingsTabBar"));
    bar_->setExpanding(false);
    bar_->setUsesScrollButtons(true);
    bar_->setDrawBase(false);
    bar_->setElideMode(Qt::ElideNone);
    Look::setKind(bar_, QStringLiteral("app-bar-tabs"));
    column->addWidget(bar_);
    host_ = new QWidget(this);
    hostLayout_ = new QVBoxLayout(host_);
    hostLayout_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(host_, 1);

    // The bar reports -1 when it has no tabs, and that is ignored here.
    connect(bar_, &QTabBar::currentChanged, this, [this](int index) {
        if (index >= 0) selectTab(index);
    });
    connect(&InventoryProvider::instance(), &InventoryProvider::changed, this, &SettingsScreen::rebuild);
    Look::setKind(this, QStringLiteral("page"));
    rebuild();
}

void SettingsScreen::rebuild() {
    const StoreSettings& s = InventoryProvider::instance().settings();
    const QStringList labels = SettingsTabs::labels(s.isScalesSystemEnabled, s.isPreOrderSystemEnabled);
    // A provider change that leaves the labels as they were, with the selection already sized for
    // them, changes nothing, so the open page and its state stay.
    if (labels == labels_ && selection_.count() == labels.size()) return;
    selection_.update(int(labels.size()));
    labels_ = labels;
    {
        // The blocker keeps removeTab, addTab and setCurrentIndex from emitting currentChanged
        // midway, which would call selectTab while the bar is half updated; showContent then runs
        // once, afterwards.
        const QSignalBlocker block(bar_);
        while (bar_->count() > labels_.size()) bar_->removeTab(bar_->count() - 1);
        for (int i = 0; i < labels_.size(); ++i) {
            if (i < bar_->count()) bar_->setTabText(i, labels_[i]);
            else bar_->addTab(labels_[i]);
        }
        bar_->setCurrentIndex(selection_.index());
    }
    showContent();
}

void SettingsScreen::selectTab(int index) {
    selection_.select(index);
    // The selection may keep an index other than the one asked for, so the bar is set to match it
    // without emitting again.
    if (bar_->currentIndex() != selection_.index()) {
        const QSignalBlocker block(bar_);
        bar_->setCurrentIndex(selection_.index());
    }
    showContent();
}

void SettingsScreen::showContent() {
    // value() gives an empty string for an index out of range, which falls to the empty-widget
    // case.
    const QString label = labels_.value(selection_.index());
    // The same label keeps the current page instead of rebuilding it.
    if (content_ && label == contentLabel_) return;
    if (content_) {
        // Later: the change may come from a control inside the old page.
        content_->hide();
        // Clearing the parent takes the old page out of host_ and its layout at once, so the new
        // page never shares the space while deletion waits.
        content_->setParent(nullptr);
        content_->deleteLater();
    }
    contentLabel_ = label;
    content_ = createSettingsTabContent(label, host_);
    hostLayout_->addWidget(content_);
    // A widget added to an already visible parent stays hidden until it is shown explicitly.
    content_->show();
}
