#pragma once
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// The monitors attached to this machine.
class MonitorSource {
public:
    struct Monitor {
        QString name;  // may be empty
        double width = 0;
        double height = 0;
    };
    // Answered with the monitors, or with none when the enumeration failed. The answer may
    // come later than the call, or never; callers bound their wait.
    using Reply = std::function<void(std::optional<QList<Monitor>>)>;

    virtual ~MonitorSource() = default;
    virtual void requestMonitors(Reply reply) = 0;

    static MonitorSource& instance();
    static void setInstance(std::shared_ptr<MonitorSource> source);  // null restores the screens
};

// QGuiApplication's screens, answered at once; fails without a GUI application.
class ScreenMonitorSource : public MonitorSource {
public:
    void requestMonitors(Reply reply) override;
};
