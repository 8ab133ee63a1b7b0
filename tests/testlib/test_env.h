#pragma once
#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTemporaryDir>
#include <exception>
#include <optional>
#include <memory>

#include "platform/preferences.h"
#include "support/clock.h"

// A fresh data folder, preferences in it and a manual clock, for one test. The store
// database opens in that folder on first use (initial Admin PIN "1234"). Audio alerts
// go to a silent player.
class TestEnv {
public:
    TestEnv();
    ~TestEnv();
    QString dataDir() const { return dir_.path(); }
    QString path(const QString& relative) const { return dir_.filePath(relative); }
    ManualClock& clock() { return *clock_; }
    Preferences& prefs() { return *prefs_; }

private:
    QTemporaryDir dir_;
    std::shared_ptr<ManualClock> clock_;
    std::shared_ptr<Preferences> prefs_;
};

namespace testdetail {
template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T>& out, std::exception_ptr& error, bool& done,
                      QEventLoop& loop) {
    try {
        out.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}
inline QCoro::Task<> captureVoid(QCoro::Task<> task, std::exception_ptr& error, bool& done, QEventLoop& loop) {
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}
}  // namespace testdetail

// Runs a task to its end on the Qt event loop; its exception reaches the caller.
template <typename T>
T runTask(QCoro::Task<T>&& task) {
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
    if constexpr (std::is_void_v<T>) {
        testdetail::captureVoid(std::move(task), error, done, loop);
        if (!done) loop.exec();
        if (error) std::rethrow_exception(error);
    } else {
        std::optional<T> out;
        testdetail::capture<T>(std::move(task), out, error, done, loop);
        if (!done) loop.exec();
        if (error) std::rethrow_exception(error);
        return std::move(*out);
    }
}

// Lets queued events and zero-time timers run. With a time it also runs a few rounds at least:
// a layout settles one level per round, and on a loaded machine one round can take the whole time.
void processEvents(int ms = 0);
