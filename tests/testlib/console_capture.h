#pragma once
#include <QString>
#include <QStringList>

// Records what the code prints on the console (qDebug, qInfo, qWarning) while it lives.
class ConsoleCapture {
public:
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    const QStringList& lines() const { return lines_; }
    // Lines that start with the prefix.
    QStringList startingWith(const QString& prefix) const;
    bool has(const QString& line) const { return lines_.contains(line); }
    void clear() { lines_.clear(); }

private:
    QStringList lines_;
};
