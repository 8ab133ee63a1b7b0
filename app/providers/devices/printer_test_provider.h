#pragma once
#include <QObject>
#include <QString>
#include <functional>

// The receipt and label printers as the screens see them. Connecting and printing belong
// to the printer service; until it is built no printer is connected and nothing prints.
class PrinterTestProvider : public QObject {
    Q_OBJECT
public:
    explicit PrinterTestProvider(QObject* parent = nullptr) : QObject(parent) {}
    // The process-wide state object, made the first time a screen reads it.
    static PrinterTestProvider& instance();

    // Printer failures have no screen of their own: the root shows them as a 4 s error
    // toast on the current page. Nothing is shown while no sink is set.
    static void setErrorToastSink(std::function<void(const QString&)> sink);
    // "[Receipt Printer]" or "[Label Printer]", a blank and the message.
    void _showErrorToast(const QString& source, const QString& message);

signals:
    void changed();
};
