#pragma once

class QApplication;

// Drop-downs, sliders and spin boxes take the mouse wheel only while they have the focus. A
// wheel turned over one that is not focused scrolls the form around it, so scrolling a long form
// never changes a value the pointer happens to pass over. Installed once on the application.
namespace FocusedWheel {
void install(QApplication& app);
}  // namespace FocusedWheel
