#pragma once
#include <QWidget>

class InventoryProvider;
class QPushButton;
class QStackedWidget;
class QTabBar;

// The production page: breakdowns, value additions, recipes, breakdown templates and the
// report; a side menu above 800 px of width, a tab row at 800 and below.
class ConversionsTab : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSideMenuBreakpoint = 800;
    explicit ConversionsTab(InventoryProvider& store, QWidget* parent = nullptr);

    int currentIndex() const;
    void setCurrentIndex(int index);
    QWidget* page(int index) const;
    bool showsSideMenu() const;
    QPushButton* navItem(int index) const;
    QTabBar* tabRow() const { return tabs_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    void markSelection();

    QWidget* side_;
    QWidget* sideDivider_;
    QWidget* topBar_;
    QTabBar* tabs_;
    QStackedWidget* stack_;
    QList<QPushButton*> nav_;
};
