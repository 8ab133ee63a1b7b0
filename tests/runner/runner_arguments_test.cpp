/*
 * Table tests for the command-line reading that picks a process role and its numbers, for turning
 * argv into the list handed on to started processes, and for where the customer display window is
 * placed. Each case is traced by its arguments or its name, so a failing row shows directly.
 */
#include <gtest/gtest.h>

#include "platform/runner_arguments.h"
#include "platform/window_placement.h"

using Role = RunnerArguments::Role;

TEST(RunnerArguments, SwitchesRolesAndValues) {
    struct Case {
        QStringList arguments;
        Role role;
        std::uint32_t parentPid;
        std::int32_t restartCount;
    };
    const std::vector<Case> cases = {
        {{}, Role::main, 0, 0},
        {{"--restart-count=2"}, Role::main, 0, 2},
        {{"--customer-display"}, Role::customerDisplay, 0, 0},
        {{"--customer-display=1", "--Customer-Display"}, Role::main, 0, 0},
        // The watchdog wins over the display, in either order.
        {{"--watchdog", "--customer-display"}, Role::watchdog, 0, 0},
        {{"--customer-display", "--watchdog", "--parent-pid=4242", "--restart-count=3"}, Role::watchdog, 4242, 3},
        {{"--watchdogs"}, Role::main, 0, 0},
        // A later switch replaces an earlier one.
        {{"--restart-count=1", "--restart-count=2"}, Role::main, 0, 2},
        // Read as the C library reads numbers: blanks and a sign first, up to the first non-digit.
        {{"--restart-count= +4", "--parent-pid=17abc"}, Role::main, 17, 4},
        {{"--restart-count=-1"}, Role::main, 0, -1},
        // No leading number, or out of range: as if the switch were absent.
        {{"--restart-count=2", "--restart-count=abc"}, Role::main, 0, 2},
        {{"--restart-count="}, Role::main, 0, 0},
        {{"--restart-count=2", "--restart-count=99999999999"}, Role::main, 0, 2},
        {{"--parent-pid=9", "--parent-pid=-1"}, Role::main, 9, 0},
        {{"--parent-pid=4294967295"}, Role::main, 4294967295u, 0},
        {{"--parent-pid=4294967296"}, Role::main, 0, 0},
        {{"--parent-pid=99999999999999999999999"}, Role::main, 0, 0},
        {{"--parent-pid"}, Role::main, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const RunnerArguments a = RunnerArguments::parse(c.arguments);
        EXPECT_EQ(a.role, c.role);
        // The `watchdog` flag always agrees with the role.
        EXPECT_EQ(a.watchdog, c.role == Role::watchdog);
        EXPECT_EQ(a.parentPid, c.parentPid);
        EXPECT_EQ(a.restartCount, c.restartCount);
    }
}

TEST(RunnerArguments, TheCommandLineIsHandedOnAsUtf8WithoutTheProgramPath) {
    const char* argv[] = {"/opt/kalvoro/kalvoro_pos", "--restart-count=2", "Caf\xc3\xa9 \xe2\x82\xac", "",
                          "bad\xff\xfe", "--data-dir"};
    // An argument that is not valid UTF-8 arrives as an empty string, and the program path at
    // argv[0] is dropped.
    EXPECT_EQ(RunnerArguments::fromCommandLine(6, argv),
              (QStringList{"--restart-count=2", QStringLiteral("Café €"), "", "", "--data-dir"}));
    // With a count of 1 only the program path is present, so the list is empty.
    EXPECT_TRUE(RunnerArguments::fromCommandLine(1, argv).isEmpty());
}

TEST(WindowPlacement, TheCustomerDisplayTakesTheFirstScreenThatIsNotThePrimary) {
    using WindowPlacement::Screen;
    struct Case {
        const char* name;
        QList<Screen> screens;
        int screen;
        QRect expected;
    };
    const QRect left(0, 0, 1280, 800), middle(1280, 0, 1920, 1080), right(3200, 0, 1024, 600);
    const std::vector<Case> cases = {
        {"second screen", {{left, true}, {middle, false}}, 1, middle},
        {"primary listed second", {{middle, false}, {left, true}}, 0, middle},
        {"three, primary in the middle", {{left, false}, {middle, true}, {right, false}}, 0, left},
        {"one screen: 1024 x 768 centred", {{QRect(0, 0, 1280, 800), true}}, 0, QRect(128, 16, 1024, 768)},
        {"one odd screen: halves truncated", {{QRect(0, 0, 1921, 1081), true}}, 0, QRect(448, 156, 1024, 768)},
        {"a primary that is not at the origin", {{QRect(1920, 0, 1920, 1080), true}}, 0, QRect(2368, 156, 1024, 768)},
        {"a screen smaller than the window", {{QRect(0, 0, 800, 600), true}}, 0, QRect(-112, -84, 1024, 768)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // `screen` is the index of the chosen screen in the list passed in.
        const auto placement = WindowPlacement::customerDisplay(c.screens);
        EXPECT_EQ(placement.screen, c.screen);
        EXPECT_EQ(placement.geometry, c.expected);
    }
}
