#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>
#include <csignal>
#include <functional>

// The watchdog process: watches one main process over its watchdog socket and restarts it
// when it ends with an error, vanishes without telling its exit code, or falls silent.
class WatchdogRun {
public:
    static constexpr int kSilenceMs = 30000;
    static constexpr int kRestartPauseMs = 500;
    static constexpr int kEndWaitMs = 10000;
    static constexpr int kMaxRestartCount = 2;  // a restart only while the count is at most this
    // A main that has answered heartbeats this long has run well: its failure starts a new
    // chain of restarts (count 0) instead of adding to the one it came from. Long enough to
    // cover the start and the first timed syncs, so a main that fails at each of those still
    // counts as failing in a row.
    static constexpr int kHealthyMs = 10 * 60 * 1000;
    // A shorter healthy time for trying the rule by hand, in milliseconds.
    static inline const char* const kHealthyMsVariable = "KALVORO_WATCHDOG_HEALTHY_MS";
    static int healthyMsFromEnvironment();
    static inline const QString kStartupErrorTitle = QStringLiteral("Startup Error");
    static inline const QString kStartupErrorText = QStringLiteral(
        "Kalvoro POS failed to start after multiple attempts.\n\n"
        "Please check your system configuration or restart your computer.");

    struct Options {
        std::uint32_t parentPid = 0;
        std::int32_t restartCount = 0;
        int silenceMs = kSilenceMs;
        int healthyMs = kHealthyMs;
        int restartPauseMs = kRestartPauseMs;
        int endWaitMs = kEndWaitMs;
        QString program;  // restarted with "--restart-count=<n+1>"; empty: this executable
        // Told when the restart limit is reached; the text also goes to standard error.
        std::function<void(const QString& title, const QString& text)> showStartupError;
    };

    explicit WatchdogRun(Options options) : options_(std::move(options)) {}

    // The whole life of the watchdog; returns its exit code (1: nothing could be watched).
    int run();
    // After run(): whether a new main process was started.
    bool restartStarted() const { return restartStarted_; }

private:
    enum class Outcome { ended, restart };
    Outcome watch(int pidfd, int socket);
    bool endedBeforeWatched(const QString& socketPath) const;
    int restartUnwatched(const struct sigaction& pipeAction);
    void restart(const struct sigaction& pipeAction);

    Options options_;
    bool restartStarted_ = false;
    bool ranWell_ = false;  // the main answered heartbeats for healthyMs
};
