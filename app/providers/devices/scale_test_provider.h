#pragma once
#include <QObject>

// The weighing scales as the screens see them. Slots, links and live weights belong to
// the scale service; until it is built no scale is connected.
class ScaleTestProvider : public QObject {
    Q_OBJECT
public:
    explicit ScaleTestProvider(QObject* parent = nullptr) : QObject(parent) {}
    // The process-wide state object, made the first time a screen reads it.
    static ScaleTestProvider& instance();

signals:
    void changed();
};
