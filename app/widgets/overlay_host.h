#pragma once
#include <QPointer>
#include <QWidget>

// The area over which toasts and dialogs float: the page area of the root, or the
// window of the asking widget when it lies outside any marked area.
class OverlayHost {
public:
    static void mark(QWidget* area);  // the root marks its page area
    static QWidget* of(QWidget* context);
    // The host for code without a screen of its own; null when no page is shown.
    static void setRoot(QWidget* area);
    static QWidget* root();
};
