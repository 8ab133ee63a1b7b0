/*
 * Checks ErrorHooks logging. After install, an error escaping a task given to startTask and a
 * reported framework error each write one CRITICAL_CRASH entry with its message and stack; before
 * install, a report writes nothing. The fixture resets the logger and uninstalls the hooks so
 * tests share no state.
 */
#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>

#include "platform/app_paths.h"
#include "platform/error_hooks.h"
#include "services/logger_service.h"
#include "support/app_error.h"
#include "testlib/test_env.h"

namespace {

// The sleep makes the error escape after startTask has returned, once the event loop resumes the
// task.
QCoro::Task<int> failLater() {
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    throw AppError("Disk full");
}

QString todaysLog() {
    QFile f(LoggerService::instance().logFile());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

struct ErrorHooksTest : ::testing::Test {
    TestEnv env;
    ErrorHooksTest() { LoggerService::resetForTests(); }
    ~ErrorHooksTest() override {
        ErrorHooks::uninstallForTests();
        LoggerService::resetForTests();
    }
};

}  // namespace

TEST_F(ErrorHooksTest, AnErrorEscapingAnUnawaitedTaskIsLoggedOnceAndTheProgramGoesOn) {
    ErrorHooks::install();
    ErrorHooks::startTask(failLater());
    // Events are processed so the timer fires and the task runs to its throw.
    processEvents(30);
    EXPECT_EQ(todaysLog(),
              "[2024-03-05 10:00:00] [CRITICAL_CRASH] [ASYNC_WATCHDOG_ERROR] Message: Disk full\n"
              "Stack: No stack trace available\n");
}

TEST_F(ErrorHooksTest, FrameworkErrorsKeepTheirStackAndNothingIsLoggedBeforeInstalling) {
    ErrorHooks::reportFrameworkError({"ignored", {}});
    EXPECT_EQ(todaysLog(), "");
    ErrorHooks::install();
    ErrorHooks::reportFrameworkError({"Null check", "#0 build\n#1 paint"});
    EXPECT_EQ(todaysLog(),
              "[2024-03-05 10:00:00] [CRITICAL_CRASH] [UI_FRAMEWORK_ERROR] Message: Null check\nStack: #0 build\n#1 paint\n");
}
