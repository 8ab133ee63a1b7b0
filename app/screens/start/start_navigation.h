#pragma once
class QWidget;

// How the start screens lead on: each replaces itself on the root navigator.
namespace StartNavigation {
// The next screen takes the current one's place (the whole route when it is the first page).
void replace(QWidget* current, QWidget* next, bool fade = false);
// After a login: every screen above the first closes and the home screen takes the first
// page's place, fading in.
void replaceRoute(QWidget* next, bool fade = true);
}  // namespace StartNavigation
