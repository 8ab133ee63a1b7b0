#pragma once
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "providers/start/home_page_table.h"

class CountBadge;
class HomeDrawer;
class HomeTimers;
class LoginScreen;
class ElidedLabel;
class QLabel;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

// A device's status in the app bar: its icon, a green or red dot (an orange ring while
// busy) and a one-letter label; a tap reconnects the device.
class DeviceStatusItem : public QWidget {
    Q_OBJECT
public:
    enum class Device { scale, printer };
    DeviceStatusItem(Device device, QWidget* parent = nullptr);
    void setState(bool connected, bool busy);
    bool isConnected() const { return connected_; }
    bool isBusy() const { return busy_; }
    QString label() const;
    QSize sizeHint() const override { return {32, 40}; }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    Device device_;
    bool connected_ = false;
    bool busy_ = false;
};

// The sync icon before the page title: the cloud, a count of rows waiting for upload and
// the current sync step.
class SyncIconItem : public QWidget {
    Q_OBJECT
public:
    explicit SyncIconItem(QWidget* parent = nullptr);
    void setIndicator(const SyncIndicator& indicator);
    const SyncIndicator& indicator() const { return indicator_; }
    // As wide as its caption, at least the icon's column; squeezed, the caption is cut short.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {kMinimumWidth, kHeight}; }
    // The caption as drawn in the width the item has.
    QString shownCaption() const;

signals:
    void tapped();
    // The caption asks for another width.
    void widthWanted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    static constexpr int kMinimumWidth = 64;
    static constexpr int kHeight = 40;
    QFont captionFont() const;

    SyncIndicator indicator_;
};

// The shell a cashier reaches after the login: the pages the cashier may use, one at a time,
// under an app bar with the sync state, shortcuts and device status, with the drawer to
// switch pages. With nobody logged in it shows the PIN login in its place.
class HomeScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAppBarHeight = 52;

    explicit HomeScreen(QWidget* parent = nullptr);
    ~HomeScreen() override;

    // Selects the till page when a cashier is logged in and may use it.
    void navigateToPage();
    // The drawer's selection: clears the search, shows the page and closes the drawer.
    void onPageSelected(int position);
    // A back request nobody else handled: to the home page, or the snack bar when there.
    void handleBack();

    int selectedIndex() const { return selectedIndex_; }
    const QList<HomePageEntry>& visiblePages() const { return visible_; }
    QString currentPageId() const { return currentPageId_; }
    QWidget* currentPage() const { return page_; }
    QWidget* appBar() const { return appBar_; }
    QString appBarTitle() const;
    HomeDrawer* drawer() const { return drawer_; }
    void openDrawer();
    LoginScreen* loginInPlace() const { return login_; }
    HomeTimers* timers() const { return timers_; }
    SyncIconItem* syncIcon() const { return syncIcon_; }
    DeviceStatusItem* scaleStatus() const { return scaleStatus_; }
    DeviceStatusItem* printerStatus() const { return printerStatus_; }
    QToolButton* heldCartsButton() const { return heldCarts_; }
    QToolButton* expenseButton() const { return expense_; }
    CountBadge* heldCartsBadge() const { return heldCartsBadge_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void applyTheme();
    void selectPage(int position);
    void showSelectedPage();
    void closePage();
    void hideKeyboard();
    void showSelectedPageNow();
    void refreshAppBar();
    void refreshDevices();
    void layoutAppBar();
    void startPage();
    void showPendingCarts();
    void showQuickExpense();
    void openRoute(const QString& id, const QString& title);

    QList<HomePageEntry> visible_;
    int selectedIndex_ = 0;
    // The page shown, kept by id: a change of the page list (a right, a setting) moves it to
    // another position but leaves it shown. Empty: take the page at selectedIndex_.
    QString selectedId_;
    QString currentPageId_;
    // A page may notify the store while it closes; that notice must not close it twice.
    bool showingPage_ = false;
    bool showAgain_ = false;
    QPointer<QWidget> page_;
    HomeTimers* timers_ = nullptr;

    QStackedLayout* stack_ = nullptr;
    QWidget* shell_ = nullptr;
    QPointer<LoginScreen> login_;
    QWidget* appBar_ = nullptr;
    QWidget* pageHost_ = nullptr;
    QVBoxLayout* pageLayout_ = nullptr;
    HomeDrawer* drawer_ = nullptr;

    QToolButton* menu_ = nullptr;
    SyncIconItem* syncIcon_ = nullptr;
    QWidget* titleBox_ = nullptr;
    ElidedLabel* title_ = nullptr;
    ElidedLabel* storeName_ = nullptr;
    QWidget* actions_ = nullptr;
    QToolButton* heldCarts_ = nullptr;
    CountBadge* heldCartsBadge_ = nullptr;
    QToolButton* expense_ = nullptr;
    DeviceStatusItem* scaleStatus_ = nullptr;
    DeviceStatusItem* printerStatus_ = nullptr;
    bool kioskReasonSet_ = false;
};
