#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <exception>

// An error that no caller handled.
struct CaughtError {
    QString message;
    QString stack;  // empty when there is none
    static CaughtError from(std::exception_ptr error);
};

// The global error hooks: errors of the user interface and of asynchronous work that no
// caller handles end here, are logged as "CRITICAL_CRASH" entries once the hooks are
// installed, and never end the program.
class ErrorHooks {
public:
    static void install();
    static bool isInstalled();
    static void uninstallForTests();

    // Errors the user interface reports (event handling, painting, building a page part).
    static void reportFrameworkError(const CaughtError& error);
    // Errors escaping asynchronous work that nobody waits for.
    static void reportAsyncError(const CaughtError& error);

    // Starts a task that nobody waits for; whatever escapes it reaches the asynchronous hook.
    template <typename T>
    static void startTask(QCoro::Task<T>&& task) {
        watch(std::move(task));
    }

    // Logs one caught error; never throws.
    static void _handleGlobalError(const CaughtError& error, bool isFrameworkError = false);

private:
    template <typename T>
    static QCoro::Task<> watch(QCoro::Task<T> task) {
        try {
            co_await std::move(task);
        } catch (...) {
            reportAsyncError(CaughtError::from(std::current_exception()));
        }
    }
};
