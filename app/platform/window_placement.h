#pragma once
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

// Where the program's two windows go on the screens the desktop reports.
namespace WindowPlacement {

struct Screen {
    QRect geometry;
    bool primary = false;
};

// The main window's first geometry, before the shell sizes it.
inline constexpr QPoint kMainOrigin{10, 10};
inline constexpr QSize kMainSize{1280, 720};
// The customer display when there is no second screen.
inline constexpr QSize kDisplayFallbackSize{1024, 768};

struct Placement {
    int screen = -1;  // index into the screens given; -1 when there are none
    QRect geometry;
};

// The whole of the first screen, in the desktop's order, that is not the primary one; else
// 1024 x 768 centred on the primary screen (divisions truncated toward zero).
Placement customerDisplay(const QList<Screen>& screens);

}  // namespace WindowPlacement
