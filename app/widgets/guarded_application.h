#pragma once
#include <QApplication>

// The application object: an exception escaping an event handler goes to the framework
// error hook instead of ending the program.
class GuardedApplication : public QApplication {
    Q_OBJECT
public:
    GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;
};
