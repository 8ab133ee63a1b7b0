#pragma once
#include <QStringList>
#include <QWidget>
#include <memory>

// The application's entry point, called by the host program with its command line.
// Returns the process exit code.
__attribute__((visibility("default"))) int kalvoroAppMain(int argc, char** argv);

namespace AppEntry {

enum class ProcessRole { main, customerDisplay };

// The customer display only for an argument exactly equal to "--customer-display";
// every other argument is ignored here.
ProcessRole processRole(const QStringList& arguments);

// Everything after the application object exists, with the arguments but the program
// path: the heartbeat, then either the customer-display root alone or the error hooks,
// SQLite, the start-up services, the database warm-up and the root view in the main
// window. Returns the top-level window, which is shown once the event loop runs.
std::unique_ptr<QWidget> start(const QStringList& arguments);

}  // namespace AppEntry
