#pragma once
#include <QColor>

class QWidget;

// The on-screen keyboard is dark in every theme: near-black panel, dark key faces, bright cyan
// for ENTER, SHIFT and HIDE, a red tint for backspace.
namespace KeyboardPalette {

QColor panel();
QColor keyFace();
QColor cyan();
QColor caption();        // the header's icon and text
QColor backspaceInk();

// The keyboard's own sheet: its keys carry kinds ("key", "key-enter", ...) it paints.
void dress(QWidget* keyboard);

}  // namespace KeyboardPalette
