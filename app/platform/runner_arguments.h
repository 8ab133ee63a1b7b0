#pragma once
#include <QStringList>
#include <cstdint>

// The program's own switches, read from the whole argument list (the program path left out).
// A later switch replaces an earlier one; a value without a leading number, or out of range,
// counts as absent; every other argument is ignored here and handed on to the application.
struct RunnerArguments {
    enum class Role { main, customerDisplay, watchdog };

    bool watchdog = false;
    std::uint32_t parentPid = 0;
    std::int32_t restartCount = 0;
    Role role = Role::main;

    static RunnerArguments parse(const QStringList& arguments);

    // argv[1..] as UTF-8, unchanged; an argument that is not valid UTF-8 becomes empty.
    static QStringList fromCommandLine(int argc, const char* const* argv);
};
