#pragma once
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "providers/settings/settings_tabs.h"

class QTabBar;
class QVBoxLayout;
class ScreenAppBar;

// "SYSTEM SETTINGS": the row of tabs the store state allows and the selected tab's page.
// A tab's page exists only while it is shown, so leaving a tab drops its unsaved edits.
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit SettingsScreen(QWidget* parent = nullptr);

    QStringList tabLabels() const { return labels_; }
    int currentIndex() const { return selection_.index(); }
    // How often the selection was replaced (the number of tabs changed).
    int selectionGeneration() const { return selection_.generation(); }
    void selectTab(int index);
    QWidget* currentContent() const { return content_; }
    QTabBar* tabBar() const { return bar_; }

private:
    void rebuild();
    void showContent();

    SettingsTabSelection selection_;
    QStringList labels_;
    ScreenAppBar* appBar_ = nullptr;
    QTabBar* bar_ = nullptr;
    QWidget* host_ = nullptr;
    QVBoxLayout* hostLayout_ = nullptr;
    QPointer<QWidget> content_;
    QString contentLabel_;
};

// The page of one tab, made anew each time the tab is shown.
QWidget* createSettingsTabContent(const QString& label, QWidget* parent = nullptr);
