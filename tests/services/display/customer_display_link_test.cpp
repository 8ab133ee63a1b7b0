#include <gtest/gtest.h>

#include <QTcpServer>

#include "display_link_fakes.h"
#include "services/display/json_line_reader.h"
#include "testlib/fuzz.h"

namespace {
// Compared as a string, so a key in another order fails as surely as a wrong value.
const QString kFreshSync =
    R"({"method":"syncState","data":{"viewMode":"cart","shopName":"Kalvoro","cart":{"items":[],"total":"0.00",)"
    R"("welcomeMessage":"WELCOME"},"statusBoard":{"orders":[]},"catalogue":[],"imagePath":null,"theme":"dark",)"
    R"("scale":1.0,"isAdMuted":true}})";
const QString kNoMonitor =
    "Customer Display: NO secondary monitor detected. Aborting launch to prevent main screen overlap.";
}  // namespace

TEST_F(DisplayLinkTest, AFreshServiceGreetsADisplayWithTheDefaultsInKeyOrder) {
    startServer();
    EXPECT_TRUE(console.has("POS Customer Display Server listening on 127.0.0.1:" +
                            QString::number(CustomerDisplayService::port())));
    RawDisplay display(CustomerDisplayService::port());
    ASSERT_TRUE(display.waitForLines(1));
    // The greeting is the first line, sent before anything is asked for.
    EXPECT_EQ(display.lines().first(), kFreshSync);
    EXPECT_TRUE(console.has("Customer Display Client connected"));
    EXPECT_EQ(CustomerDisplayService::connectedDisplayCount(), 1);
}

TEST_F(DisplayLinkTest, ALaterDisplayStartsFromTheCachedStateAndShowCartAlwaysTotalsZero) {
    startServer();
    const Json line = {{"name", "Beef"}, {"qty", "1.250"}, {"price", "KSh 625.00"}};
    // From the expected sync below: the image path, the items, the shop name, the theme, the
    // welcome message and the scale. The total stays "0.00" although the line is priced.
    CustomerDisplayService::showCart(QStringLiteral("/ads/a.png"), Json::array({line}), "Duka", "forest", "Karibu", 1.5);
    CustomerDisplayService::setViewMode("statusBoard");
    CustomerDisplayService::setAdMute(false);
    CustomerDisplayService::updateStatusBoard(Json::array({{{"order_barcode", "ORD-1"}}}));
    CustomerDisplayService::updateCatalogue(Json::array({{{"name", "Tea"}}}));
    // The display connects only after every update, so it sees them only through the cached
    // syncState.
    RawDisplay display(CustomerDisplayService::port());
    ASSERT_TRUE(display.waitForLines(1));
    EXPECT_EQ(display.lines().first(),
              R"({"method":"syncState","data":{"viewMode":"statusBoard","shopName":"Duka","cart":{"items":[{"name":"Beef",)"
              R"("qty":"1.250","price":"KSh 625.00"}],"total":"0.00","welcomeMessage":"Karibu"},"statusBoard":{"orders":)"
              R"([{"order_barcode":"ORD-1"}]},"catalogue":[{"name":"Tea"}],"imagePath":"/ads/a.png","theme":"forest",)"
              R"("scale":1.5,"isAdMuted":false}})");
}

TEST_F(DisplayLinkTest, AWeightIsSentOncePerChangeAndNotReplayedToAReconnectingDisplay) {
    startServer();
    auto display = std::make_unique<RawDisplay>(CustomerDisplayService::port());
    ASSERT_TRUE(display->waitForLines(1));
    CustomerDisplayService::showWeight("Beef", "1.250", "500.00", "625.00", true);
    // A repeat of the previous weight sends nothing, so the four lines are sync, 1.250, 1.300 and
    // the scale marker.
    CustomerDisplayService::showWeight("Beef", "1.250", "500.00", "625.00", true);
    CustomerDisplayService::showWeight("Beef", "1.300", "500.00", "650.00", true);
    CustomerDisplayService::updateScale(1.0);  // a marker: everything before it has arrived
    ASSERT_TRUE(display->waitForLines(4));
    const QStringList lines = display->lines();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[1],
              R"({"method":"showWeight","data":{"itemName":"Beef","weight":"1.250","price":"500.00","total":"625.00","visible":true}})");
    EXPECT_TRUE(lines[2].contains(R"("weight":"1.300")"));

    // Dropping the display and waiting for the count to reach zero makes the next connection a
    // fresh one.
    display.reset();
    ASSERT_TRUE(waitFor([] { return CustomerDisplayService::connectedDisplayCount() == 0; }));
    RawDisplay again(CustomerDisplayService::port());
    ASSERT_TRUE(again.waitForLines(1));
    CustomerDisplayService::showWeight("Beef", "1.300", "500.00", "650.00", true);  // unchanged: still nothing
    CustomerDisplayService::updateScale(1.0);
    ASSERT_TRUE(again.waitForLines(2));
    EXPECT_FALSE(again.lines().join('\n').contains("showWeight"));
    // The last weight is not part of the cached state, so the new greeting carries no weight key.
    EXPECT_FALSE(again.lines().first().contains("weight"));
}

TEST_F(DisplayLinkTest, EventLinesAreFramedAcrossReadsAndABadLineKeepsTheConnection) {
    startServer();
    int completed = 0;
    CustomerDisplayService::onAdCompleted = [&] { ++completed; };
    RawDisplay display(CustomerDisplayService::port());
    ASSERT_TRUE(display.waitForLines(1));
    // One write holds a padded object, a blank line and the first half of a second object; only
    // the first event can fire before the rest arrives.
    display.socket.write("  {\"event\":\"onAdCompleted\"}  \n\n{\"event\":\"onAdCom");
    display.socket.flush();
    ASSERT_TRUE(waitFor([&] { return completed == 1; }));
    // The second half completes the event, and then come a line that is not JSON and an event the
    // service does not handle.
    display.socket.write("pleted\"}\nnot json\n{\"event\":\"other\"}\n");
    display.socket.flush();
    ASSERT_TRUE(waitFor([&] { return completed == 2 && !console.startingWith("Customer Display Callback JSON Error: ").isEmpty(); }));
    // A short extra spin confirms that the unknown event did not count and that the bad line
    // printed exactly one error without closing the connection.
    processEvents(20);
    EXPECT_EQ(completed, 2);
    EXPECT_EQ(console.startingWith("Customer Display Callback JSON Error: ").size(), 1);
    EXPECT_EQ(CustomerDisplayService::connectedDisplayCount(), 1);
    // The server still sends to this display after the bad line.
    CustomerDisplayService::updateTheme("ocean");
    ASSERT_TRUE(display.waitForLines(2));
    EXPECT_EQ(display.lines()[1], R"({"method":"updateTheme","data":{"theme":"ocean"}})");
}

TEST_F(DisplayLinkTest, APeerOfAnotherUserIsClosedWithoutTheState) {
    // The owner check is swapped before the server starts, so the first connection meets it.
    SocketOwner::setInstance(std::make_shared<StrangerOwner>());
    startServer();
    CustomerDisplayService::updateShopName("Duka");
    RawDisplay display(CustomerDisplayService::port());
    ASSERT_TRUE(printed("Customer Display: refused connection from another user."));
    ASSERT_TRUE(waitFor([&] { return display.socket.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(display.lines().isEmpty());
    // Not even the greeting was sent before the close.
    EXPECT_EQ(display.socket.readAll(), QByteArray());
    EXPECT_EQ(CustomerDisplayService::connectedDisplayCount(), 0);
    EXPECT_FALSE(console.has("Customer Display Client connected"));
}

// The kernel asked both ways, its whole table and the lookup of one socket: each names our own
// peer, and neither a connection that does not exist, nor a listener as one.
TEST(SocketOwnerTest, TheKernelNamesOurOwnLoopbackPeerAndNoStranger) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(server.waitForNewConnection(5000));
    std::unique_ptr<QTcpSocket> accepted(server.nextPendingConnection());
    ASSERT_TRUE(waitFor([&] { return client.state() == QAbstractSocket::ConnectedState; }));
    EXPECT_TRUE(SocketOwner::peerIsOurs(*accepted));  // the accepting side sees the client
    EXPECT_TRUE(SocketOwner::peerIsOurs(client));     // and the client the server's end
    struct Way {
        const char* name;
        std::shared_ptr<SocketOwner> owner;
    };
    for (const auto& way : {Way{"table", std::make_shared<ProcSocketOwner>()},
                            Way{"lookup", std::make_shared<DiagSocketOwner>()}}) {
        SCOPED_TRACE(way.name);
        SocketOwner& o = *way.owner;
        // The four-tuple is given from the client's side: its local end first, then the server's
        // end.
        const auto owner = o.ownerOf(client.localAddress(), client.localPort(), client.peerAddress(), client.peerPort());
        ASSERT_TRUE(owner.has_value());
        EXPECT_EQ(*owner, SocketOwner::currentUser());
        EXPECT_EQ(o.ownerOf(accepted->localAddress(), accepted->localPort(), accepted->peerAddress(),
                            accepted->peerPort()),
                  SocketOwner::currentUser());
        // No socket joins these two ends.
        EXPECT_FALSE(o.ownerOf(client.localAddress(), client.localPort(), client.peerAddress(),
                               quint16(client.peerPort() + 1))
                         .has_value());
        // The listener's end with a port nobody connected from: no connection, though a listener.
        EXPECT_FALSE(o.ownerOf(accepted->localAddress(), accepted->localPort(), client.localAddress(),
                               quint16(client.localPort() + 1))
                         .has_value());
    }
}

// What one launch does for each monitor answer, with and without force.
TEST_F(DisplayLinkTest, LaunchFollowsTheMonitorsAndForce) {
    struct Case {
        const char* name;
        FakeMonitors::Mode mode;
        int count;
        bool force;
        bool started;
        QStringList said;
    };
    const QString starting2 = "Starting Customer Display process (Hardware: 2 monitor(s))...";
    // Without force, a launch needs at least two monitors. A failed enumeration counts as none,
    // and a hang first prints the timeout; a forced launch still starts and reports the count it
    // has, 0 after a hang.
    const std::vector<Case> cases = {
        {"one monitor", FakeMonitors::answers, 1, false, false, {kNoMonitor}},
        {"one monitor, forced", FakeMonitors::answers, 1, true, true,
         {"Starting Customer Display process (Hardware: 1 monitor(s))..."}},
        {"two monitors", FakeMonitors::answers, 2, false, true, {starting2}},
        {"enumeration fails", FakeMonitors::fails, 0, false, false, {kNoMonitor}},
        {"enumeration hangs", FakeMonitors::hangs, 0, false, false,
         {"Customer Display: Hardware detection timeout.", kNoMonitor}},
        {"enumeration hangs, forced", FakeMonitors::hangs, 0, true, true,
         {"Customer Display: Hardware detection timeout.",
          "Starting Customer Display process (Hardware: 0 monitor(s))..."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        monitors->mode = c.mode;
        monitors->setCount(c.count);
        // Both are cleared for each case, so each case is judged only on its own output.
        starter->starts.clear();
        console.clear();
        runTask(CustomerDisplayService::launchDisplayProcess(c.force));
        EXPECT_EQ(console.lines(), c.said);
        ASSERT_EQ(starter->starts.size(), c.started ? 1u : 0u);
        if (c.started) {
            // The display runs as this same executable with --customer-display.
            EXPECT_EQ(starter->starts[0].program, QCoreApplication::applicationFilePath());
            EXPECT_EQ(starter->starts[0].arguments, QStringList{"--customer-display"});
        }
    }
    // An answer after the time-out changes nothing.
    for (auto& reply : monitors->unanswered) reply(QList<MonitorSource::Monitor>{{"late", 1, 1}, {"late", 1, 1}});
    // The only start left is from the last case, the forced hang, so the late replies from hung
    // enumerations started nothing.
    processEvents(5);
    EXPECT_EQ(starter->starts.size(), 1u);
}

TEST_F(DisplayLinkTest, AConnectedDisplayStopsAnUnforcedLaunchAndAFailedStartIsPrinted) {
    startServer();
    RawDisplay display(CustomerDisplayService::port());
    ASSERT_TRUE(display.waitForLines(1));
    console.clear();
    runTask(CustomerDisplayService::launchDisplayProcess());
    EXPECT_EQ(console.lines(), QStringList{"Customer Display is already active. Launch aborted."});
    EXPECT_TRUE(starter->starts.empty());

    starter->failure = "execve failed";
    console.clear();
    // Force starts the process even with a display connected, and the starter's failure text is
    // printed.
    runTask(CustomerDisplayService::launchDisplayProcess(true));
    EXPECT_EQ(starter->starts.size(), 1u);
    EXPECT_TRUE(console.has("Failed to launch Customer Display process: execve failed"));
}

TEST_F(DisplayLinkTest, TheFirstLaunchWaitsForADisplayThatReconnectsByItself) {
    auto timing = quickTiming();
    timing.launchWaitMs = 300;
    startServer(timing);
    // A display that connects within launchWaitMs of startup makes the first launch unnecessary.
    RawDisplay display(CustomerDisplayService::port());  // an old display process comes back
    ASSERT_TRUE(printed("Existing Customer Display reconnected, skipping launch."));
    EXPECT_TRUE(starter->starts.empty());

    CustomerDisplayService::resetForTests(0, quickTiming());
    timing.launchWaitMs = 20;
    // With a 20 ms wait and no display, the first launch goes ahead.
    startServer(timing);
    ASSERT_TRUE(waitFor([&] { return starter->starts.size() == 1; }));
}

TEST_F(DisplayLinkTest, TheHealthCheckRelaunchesOnlyWhileNoDisplayIsConnected) {
    auto timing = quickTiming();
    timing.healthCheckMs = 40;
    startServer(timing);
    const QString watchdog =
        "Customer Display Watchdog: No active instance connected. Verifying hardware & relaunching...";
    ASSERT_TRUE(printed(watchdog));
    ASSERT_TRUE(waitFor([&] { return !starter->starts.empty(); }));
    RawDisplay display(CustomerDisplayService::port());
    ASSERT_TRUE(display.waitForLines(1));
    processEvents(20);
    const auto before = starter->starts.size();
    console.clear();
    QElapsedTimer t;
    t.start();
    // waitFor with a predicate that never holds serves as a timed event spin.
    waitFor([] { return false; }, 200);  // five checks with a display connected
    EXPECT_FALSE(console.has(watchdog));
    EXPECT_EQ(starter->starts.size(), before);
}

TEST_F(DisplayLinkTest, TheLastDisplayLeavingSchedulesARelaunchThatAReturnCancels) {
    auto timing = quickTiming();
    timing.relaunchMs = 150;
    startServer(timing);
    auto first = std::make_unique<RawDisplay>(CustomerDisplayService::port());
    auto second = std::make_unique<RawDisplay>(CustomerDisplayService::port());
    ASSERT_TRUE(first->waitForLines(1) && second->waitForLines(1));
    const QString scheduling = "Customer Display client disconnected. Scheduling auto-relaunch check...";
    const QString dead = "Customer Display process appears dead. Auto-relaunching...";

    // One of two displays leaving schedules nothing.
    first.reset();
    ASSERT_TRUE(waitFor([] { return CustomerDisplayService::connectedDisplayCount() == 1; }));
    EXPECT_FALSE(console.has(scheduling));  // another display remains

    second.reset();
    ASSERT_TRUE(printed(scheduling));
    RawDisplay back(CustomerDisplayService::port());  // comes back within the wait
    ASSERT_TRUE(back.waitForLines(1));
    // 300 ms is twice relaunchMs, so a relaunch that had not been cancelled would have fired by
    // now.
    waitFor([] { return false; }, 300);
    EXPECT_FALSE(console.has(dead));
    EXPECT_TRUE(starter->starts.empty());

    // abort drops the connection at once, so the display leaves with no return.
    back.socket.abort();
    ASSERT_TRUE(printed(dead));
    ASSERT_TRUE(waitFor([&] { return starter->starts.size() == 1; }));
}

TEST_F(DisplayLinkTest, ATakenPortLeavesTheSendersCachingAndNothingLaunched) {
    QTcpServer squatter;
    // The squatter holds the port, so init has to fail to listen.
    ASSERT_TRUE(squatter.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
    auto timing = quickTiming();
    timing.launchWaitMs = 10;
    timing.healthCheckMs = 20;
    CustomerDisplayService::resetForTests(squatter.serverPort(), timing);
    runTask(CustomerDisplayService::init());
    EXPECT_FALSE(CustomerDisplayService::isServerRunning());
    EXPECT_FALSE(console.startingWith("Customer Display Server Error: ").isEmpty());
    CustomerDisplayService::updateShopName("Duka");
    // With no server, the state still caches, ready for a later sync.
    EXPECT_EQ(CustomerDisplayService::syncStateData()["shopName"], "Duka");
    // Far longer than the 10 ms launch wait and the 20 ms health check, yet nothing is launched
    // while the server is down.
    waitFor([] { return false; }, 100);
    EXPECT_TRUE(starter->starts.empty());
}

TEST_F(DisplayLinkTest, InitTwiceKeepsOneServer) {
    startServer();
    const quint16 port = CustomerDisplayService::port();
    runTask(CustomerDisplayService::init());
    EXPECT_EQ(CustomerDisplayService::port(), port);
    // The second init neither moves the port nor listens again.
    EXPECT_EQ(console.startingWith("POS Customer Display Server listening").size(), 1);
}

TEST_F(DisplayLinkTest, MonitorsAreListedForTheSettings) {
    // Sizes are truncated, not rounded: 1920.7 shows as 1920. A monitor with an empty name is
    // listed as "Monitor".
    monitors->monitors = {{"HDMI-1", 1920.7, 1080.2}, {"", 1280, 800}};
    EXPECT_EQ(CustomerDisplayService::getAvailableDisplays(), (QStringList{"HDMI-1 (1920x1080)", "Monitor (1280x800)"}));
    // A failing and a hanging enumeration both give the single fallback entry.
    for (auto mode : {FakeMonitors::fails, FakeMonitors::hangs}) {
        monitors->mode = mode;
        EXPECT_EQ(CustomerDisplayService::getAvailableDisplays(), QStringList{"Monitor detection failed"});
    }
}

TEST(JsonLineReaderTest, FramesLinesAcrossReads) {
    struct Case {
        const char* name;
        std::vector<QByteArray> reads;
        QStringList objects;  // dumped, in order
        int errors;
    };
    const QByteArray bee = "\xf0\x9f\x90\x9d";  // 4 bytes, split below
    // Only objects count: "[1,2]" and "42" are valid JSON but still errors, and "nope" is the
    // third. A line with a broken character is an error, but its line end still closes it, so the
    // next line reads.
    const std::vector<Case> cases = {
        {"two in one read", {"{\"a\":1}\n{\"b\":2}\n"}, {R"({"a":1})", R"({"b":2})"}, 0},
        {"one over three reads", {"{\"a\"", ":", "1}\n"}, {R"({"a":1})"}, 0},
        {"a character split between reads",
         {"{\"name\":\"Nyama " + bee.left(2), bee.mid(2) + "\"}\n"},
         {QString::fromUtf8("{\"name\":\"Nyama " + bee + "\"}")},
         0},
        {"white space and blank lines", {"  \t{\"a\":1} \r\n\n   \n"}, {R"({"a":1})"}, 0},
        {"not an object, then an object", {"[1,2]\n42\nnope\n{\"a\":1}\n"}, {R"({"a":1})"}, 3},
        {"no line end yet", {"{\"a\":1}"}, {}, 0},
        {"a broken character keeps its line end", {"\xf0\x9f", "\n{\"a\":1}\n"}, {R"({"a":1})"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JsonLineReader reader;
        QStringList objects;
        int errors = 0;
        for (const auto& read : c.reads)
            for (const auto& line : reader.feed(read)) {
                // Each line yields either an object or non-empty error text, never both.
                if (line.object) {
                    objects << dumpJson(*line.object);
                } else {
                    ++errors;
                    EXPECT_FALSE(line.error.isEmpty());
                }
            }
        EXPECT_EQ(objects, c.objects);
        EXPECT_EQ(errors, c.errors);
    }
}

TEST(JsonLineReaderTest, SurvivesHostileBytesAndReadsTheNextGoodLine) {
    Fuzz fuzz;
    JsonLineReader reader;
    for (int i = 0; i < 3000; ++i) {
        // Half the chunks are random bytes and half are mutations of a real event, and 40% of
        // chunks end in a line feed, so lines span chunks.
        QByteArray chunk = fuzz.chance(50) ? fuzz.bytes(64) : fuzz.mutate(R"({"event":"onAdCompleted"})");
        if (fuzz.chance(40)) chunk += '\n';
        // No byte sequence may produce a line that has neither an object nor an error.
        for (const auto& line : reader.feed(chunk)) EXPECT_TRUE(line.object || !line.error.isEmpty());
    }
    // Whatever was left, one line end closes it and the next line reads.
    reader.feed("\n");
    // After the extra line end has closed any leftover, exactly one clean line must give exactly
    // one object.
    const auto lines = reader.feed("{\"event\":\"onAdCompleted\"}\n");
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_TRUE(lines[0].object.has_value()) << lines[0].error.toStdString();
    EXPECT_EQ((*lines[0].object)["event"], "onAdCompleted");
}

// A reader with a bound keeps no line longer than it: whole or still open, such a line ends
// the reading, while any number of lines within it go on being read.
TEST(JsonLineReaderTest, ALineLongerThanTheBoundEndsTheReading) {
    const qsizetype bound = 64;
    const QByteArray event = R"({"event":"onAdCompleted"})";
    struct Case {
        const char* name;
        std::vector<QByteArray> reads;
        int objects;
        bool overflowed;
    };
    // The bound counts the line's bytes without its line end: the event is 25 bytes, so 39 spaces
    // plus it make 64, which passes. Many short lines pass, because the bound is per line and not
    // per stream.
    const std::vector<Case> cases = {
        {"open, exactly the bound", {QByteArray(bound, ' ')}, 0, false},
        {"open, one byte more", {QByteArray(bound + 1, ' ')}, 0, true},
        {"open, growing over many reads", std::vector<QByteArray>(20, QByteArray(8, 'x')), 0, true},
        {"whole, exactly the bound", {QByteArray(bound - event.size(), ' ') + event + '\n'}, 1, false},
        {"whole, one byte more, then a good line",
         {QByteArray(bound + 1 - event.size(), ' ') + event + '\n' + event + '\n'}, 0, true},
        {"a good line, then one that runs on", {event + '\n' + QByteArray(bound + 1, 'x')}, 1, true},
        {"many short lines, far more than the bound in all",
         std::vector<QByteArray>(50, event + '\n' + event + '\n'), 100, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JsonLineReader reader(bound);
        int objects = 0;
        for (const auto& read : c.reads)
            for (const auto& line : reader.feed(read)) objects += line.object ? 1 : 0;
        EXPECT_EQ(objects, c.objects);
        EXPECT_EQ(reader.overflowed(), c.overflowed);
        // Even after an overflow, the reader never keeps more than the bound.
        EXPECT_LE(reader.pending(), bound);
        // Once overflowed, even a good line reads nothing.
        if (c.overflowed) { EXPECT_TRUE(reader.feed(event + '\n').empty()); }  // nothing more is read
    }
}
