#pragma once
#include <QScrollArea>

// A scroll area as tall as its content while there is room, scrolling it when there is not
// (the on-screen keyboard takes the lower part of the page), so the content's rows never
// squeeze into each other. Unlike the dialogs' fit-to-content area it can shrink to nothing,
// passes word-wrapped heights on, and tells the layout around it by itself when the content
// grows or shrinks (the checkout panel's rows come and go with the payment method).
class ContentScrollArea : public QScrollArea {
public:
    explicit ContentScrollArea(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    bool viewportEvent(QEvent* event) override;
};
