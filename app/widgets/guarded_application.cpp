#include "guarded_application.h"

#include "platform/error_hooks.h"

// After a caught exception, false tells Qt the event went unhandled, and the event loop keeps
// running.
bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ErrorHooks::reportFrameworkError(CaughtError::from(std::current_exception()));
        return false;
    }
}
