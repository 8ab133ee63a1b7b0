#pragma once
#include <QScrollArea>

// A scroll area as tall as its content while there is room, scrolling it when there is not
// (the on-screen keyboard takes the lower part of the page), so the content's rows never
// squeeze into each other. A plain scroll area caps its size hint and hides word-wrapped
// heights from the layout around it.
class FitScrollArea : public QScrollArea {
public:
    explicit FitScrollArea(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    bool viewportEvent(QEvent* event) override;
};
