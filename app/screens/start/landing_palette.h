#pragma once
#include <QColor>

class QWidget;

// The landing and start-up screens keep fixed colours of their own in every theme: a warm
// off-white card with dark ink and an orange accent, and a near-black wait with an orange ring.
// They are shown before any theme is chosen.
namespace LandingPalette {

QColor background();   // the landing's card
QColor ink();          // titles, the page indicator and the NEXT button
QColor accent();       // the type label and the tags
QColor onInk();        // text on the NEXT button
QColor startupBackground();
QColor startupRing();

// The landing's own sheet: its labels and buttons carry kinds ("landing-title", ...) it paints.
void dress(QWidget* landing);

}  // namespace LandingPalette
