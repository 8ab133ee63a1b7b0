#pragma once
#include <memory>
#include <QElapsedTimer>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "providers/shell/theme_data.h"

class PageNavigator;
class QGraphicsOpacityEffect;
class QLabel;
class QTimer;
class VirtualKeyboardOverlay;

// Lays the background picture, scaled to cover, at 10 % opacity under its child while
// showBackground is set; shows the child unchanged otherwise.
class GlobalBackgroundWrapper : public QWidget {
    Q_OBJECT
public:
    GlobalBackgroundWrapper(QWidget* child, bool showBackground, QWidget* parent = nullptr);

    bool showBackground() const { return showBackground_; }
    void setShowBackground(bool show);
    QWidget* child() const { return child_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* child_;
    bool showBackground_;
    QPixmap picture_;
    QPixmap scaled_;  // the picture at the last painted size
};

// Hides the on-screen keyboard and clears the focus once a page is pushed onto the root
// navigator (not on pop or replacement), after the push has been handled.
class KeyboardHidingObserver : public QObject {
    Q_OBJECT
public:
    explicit KeyboardHidingObserver(PageNavigator* navigator);
};

// The root view: every page of the main process is shown in its navigator, framed by the
// window's caption, a tap catcher that hides the on-screen keyboard, the background
// picture of the dark themes, and the keyboard panel below the page area. It follows the
// colour theme and fades a theme change in over 200 ms.
class ShareSheet;

class HardwareTesterApp : public QWidget {
    Q_OBJECT
public:
    static constexpr int kThemeFadeMs = 200;

    // firstPage: the navigator's first page.
    explicit HardwareTesterApp(QWidget* firstPage, QWidget* parent = nullptr);
    ~HardwareTesterApp() override;

    PageNavigator* navigator() const { return navigator_; }
    GlobalBackgroundWrapper* background() const { return background_; }
    VirtualKeyboardOverlay* keyboardOverlay() const { return keyboard_; }
    // True while the old look of a theme change is fading out.
    bool isFading() const;
    // The theme data the pages are drawn with.
    const ThemeData& themeData() const { return themeData_; }

private:
    void applyTheme(bool animate);
    void stepFade();
    void connectShellHooks();

    PageNavigator* navigator_ = nullptr;
    GlobalBackgroundWrapper* background_ = nullptr;
    VirtualKeyboardOverlay* keyboard_ = nullptr;
    ThemeData themeData_;
    QLabel* fade_ = nullptr;  // the old look during a theme change
    QGraphicsOpacityEffect* fadeEffect_ = nullptr;
    QTimer* fadeStep_ = nullptr;
    QElapsedTimer fadeClock_;
    std::shared_ptr<ShareSheet> shareSheet_;  // the one this root installed, if any
};
