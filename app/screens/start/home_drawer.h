#pragma once
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

#include "providers/start/home_page_table.h"
#include "widgets/shell_icons.h"

class CountBadge;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// The drawer icons of a page, outlined and filled (selected).
namespace HomePageIcons {
ShellIcon icon(const QString& pageId, bool selected);
}

// One page row of the drawer: icon, upper-case title and the badge count.
class DrawerDestination : public QWidget {
    Q_OBJECT
public:
    DrawerDestination(const HomeDrawerRow& row, bool selected, QWidget* parent = nullptr);
    const HomeDrawerRow& row() const { return row_; }
    bool isSelected() const { return selected_; }
    CountBadge* badge() const { return badge_; }
    QSize sizeHint() const override { return {280, 52}; }

signals:
    void tapped(int position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    HomeDrawerRow row_;
    bool selected_;
    CountBadge* badge_ = nullptr;
};

// The home shell's side drawer: who is logged in, the pages by group with their counts,
// then cloud connectivity, settings, About, logout, the device id and the site's links.
// It redraws only when the cashier or one of its two counts changes.
class HomeDrawer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 304;

    explicit HomeDrawer(QWidget* parent = nullptr);

    void setPages(int selectedIndex, const QList<HomePageEntry>& visiblePages);
    void open();
    void close();
    bool isOpen() const { return isVisible(); }

    // For tests: what the list shows, top to bottom.
    QStringList headings() const;
    QList<DrawerDestination*> destinations() const;
    QStringList actionLabels() const;
    QString deviceLine() const;
    QString headerName() const;
    QString headerRole() const;

signals:
    void pageSelected(int position);
    void cloudRequested();
    void settingsRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void refreshFromStore();
    void addHeading(const QString& text);
    // `tone` is "accent", "danger" or empty for the usual text colour.
    void addAction(ShellIcon icon, const QString& text, const QString& tone, std::function<void()> action);

    int selectedIndex_ = 0;
    QList<HomePageEntry> visible_;
    // What the list was last built from; a store change that touches none of it is ignored.
    QString builtCashierKey_;
    int builtLowStock_ = -1;
    int builtInTransit_ = -1;

    QWidget* panel_ = nullptr;
    QWidget* header_ = nullptr;
    QLabel* avatar_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* role_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    QLabel* device_ = nullptr;
};

// The About dialog: the product, its version and architecture, and the site's links.
namespace AboutSoftware {
void _showAboutDialog(QWidget* context);
// "Version: 1.4.4+31 (X64)".
QString versionLine();
}  // namespace AboutSoftware
