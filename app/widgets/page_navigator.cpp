/*
 * Keeps a list of pages in step with the stacked widget. Each change edits the list first, then
 * shows the list's last entry. Pages that leave are removed, hidden and deleted later. The two
 * globals let other code reach the navigator and the keyboard overlay.
 */
#include "page_navigator.h"

#include "widgets/virtual_keyboard_overlay.h"

NavigatorKey navigatorKey;
VirtualKeyboardKey virtualKeyboardKey;

VirtualKeyboardOverlay* VirtualKeyboardKey::currentState() const { return overlay; }

PageNavigator::PageNavigator(QWidget* firstPage, QWidget* parent) : QStackedWidget(parent) {
    pages_ << firstPage;
    addWidget(firstPage);
    showTop();
}

void PageNavigator::push(QWidget* page) {
    pages_ << page;
    addWidget(page);
    showTop();
    emit pagePushed(page);
}

bool PageNavigator::pop() {
    if (pages_.size() <= 1) return false;
    discard(pages_.takeLast());
    showTop();
    return true;
}

void PageNavigator::pushReplacement(QWidget* page) {
    QWidget* old = pages_.takeLast();
    pages_ << page;
    addWidget(page);
    // The new page becomes current before the old one is removed, so the removal never has to pick
    // some other page to show.
    showTop();
    discard(old);
}

void PageNavigator::popUntilFirst() {
    while (pages_.size() > 1) discard(pages_.takeLast());
    showTop();
}

void PageNavigator::showTop() {
    if (QWidget* top = currentPage()) setCurrentWidget(top);
}

void PageNavigator::discard(QWidget* page) {
    removeWidget(page);
    page->hide();
    page->deleteLater();
}
