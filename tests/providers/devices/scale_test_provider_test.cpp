/*
 * Tests the scale provider against a host channel that the fixture plays itself. The fixture's
 * handler records every method call with its arguments, answers serial connects with true or a
 * thrown channel error, and answers Aclas connects with false. Weight data and disconnects are
 * pushed back into the provider through sendToApplication. Slot configurations are stored in the
 * database's hardware-config table under scale_configs_v4, with a single scale_config_v3 record
 * read as legacy input. Time-based behaviour is driven by advancing the test environment's clock
 * and by calling the provider's data-flow check and reconnect tick directly.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>


#include "platform/method_channel.h"
#include "providers/devices/scale_test_provider.h"
#include "services/database/database_service.h"
#include "testlib/console_capture.h"
#include "testlib/test_env.h"

namespace {

// The port lister reports this port by default, so start-up reconnects and test connects find it.
const QString kPort = QStringLiteral("/dev/ttyFAKE0");

// The host side of the scale channel played by the test: records calls, answers connects.
class ScaleProviderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every call is appended to hostCalls before it is answered, so tests can check both which
        // methods ran and their arguments.
        channel.setMethodCallHandler([this](const QString& method, const QVariant& args) -> QCoro::Task<QVariant> {
            hostCalls.append({method, args.toMap()});
            if (method == QLatin1String("connectWindowsSerial")) {
                // With refuse set, the connect throws a channel error instead of returning true,
                // driving the provider's failure path.
                if (refuse) throw MethodChannelError(QStringLiteral("CONNECTION_FAILED"), QStringLiteral("System Error Code: 2"));
                co_return QVariant(true);
            }
            if (method == QLatin1String("connectAclas")) co_return QVariant(false);
            co_return QVariant();
        });
    }
    void TearDown() override {
        provider.reset();
        channel.setMethodCallHandler({});
    }
    ScaleTestProvider& make(bool start = true) {
        // Each call replaces the previous provider, so a test can store new configs and then make
        // a fresh one.
        provider = std::make_unique<ScaleTestProvider>();
        provider->setTiming({100, 1, 1, 1});
        // The lister reads the fixture's ports member each time it is called, so tests control
        // which ports count as available.
        provider->setPortLister([this] { return ports; });
        // make(false) skips start, so a test can call _loadConfigs itself and check what it
        // returns.
        if (start) provider->start();
        return *provider;
    }
    void onData(const QVariant& args) { channel.sendToApplication(QStringLiteral("onData"), args); }
    QStringList methods() const {
        QStringList m;
        for (const auto& c : hostCalls) m << c.first;
        return m;
    }
    QList<Json> logRows() { return QList<Json>(); }

    TestEnv env;
    MethodChannel channel{QStringLiteral("com.qvd.kalvoro/usb_scale")};
    std::unique_ptr<ScaleTestProvider> provider;
    QList<std::pair<QString, QVariantMap>> hostCalls;
    QStringList ports{kPort};
    bool refuse = false;
};

// Builds a slot saved as a Windows serial link on the given port with parsing method 2, the shape
// that start-up tries to relink.
ScaleConfig savedSerial(const QString& name, bool enabled, const QString& port) {
    ScaleConfig c(name, enabled);
    c.lastAddress = port;
    c.lastType = ScaleType::windowsSerial;
    c.parsingMethod = ScaleParsingMethod::method2;
    return c;
}

// Overwrites the stored v4 slot list; it has to run before make for start-up to read it.
void store(const QList<ScaleConfig>& configs) {
    Json list = Json::array();
    for (const auto& c : configs) list.push_back(c.toJson());
    DatabaseService::instance().saveHardwareConfig(QStringLiteral("scale_configs_v4"), dumpJson(list));
}

}  // namespace

// With nothing stored, the three created slots stay as they are and only slot 1 is enabled; a
// rename then saves all three.
TEST_F(ScaleProviderTest, EmptyTableKeepsTheCreatedSlotsAndTheFirstSaveWritesThree) {
    auto& p = make();
    EXPECT_EQ(p.scale(0).config.name, QStringLiteral("Scale 1"));
    EXPECT_TRUE(p.scale(0).config.isEnabled);
    EXPECT_FALSE(p.scale(1).config.isEnabled);
    EXPECT_EQ(p.scale(2).config.name, QStringLiteral("Scale 3"));
    p.setScaleName(1, QStringLiteral("Deli"));
    // The getter returns an optional, and dereferencing it relies on the rename having written the
    // key.
    const Json saved = parseJson(*DatabaseService::instance().getHardwareConfig("scale_configs_v4"));
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[1]["name"], "Deli");
}

TEST_F(ScaleProviderTest, LoadingReplacesSlotsInOrderAndStopsAtABadEntry) {
    // Two entries replace slots 1 and 2 in order, and slot 3 keeps its created name.
    Json list = Json::array({ScaleConfig(QStringLiteral("A"), true).toJson(), ScaleConfig(QStringLiteral("B"), true).toJson()});
    DatabaseService::instance().saveHardwareConfig("scale_configs_v4", dumpJson(list));
    auto& p = make(false);
    EXPECT_TRUE(p._loadConfigs());
    EXPECT_EQ(p.scale(1).config.name, QStringLiteral("B"));
    EXPECT_EQ(p.scale(2).config.name, QStringLiteral("Scale 3"));

    Json bad = savedSerial("X", true, kPort).toJson();
    // This parsing method is not accepted, so loading fails on the second entry.
    bad["parsing_method"] = 16;
    list = Json::array({savedSerial("Y", true, kPort).toJson(), bad});
    DatabaseService::instance().saveHardwareConfig("scale_configs_v4", dumpJson(list));
    ConsoleCapture console;
    auto& q = make();
    processEvents(100);
    EXPECT_EQ(q.scale(0).config.name, QStringLiteral("Y"));  // replaced before the failure
    // Loading stops at the bad entry, so slot 2 keeps its created name, and the failure is logged
    // exactly once.
    EXPECT_EQ(q.scale(1).config.name, QStringLiteral("Scale 2"));
    EXPECT_FALSE(methods().contains(QStringLiteral("connectWindowsSerial")));  // no start-up link
    EXPECT_EQ(console.startingWith(QStringLiteral("Error loading scale configs: ")).size(), 1);
}

TEST_F(ScaleProviderTest, LegacyRecordBecomesSlotOne) {
    // Without its zero command field, the v3 record is migrated into slot 1. The migrated slot
    // gets the name Scale 1 and is enabled whatever the record held. It also gets default zero and
    // tare commands, and the result is saved under the v4 key.
    Json legacy = ScaleConfig(QStringLiteral("Old"), false).toJson();
    legacy.erase("zero_command_hex");
    DatabaseService::instance().saveHardwareConfig("scale_config_v3", dumpJson(legacy));
    auto& p = make(false);
    ASSERT_TRUE(p._loadConfigs());
    EXPECT_EQ(p.scale(0).config.name, QStringLiteral("Scale 1"));
    EXPECT_TRUE(p.scale(0).config.isEnabled);
    EXPECT_EQ(p.scale(0).config.zeroCommandHex, QStringLiteral("AB0001E2408003000000000051"));
    EXPECT_EQ(p.scale(0).config.tareCommandHex, QStringLiteral("01230000000023"));
    EXPECT_TRUE(DatabaseService::instance().getHardwareConfig("scale_configs_v4").has_value());
}

TEST_F(ScaleProviderTest, StartUpLinksAListedPortAndZeroesIt) {
    // An enabled slot whose port is listed is linked during start-up and then zeroed.
    store({savedSerial("Scale 1", true, kPort)});
    auto& p = make();
    processEvents(400);
    EXPECT_TRUE(p.isConnected());
    EXPECT_EQ(p.activeScaleType(), ScaleType::windowsSerial);
    const QStringList m = methods();
    EXPECT_TRUE(m.contains(QStringLiteral("connectWindowsSerial")));
    EXPECT_TRUE(m.contains(QStringLiteral("zero")));  // auto-zero after the link
    // Slot index 0 goes to the host as slot 1, alongside the port and a 9600 baud rate.
    EXPECT_EQ(hostCalls[m.indexOf("connectWindowsSerial")].second,
              (QVariantMap{{"path", kPort}, {"baudRate", 9600}, {"slot", 1}}));
}

TEST_F(ScaleProviderTest, StartUpSkipsAPortThatIsNotListed) {
    // The saved port is missing from the lister's list, so start-up logs a skip and makes no link.
    store({savedSerial("Scale 1", true, QStringLiteral("/dev/ttyGONE"))});
    ConsoleCapture console;
    auto& p = make();
    processEvents(200);
    EXPECT_FALSE(p.isConnected());
    EXPECT_TRUE(console.has(QStringLiteral(
        "Scale Slot 1: Port /dev/ttyGONE not found in available COM ports. Skipping reconnect.")));
}

TEST_F(ScaleProviderTest, SavedTypesThatNeverLink) {
    // Each pass stores a config of that type and makes a fresh provider. autoConnect must return
    // false without leaving the slot in a connecting state.
    for (ScaleType type : {ScaleType::bluetoothClassic, ScaleType::usbSerial}) {
        ScaleConfig c = savedSerial("Scale 1", true, kPort);
        c.lastType = type;
        store({c});
        auto& p = make(false);
        p._loadConfigs();
        EXPECT_FALSE(runTask(p.autoConnect(0)));
        EXPECT_FALSE(p.isConnecting());
    }
}

TEST_F(ScaleProviderTest, OnDataRoutingBySlot) {
    auto& p = make();
    p.setParsingMethod(ScaleParsingMethod::method1);
    int changes = 0;
    QObject::connect(&p, &ScaleTestProvider::changed, [&] { ++changes; });
    // Host slots are numbered from 1 over three slots, so slot 0 and slot 4 fall outside the range
    // and change nothing.
    onData(QVariantMap{{"slot", 0}, {"data", QByteArray("1\n")}});
    onData(QVariantMap{{"slot", 4}, {"data", QByteArray("2\n")}});
    EXPECT_EQ(changes, 0);
    onData(QVariantMap{{"data", QByteArray("3.25\n")}});  // no slot: slot 1
    EXPECT_DOUBLE_EQ(p.netWeight(), 3.25);
    // The two decimals match the two digits after the point in 3.25.
    EXPECT_EQ(p.decimals(), 2);
    EXPECT_TRUE(p.isDataFlowing());
    // Host slot 2 lands in slot index 1, whose gross weight holds the reading.
    onData(QVariantMap{{"slot", 2}, {"data", QByteArray("4\n")}});
    EXPECT_DOUBLE_EQ(p.scale(1).grossWeight, 4);
}

TEST_F(ScaleProviderTest, APortHeldByAnotherSlotIsRefused) {
    auto& p = make();
    runTask(p.connectWindowsSerialScale(kPort, 0));
    ASSERT_TRUE(p.scale(0).isConnected);
    try {
        // The second slot asks for the port that slot index 0 holds. It is rejected with an
        // AppError, and slot 1 never becomes connecting while the first link stays up.
        runTask(p.connectWindowsSerialScale(kPort, 1));
        FAIL();
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Port /dev/ttyFAKE0 is already in use by another scale slot."));
    }
    EXPECT_TRUE(p.scale(0).isConnected);
    EXPECT_FALSE(p.scale(1).isConnected);
    EXPECT_FALSE(p.scale(1).isConnecting);
}

TEST_F(ScaleProviderTest, AFailedLinkLeavesTheSlotIdleAndPassesTheError) {
    auto& p = make();
    refuse = true;
    // The channel error reaches the caller unchanged, and both the connected and connecting flags
    // end false.
    EXPECT_THROW(runTask(p.connectWindowsSerialScale(kPort, 0)), MethodChannelError);
    EXPECT_FALSE(p.isConnected());
    EXPECT_FALSE(p.isConnecting());
}

TEST_F(ScaleProviderTest, TareAndZero) {
    auto& p = make();
    // Unlinked: software tare.
    onData(QVariantMap{{"data", QByteArray("2.0\n")}});
    runTask(p.tare());
    EXPECT_DOUBLE_EQ(p.netWeight(), 0);

    runTask(p.connectWindowsSerialScale(kPort, 0));
    onData(QVariantMap{{"data", QByteArray("1.5\n")}});
    hostCalls.clear();
    // When linked, zero sends a single zero call to the host and leaves the tare at 0.
    runTask(p.zero());
    EXPECT_EQ(methods(), QStringList{"zero"});
    EXPECT_EQ(p.selected().tareWeight, 0);
    hostCalls.clear();
    runTask(p.tare());  // the channel sends nothing to the scale, so the tare is kept here
    EXPECT_EQ(methods(), QStringList{"tare"});
    // The 1.5 reading is kept as the tare, so net = 1.5 - 1.5 = 0.
    EXPECT_DOUBLE_EQ(p.selected().tareWeight, 1.5);
    EXPECT_DOUBLE_EQ(p.netWeight(), 0);
}

TEST_F(ScaleProviderTest, TareCommandsAsTextAndBadHex) {
    auto& p = make();
    // A command given as text with the hex flag off is still stored in hex: T is 0x54 in ASCII.
    p.setTareCommandAscii(QStringLiteral("T"));
    p.setIsTareCommandHex(false);
    EXPECT_EQ(p.tareCommandHex(), QStringLiteral("54"));
    EXPECT_EQ(p.tareCommandDisplay(), QStringLiteral("T"));
    // Applying a BLE profile replaces the zero command; the two profiles shown give a text display
    // and a hex display.
    p.applyBleProfile(QStringLiteral("SENSODROID"));
    EXPECT_EQ(p.zeroCommandDisplay(), QStringLiteral("Z"));
    p.applyBleProfile(QStringLiteral("PS6"));
    EXPECT_EQ(p.zeroCommandDisplay(), QStringLiteral("AB0001E2408003000000000051"));
    EXPECT_EQ(p.bleConfig().writeCharacteristicUuid, QStringLiteral("fff2"));
}

TEST_F(ScaleProviderTest, DataFlowMonitorMarksSilenceAndResetsAfter20s) {
    auto& p = make();
    runTask(p.connectWindowsSerialScale(kPort, 0));
    onData(QVariantMap{{"data", QByteArray("1\n")}});
    ASSERT_TRUE(p.isDataFlowing());
    // Six seconds without data clears the data-flowing flag, but the link is kept.
    env.clock().advanceSecs(6);
    p._checkDataFlow();
    EXPECT_FALSE(p.isDataFlowing());
    EXPECT_TRUE(p.isConnected());
    // Fifteen more seconds makes 21 since the last data, past the 20s limit, so the check drops
    // the link and logs the timeout.
    env.clock().advanceSecs(15);
    ConsoleCapture console;
    p._checkDataFlow();
    processEvents(50);
    EXPECT_FALSE(p.isConnected());
    EXPECT_EQ(console.startingWith(QStringLiteral("Scale Error: Data timeout (20s) on Scale 1 (Scale 1).")).size(), 1);
    // The reconnect timer links it again.
    hostCalls.clear();
    // The port is still saved, so the reconnect tick links the slot again.
    p._reconnectTick();
    processEvents(100);
    EXPECT_TRUE(p.isConnected());
}

TEST_F(ScaleProviderTest, TransportLossAndForget) {
    auto& p = make();
    channel.sendToApplication(QStringLiteral("onDisconnected"), QVariant());  // idle: nothing
    runTask(p.connectWindowsSerialScale(kPort, 0));
    // A disconnect that names host slot 1 drops slot index 0's link.
    channel.sendToApplication(QStringLiteral("onDisconnected"), QVariantMap{{"slot", 1}});
    EXPECT_FALSE(p.isConnected());
    runTask(p.connectWindowsSerialScale(kPort, 0));
    // Forgetting clears the saved address, so the next reconnect tick has nothing to link and
    // makes no host call.
    runTask(p.forgetDevice());
    EXPECT_FALSE(p.isConnected());
    EXPECT_FALSE(p.selected().config.lastAddress);
    hostCalls.clear();
    p._reconnectTick();
    processEvents(50);
    EXPECT_TRUE(hostCalls.isEmpty());
}

TEST_F(ScaleProviderTest, BleLinksFailOnThisTerminal) {
    auto& p = make();
    // In this test environment, BLE and Aclas USB links throw AppError and leave no connecting
    // state behind.
    EXPECT_THROW(runTask(p.connectBleScale(QStringLiteral("AA:BB"), 0)), AppError);
    EXPECT_FALSE(p.isConnected());
    EXPECT_FALSE(p.isConnecting());
    EXPECT_THROW(runTask(p.connectAclasUsbScale(2, 0)), AppError);
}

TEST_F(ScaleProviderTest, PeripheralsExportAndImport) {
    store({ScaleConfig(QStringLiteral("Deli"), true)});
    auto& p = make();
    // The export holds the slot list as a JSON string under its key, not as a nested array.
    const Json exported = parseJson(runTask(p.exportPeripheralsConfig()));
    ASSERT_TRUE(exported["scale_configs_v4"].is_string());

    // A top-level array is refused as a peripherals file.
    EXPECT_ANY_THROW(runTask(p.importPeripheralsConfig(QStringLiteral("[]"))));
    Json file = exported;
    Json list = parseJson(qstr(exported["scale_configs_v4"].get<std::string>()));
    list[0]["name"] = "Imported";
    // The edited list is written back as a string, the same form the export gave it. The extra key
    // is stored under its own name as compact JSON.
    file["scale_configs_v4"] = list.dump();
    file["other"] = Json{{"a", 1}};
    runTask(p.importPeripheralsConfig(dumpJson(file)));
    EXPECT_EQ(p.scale(0).config.name, QStringLiteral("Imported"));
    EXPECT_EQ(*DatabaseService::instance().getHardwareConfig("other"), QStringLiteral(R"({"a":1})"));
}

// Large peripherals files: over 1 MiB they are refused before anything is read or stored; just
// under it, 100,000 members import in seconds while the event loop keeps turning.
TEST_F(ScaleProviderTest, LargePeripheralsFiles) {
    store({ScaleConfig(QStringLiteral("Deli"), true)});
    auto& p = make();
    // Builds an object holding the given number of members, each with a base-36 key and a
    // single-digit value, plus a pad string of the given length.
    const auto fileOf = [](int members, int padding) {
        QByteArray text = "{";
        for (int i = 0; i < members; ++i) text += (i ? ",\"" : "\"") + QByteArray::number(i, 36) + "\":" + QByteArray::number(i % 10);
        text += ",\"pad\":\"" + QByteArray(padding, 'x') + "\"}";
        return QString::fromLatin1(text);
    };
    const struct {
        int members;
        int padding;
    } tooLarge[] = {{0, 1024 * 1024}, {100000, 400 * 1024}, {140000, 0}};
    for (const auto& c : tooLarge) {
        const QString text = fileOf(c.members, c.padding);
        ASSERT_GT(text.size(), ScaleTestProvider::kMaxPeripheralsFileBytes);
        try {
            runTask(p.importPeripheralsConfig(text));
            ADD_FAILURE() << "a file of " << text.size() << " bytes was taken";
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), "File too large");
        }
        // Key 0 is the first member's name, so its absence shows that nothing was stored before
        // the refusal.
        EXPECT_FALSE(DatabaseService::instance().getHardwareConfig("0"));
    }

    // 100,000 members without padding stay within the limit.
    const QString text = fileOf(100000, 0);
    ASSERT_LE(text.size(), ScaleTestProvider::kMaxPeripheralsFileBytes);
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longestGap = 0;
    QTimer ticker;
    // The ticker fires every 5 ms and records the longest gap between its ticks, which shows how
    // long the event loop stood still during the import.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, clock.elapsed() - last);
        last = clock.elapsed();
    });
    ticker.start(5);
    runTask(p.importPeripheralsConfig(text));
    ticker.stop();
    EXPECT_LT(clock.elapsed(), 10000);
    // The rows are written in one durable commit on the store's thread; its sync can take a
    // few hundred ms on a busy disk. Reading the file on this thread stood still for seconds.
    EXPECT_LT(longestGap, 1000) << "the event loop stood still this long (ms)";
    // The last member, 99999 in base 36, is stored with the value 9, since 99999 mod 10 is 9.
    EXPECT_EQ(DatabaseService::instance().getHardwareConfig(QString::number(99999, 36)), QStringLiteral("9"));
    // With zero padding, the pad member is stored as an empty string.
    EXPECT_EQ(DatabaseService::instance().getHardwareConfig("pad"), QString());
}
