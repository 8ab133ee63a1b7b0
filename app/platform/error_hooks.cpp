/*
 * Routes unhandled errors to the logger, or to Qt's warning output before install() has been
 * called; a single static flag chooses between them.
 */
#include "error_hooks.h"

#include <QDebug>

#include "services/logger_service.h"
#include "support/app_error.h"

namespace {
bool& installed() {
    static bool value = false;
    return value;
}
}  // namespace

CaughtError CaughtError::from(std::exception_ptr error) {
    try {
        // A null pointer skips the rethrow and ends with "Unknown error", as does any exception
        // not derived from std::exception.
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return {errorText(e), {}};
    } catch (...) {
    }
    return {QStringLiteral("Unknown error"), {}};
}

void ErrorHooks::install() { installed() = true; }
bool ErrorHooks::isInstalled() { return installed(); }
void ErrorHooks::uninstallForTests() { installed() = false; }

void ErrorHooks::reportFrameworkError(const CaughtError& error) {
    if (installed()) _handleGlobalError(error, true);
    else qWarning().noquote() << "Uncaught user interface error:" << error.message;
}

void ErrorHooks::reportAsyncError(const CaughtError& error) {
    if (installed()) _handleGlobalError(error, false);
    else qWarning().noquote() << "Uncaught asynchronous error:" << error.message;
}

void ErrorHooks::_handleGlobalError(const CaughtError& error, bool isFrameworkError) {
    // Everything, the logger call included, runs inside the try, so a failing log call is
    // swallowed instead of escaping the hook.
    try {
        // The kind tells the two report paths apart in the log entry.
        const QString kind = isFrameworkError ? QStringLiteral("UI_FRAMEWORK_ERROR") : QStringLiteral("ASYNC_WATCHDOG_ERROR");
        qWarning().noquote() << "--- SILENT WATCHDOG CAUGHT ERROR ---";
        qWarning().noquote() << kind + QStringLiteral(": ") + error.message;
        // An empty stack is written as a placeholder text, so the entry always holds both parts.
        const QString stack = error.stack.isEmpty() ? QStringLiteral("No stack trace available") : error.stack;
        LoggerService::instance().log(QStringLiteral("CRITICAL_CRASH"), kind,
                                      QStringLiteral("Message: ") + error.message + QStringLiteral("\nStack: ") + stack);
    } catch (...) {
        // the handler of last resort must not fail
    }
}
