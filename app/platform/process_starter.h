#pragma once
#include <QString>
#include <QStringList>
#include <memory>

// Starts a program as a new, independent process: no shell, its output not read, its end
// not awaited.
class ProcessStarter {
public:
    virtual ~ProcessStarter() = default;
    // False with the reason in `error` when the process could not be started.
    virtual bool startDetached(const QString& program, const QStringList& arguments, QString* error) = 0;

    static ProcessStarter& instance();
    static void setInstance(std::shared_ptr<ProcessStarter> starter);  // null restores QProcess
};

class QProcessStarter : public ProcessStarter {
public:
    bool startDetached(const QString& program, const QStringList& arguments, QString* error) override;
};
