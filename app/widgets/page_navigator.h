#pragma once
#include <QList>
#include <QPointer>
#include <QStackedWidget>

class VirtualKeyboardOverlay;

// The root's stack of pages: only the top page is shown. Pages belong to the navigator
// and are deleted when they leave it.
class PageNavigator : public QStackedWidget {
    Q_OBJECT
public:
    explicit PageNavigator(QWidget* firstPage, QWidget* parent = nullptr);

    void push(QWidget* page);
    // Closes the top page; the first page never closes.
    bool pop();
    // The new page takes the top page's place.
    void pushReplacement(QWidget* page);
    // Closes every page above the first.
    void popUntilFirst();

    QWidget* currentPage() const { return pages_.isEmpty() ? nullptr : pages_.last(); }
    int depth() const { return int(pages_.size()); }

signals:
    // Only for push: not for pop, replacement or removal.
    void pagePushed(QWidget* page);

private:
    void showTop();
    void discard(QWidget* page);

    QList<QWidget*> pages_;
};

// Identifies the root navigator for code without a screen of its own (printer errors,
// the page watchdog's return to the till).
struct NavigatorKey {
    QPointer<PageNavigator> navigator;
    PageNavigator* currentState() const { return navigator; }
    // The page shown, or null when no navigator is mounted.
    QWidget* currentContext() const { return navigator ? navigator->currentPage() : nullptr; }
};

// Identifies the one on-screen keyboard panel.
struct VirtualKeyboardKey {
    QPointer<VirtualKeyboardOverlay> overlay;
    VirtualKeyboardOverlay* currentState() const;
};

extern NavigatorKey navigatorKey;
extern VirtualKeyboardKey virtualKeyboardKey;
