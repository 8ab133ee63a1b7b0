/*
 * Tests the settings screens' rules with GoogleTest: password hashing, the stored administrator
 * password, the admin PIN gate and its attempt limiter, tab labels and selection, the GENERAL form
 * draft, the grid stepper, advert media, hub addresses and keys, the network status block and the
 * ABOUT and BACKUP texts. Most tests are table-driven: a local Case struct lists inputs beside
 * expected outputs, and a loop checks each row, tagging failures with SCOPED_TRACE or a streamed
 * value. Fixtures that touch the database build a TestEnv first. Fixtures that touch process-wide
 * state, such as InstallSettings' initial password or the PinAttemptLimiter singleton, reset it in
 * their destructors so a later test does not inherit it.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QSet>

#include "platform/install_settings.h"
#include "providers/settings/about_info.h"
#include "providers/settings/admin_password.h"
#include "providers/settings/advert_media.h"
#include "providers/settings/backup_flow.h"
#include "providers/settings/general_settings_form.h"
#include "providers/settings/ordering_settings_rules.h"
#include "providers/settings/secured_settings_rules.h"
#include "providers/settings/settings_tabs.h"
#include "providers/start/pin_attempt_limiter.h"
#include "providers/store/hub_key.h"
#include "services/database/database_service.h"
#include "support/app_error.h"
#include "support/password_hash.h"
#include "testlib/test_env.h"

namespace {

// ---- Password hashing ----

TEST(PasswordHashTest, MatchesThePublishedPbkdf2Vectors) {
    // Each row gives a password, a salt, an iteration count, the wanted output length in bytes and
    // the expected derived key in hex.
    struct Case {
        const char* password;
        const char* salt;
        int iterations;
        int length;
        const char* hex;
    };
    const Case cases[] = {
        {"password", "salt", 1, 32, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
        {"password", "salt", 2, 32, "ae47278a53b4057655595c429dcdabb20d3bd8ece4dcaa1d80193424c1e15c69"},
        {"password", "salt", 4096, 32, "c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43"},
        // longer than one block
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 40,
         "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9"},
    };
    // The last row asks for 40 bytes, more than one 32-byte SHA-256 block, so PBKDF2 must build a
    // second block and cut it to 8 bytes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iterations);
        // QByteArray::toHex yields lower-case digits, so the expected strings are written in lower
        // case.
        EXPECT_EQ(PasswordHash::pbkdf2Sha256(c.password, c.salt, c.iterations, c.length).toHex(), QByteArray(c.hex));
    }
}

TEST(PasswordHashTest, StoresASaltedHashThatOnlyTheRightPasswordMatches) {
    // The 1000 passed to make is the iteration count, kept low so the test runs fast.
    const QString a = PasswordHash::make(QStringLiteral("s3cret!"), 1000);
    const QString b = PasswordHash::make(QStringLiteral("s3cret!"), 1000);
    // Two hashes of the same password differ only if make draws a fresh salt each call.
    EXPECT_NE(a, b);  // a new salt each time
    // Even the password without its last character must not appear in the stored text.
    EXPECT_FALSE(a.contains(QStringLiteral("s3cret")));
    // The malformed inputs checked below show the stored text as a scheme name followed by three
    // $-separated fields. Zero or huge iteration counts, an unknown scheme and a non-base64 field
    // must all fail rather than throw.
    EXPECT_TRUE(PasswordHash::verify(QStringLiteral("s3cret!"), a));
    // verify compares exactly: a missing character, a changed letter case, a trailing blank and a
    // null QString each fail.
    for (const QString& wrong : {QStringLiteral("s3cret"), QStringLiteral("S3cret!"), QStringLiteral("s3cret! "), QString()})
        EXPECT_FALSE(PasswordHash::verify(wrong, a)) << wrong.toStdString();
    // Malformed stored texts never match, the clear text included.
    for (const QString& stored : {QString(), QStringLiteral("s3cret!"), QStringLiteral("pbkdf2-sha256$0$AA==$AA=="),
                                 QStringLiteral("pbkdf2-sha256$99999999999$AA==$AA=="),
                                 QStringLiteral("md5$1000$AA==$AA=="), QStringLiteral("pbkdf2-sha256$1000$!!$AA==")})
        EXPECT_FALSE(PasswordHash::verify(QStringLiteral("s3cret!"), stored)) << stored.toStdString();
}

// ---- The administrator password on a store ----

struct AdminPasswordTest : ::testing::Test {
    // The environment is held by pointer so open() can throw it away and build a new one partway
    // through a test.
    std::unique_ptr<TestEnv> env;
    // open() must run before any other use of the database in each test, because it sets the
    // initial password that the first database() call reads.
    void open(std::optional<QString> initial) {
        // The old environment is destroyed before the new one is built, so two environments are
        // never alive at once.
        env.reset();
        env = std::make_unique<TestEnv>();
        // nullopt is passed on as an empty QString, and WithoutAGivenPasswordNothingMatches
        // expects that to leave no password set.
        InstallSettings::setInitialAdminPassword(initial.value_or(QString()));
        // Called only for its side effect: opening the database is what stores the hash checked in
        // TheGivenPasswordIsStoredOnlyAsAHash.
        DatabaseService::instance().database();
    }
    // Clears the install setting so a password given here does not reach the next test's database.
    ~AdminPasswordTest() override { InstallSettings::setInitialAdminPassword(std::nullopt); }
    // Reads the raw stored value under admin_password_hash, or nullopt when no row exists.
    std::optional<QString> stored() {
        return DatabaseService::instance().getSystemConfig(QStringLiteral("admin_password_hash"));
    }
};

// With no password, check reports notSet for every input, even the empty string, and matches stays
// false.
TEST_F(AdminPasswordTest, WithoutAGivenPasswordNothingMatches) {
    open(std::nullopt);
    EXPECT_FALSE(AdminPassword::isSet());
    for (const QString& typed : {QString(), QStringLiteral("admin"), QStringLiteral("1234")}) {
        EXPECT_EQ(AdminPassword::check(typed), AdminPassword::Check::notSet);
        EXPECT_FALSE(AdminPassword::matches(typed));
    }
    // verify returns an error text on failure and nullopt on success, so a text here means
    // refusal.
    EXPECT_EQ(AdminPassword::verify(QString()), QStringLiteral("Administrator password is not set."));
}

TEST_F(AdminPasswordTest, TheGivenPasswordIsStoredOnlyAsAHash) {
    open(QStringLiteral("Open-Sesame"));
    ASSERT_TRUE(stored());
    EXPECT_TRUE(stored()->startsWith(QStringLiteral("pbkdf2-sha256$")));
    EXPECT_FALSE(stored()->contains(QStringLiteral("Sesame")));
    EXPECT_TRUE(AdminPassword::matches(QStringLiteral("Open-Sesame")));
    // The lower-case variant is refused, showing that verify respects letter case.
    EXPECT_EQ(AdminPassword::verify(QStringLiteral("open-sesame")), QStringLiteral("Verification failed"));
    EXPECT_EQ(AdminPassword::verify(QStringLiteral("Open-Sesame")), std::nullopt);
}

TEST_F(AdminPasswordTest, ChangingNeedsTheCurrentPassword) {
    open(QStringLiteral("first-one"));
    const QString before = *stored();
    // current is optional because a store without a password has no current one to give.
    struct Case {
        std::optional<QString> current;
        QString next, again, error;
    };
    // Rows: no current password, a wrong one, a 5-character new password under the 6-character
    // minimum, and two new passwords that differ.
    const Case refused[] = {
        {std::nullopt, "second-one", "second-one", "Current password is incorrect."},
        {QStringLiteral("wrong"), "second-one", "second-one", "Current password is incorrect."},
        {QStringLiteral("first-one"), "short", "short", "The new password needs at least 6 characters."},
        {QStringLiteral("first-one"), "second-one", "second-two", "The new passwords do not match."},
    };
    for (const auto& c : refused) {
        // change reports refusal by throwing AppError. If it returns, the row was wrongly accepted
        // and ADD_FAILURE records it.
        try {
            AdminPassword::change(c.current, c.next, c.again);
            ADD_FAILURE() << "accepted " << c.next.toStdString();
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), c.error);
        }
        // A refused change must leave the stored hash exactly as before, byte for byte.
        EXPECT_EQ(*stored(), before);
    }
    // A valid change replaces the hash, so the old password stops matching and the new one starts.
    AdminPassword::change(QStringLiteral("first-one"), QStringLiteral("second-one"), QStringLiteral("second-one"));
    EXPECT_FALSE(AdminPassword::matches(QStringLiteral("first-one")));
    EXPECT_TRUE(AdminPassword::matches(QStringLiteral("second-one")));
}

TEST_F(AdminPasswordTest, AFirstPasswordCanBeSetWithoutAnOldOne) {
    open(std::nullopt);
    // Without a stored password, nullopt as the current password is accepted.
    AdminPassword::change(std::nullopt, QStringLiteral("brand-new"), QStringLiteral("brand-new"));
    EXPECT_TRUE(AdminPassword::matches(QStringLiteral("brand-new")));
}

// ---- The admin PIN gate ----

struct AdminPinTest : ::testing::Test {
    // Held by value so it is built before the constructor body runs, letting the constructor
    // insert rows at once.
    TestEnv env;
    AdminPinTest() {
        // Resets the process-wide limiter the way a successful login would, so failures from
        // earlier tests do not count here.
        PinAttemptLimiter::instance().recordSuccess();
        // Adds two non-admin cashiers beside the admin that TestEnv seeds with PIN 1234. The row
        // comments below name role 1 as manager and role 2 as regular cashier.
        DatabaseService::instance().database().execute(
            "INSERT INTO cashiers (name, pin, role, permissions, isSynced) VALUES ('Mary', '5678', 1, '', 0)");
        DatabaseService::instance().database().execute(
            "INSERT INTO cashiers (name, pin, role, permissions, isSynced) VALUES ('Rob', '2222', 2, '', 0)");
    }
    // Cleared again on the way out, because WrongPinsShareTheLoginsPause leaves the limiter
    // paused.
    ~AdminPinTest() override { PinAttemptLimiter::instance().recordSuccess(); }
};

TEST_F(AdminPinTest, OnlyAnAdminPinUnlocks) {
    struct Case {
        const char* pin;
        bool checked, unlocked;
        std::optional<QString> error;
    };
    // A three-digit PIN returns checked false with no error, while each four-digit PIN is checked.
    // Only the admin PIN sets unlocked, and every other checked PIN gives kUnauthorizedText.
    const Case cases[] = {
        {"123", false, false, std::nullopt},  // too short: nothing happens
        {"5678", true, false, SecuredSettings::kUnauthorizedText},  // manager
        {"2222", true, false, SecuredSettings::kUnauthorizedText},  // regular cashier
        {"9999", true, false, SecuredSettings::kUnauthorizedText},  // nobody
        {"1234", true, true, std::nullopt},                         // the seeded admin
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pin);
        const auto r = SecuredSettings::verifyAdminPin(QString::fromLatin1(c.pin));
        EXPECT_EQ(r.checked, c.checked);
        EXPECT_EQ(r.unlocked, c.unlocked);
        EXPECT_EQ(r.error, c.error);
    }
}

TEST_F(AdminPinTest, WrongPinsShareTheLoginsPause) {
    // kMaxAttempts failed checks fill the limiter that logins also use, which starts the pause.
    for (int i = 0; i < PinAttemptLimiter::kMaxAttempts; ++i) SecuredSettings::verifyAdminPin(QStringLiteral("9999"));
    const auto r = SecuredSettings::verifyAdminPin(QStringLiteral("1234"));
    EXPECT_FALSE(r.unlocked);  // even the admin waits
    // During the pause even the right PIN is not checked, so checked and unlocked are both false
    // and the error starts with the pause text.
    EXPECT_FALSE(r.checked);
    ASSERT_TRUE(r.error);
    EXPECT_TRUE(r.error->startsWith(QStringLiteral("Too many attempts")));
    // Advancing the test clock by exactly kPauseSecs is enough to end the pause.
    env.clock().advanceSecs(PinAttemptLimiter::kPauseSecs);
    EXPECT_TRUE(SecuredSettings::verifyAdminPin(QStringLiteral("1234")).unlocked);
}

// ---- Tabs and their selection ----

TEST(SettingsTabsTest, TheOptionalTabsTakeTheirPlaces) {
    // The nine tabs shown when neither optional tab is on, in order.
    const QStringList base{"GENERAL", "CUSTOMER DISPLAY", "RECEIPT PRINTER", "LABEL PRINTER", "LOCAL NETWORK",
                           "HARDWARE MAP", "BACKUP", "ABOUT", "SECURED"};
    EXPECT_EQ(SettingsTabs::labels(false, false), base);
    // With both on there are 11 tabs: SCALE goes in at 4 after LABEL PRINTER, ORDERING SYSTEM at
    // 5, and SECURED stays last. With only the second flag, ORDERING SYSTEM takes place 4.
    const QStringList both = SettingsTabs::labels(true, true);
    ASSERT_EQ(both.size(), 11);
    EXPECT_EQ(both[4], "SCALE");
    EXPECT_EQ(both[5], "ORDERING SYSTEM");
    EXPECT_EQ(both.last(), "SECURED");
    EXPECT_EQ(SettingsTabs::labels(false, true)[4], "ORDERING SYSTEM");
}

TEST(SettingsTabsTest, TheSelectionIsKeptByPosition) {
    SettingsTabSelection sel;
    // The first update reports a change, since there was no earlier tab count.
    EXPECT_TRUE(sel.update(10));
    // Index 9 of 10 tabs is SECURED, the last one.
    sel.select(9);  // SECURED of 10
    // When the count drops to 9, the index is clamped to 8, still the last tab.
    EXPECT_TRUE(sel.update(9));
    EXPECT_EQ(sel.index(), 8);  // clamped: still the last
    // Going back to 10 keeps index 8 rather than returning to 9, so the selection follows
    // position, not the tab's label.
    EXPECT_TRUE(sel.update(10));
    EXPECT_EQ(sel.index(), 8);  // unchanged: now ABOUT
    // An update with the same count returns false and leaves the generation number as it was.
    const int generation = sel.generation();
    EXPECT_FALSE(sel.update(10));
    EXPECT_EQ(sel.generation(), generation);
    // An out-of-range select is clamped to the last index, 9 of 10.
    sel.select(42);
    EXPECT_EQ(sel.index(), 9);
}

// ---- GENERAL ----

TEST(GeneralSettingsTest, NumberFieldsThatAreNotNumbersKeepTheirSetting) {
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    // parseDecimal accepts an optional minus sign and a leading or trailing point. It refuses
    // empty text, a comma decimal, exponents, nan, inf and more than one point.
    const Case cases[] = {{"10", 10.0}, {"2.5", 2.5}, {"0", 0.0}, {"-3", -3.0}, {".5", 0.5}, {"7.", 7.0},
                          {"", std::nullopt}, {"abc", std::nullopt}, {"1,5", std::nullopt}, {"1e3", std::nullopt},
                          {"nan", std::nullopt}, {"inf", std::nullopt}, {"1.2.3", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(GeneralSettings::parseDecimal(QString::fromLatin1(c.text)), c.value) << c.text;

    StoreSettings s;
    s.maxSurchargePercentage = 12.5;
    // from formats stored numbers as text: 12.5 becomes "12.5", and the default point worth 1.0
    // keeps its ".0".
    GeneralSettingsDraft d = GeneralSettingsDraft::from(s);
    EXPECT_EQ(d.maxSurchargePercentage, "12.5");
    EXPECT_EQ(d.pointWorth, "1.0");
    // A field that does not parse, here an empty one, becomes nullopt in the update, which keeps
    // the stored setting.
    d.maxSurchargePercentage.clear();
    d.maxDiscountPercentage = QStringLiteral("15");
    const SettingsUpdate u = d.toUpdate();
    EXPECT_FALSE(u.maxSurchargePercentage);
    EXPECT_EQ(u.maxDiscountPercentage, 15.0);
    // Fields not edited carry the stored value over into the update.
    EXPECT_EQ(u.storeName, s.storeName);
}

TEST(GeneralSettingsTest, EachNumberFieldHasItsRuleAndMessage) {
    StoreSettings s;
    // A rounding rule and surcharging are switched on so that every number field is validated.
    s.roundingRule = RoundingRule::nearest;
    s.allowSurcharge = true;
    const GeneralSettingsDraft defaults = GeneralSettingsDraft::from(s);
    EXPECT_FALSE(defaults.numberErrors().any());
    struct Case {
        // Pointers to members let one row name both the draft field to spoil and the matching slot
        // in NumberErrors.
        QString GeneralSettingsDraft::*field;
        const char* text;
        std::optional<QString> GeneralSettingsDraft::NumberErrors::*error;
        const char* message;  // empty: taken
    };
    using D = GeneralSettingsDraft;
    using E = GeneralSettingsDraft::NumberErrors;
    // Bounds traced by the rows: point worth must be a non-negative number (0.5 passes, -1 fails),
    // discount must be 0 to 100 with 100 allowed, and surcharge must be 0 to 1000 with 250
    // allowed.
    const Case cases[] = {
        {&D::pointWorth, "abc", &E::pointWorth, "Enter a valid point value"},
        {&D::pointWorth, "-1", &E::pointWorth, "Enter a valid point value"},
        {&D::pointWorth, "0.5", &E::pointWorth, ""},
        {&D::minRedeemablePoints, "1e3", &E::minRedeemablePoints, "Enter a valid number of points"},
        {&D::roundingInterval, "nan", &E::roundingInterval, "Enter a valid rounding interval"},
        {&D::maxDiscountPercentage, "101", &E::maxDiscountPercentage, "Enter a percentage from 0 to 100"},
        {&D::maxDiscountPercentage, "100", &E::maxDiscountPercentage, ""},
        {&D::maxSurchargePercentage, "-3", &E::maxSurchargePercentage, "Enter a percentage from 0 to 1000"},
        {&D::maxSurchargePercentage, "250", &E::maxSurchargePercentage, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh copy of the valid defaults each time leaves only one bad field, so errors.any()
        // should equal that field's verdict.
        GeneralSettingsDraft d = defaults;
        d.*c.field = QString::fromLatin1(c.text);
        const auto errors = d.numberErrors();
        // *c.message reads the first character, so an empty message stands for no error.
        EXPECT_EQ(errors.*c.error, *c.message ? std::optional<QString>(c.message) : std::nullopt);
        EXPECT_EQ(errors.any(), *c.message != 0);
    }
    // A hidden field is not asked: no rounding rule, no surcharging.
    GeneralSettingsDraft hidden = defaults;
    // With no rounding rule and surcharging off, those fields are hidden and not validated, so
    // even "abc" passes.
    hidden.roundingRule = RoundingRule::none;
    hidden.allowSurcharge = false;
    hidden.roundingInterval = "abc";
    hidden.maxSurchargePercentage = "abc";
    EXPECT_FALSE(hidden.numberErrors().any());
}

TEST(GeneralSettingsTest, AClearedExportLocationIsWrittenAsEmpty) {
    StoreSettings s;
    s.exportPath = QStringLiteral("/srv/exports");
    GeneralSettingsDraft d = GeneralSettingsDraft::from(s);
    // The draft's exportPath is optional, and reset() marks the location as cleared.
    d.exportPath.reset();
    // A cleared location becomes an empty QString in the update rather than nullopt, so the
    // clearing is written instead of ignored.
    EXPECT_EQ(d.toUpdate().exportPath, QString());
    EXPECT_FALSE(GeneralSettings::hasExportPath(QString()));
    EXPECT_TRUE(GeneralSettings::hasExportPath(QStringLiteral("/srv/exports")));
}

TEST(GeneralSettingsTest, TheScaleShowsAsAWholePercentage) {
    struct Case {
        int stop;
        double scale;
        const char* text;
    };
    // Stops run in steps of 0.1 from 0.5: stop 6 gives 0.5 + 0.6 = 1.1 and stop 15 gives 2.0.
    const Case cases[] = {{0, 0.5, "50%"}, {6, 1.1, "110%"}, {7, 1.2, "120%"}, {8, 1.3, "130%"}, {15, 2.0, "200%"}};
    for (const auto& c : cases) {
        // EXPECT_EQ compares doubles exactly, so scaleAtStop must land on these exact values, and
        // scaleStop must map them back.
        EXPECT_EQ(GeneralSettings::scaleAtStop(c.stop), c.scale);
        EXPECT_EQ(GeneralSettings::scaleStop(c.scale), c.stop);
        EXPECT_EQ(GeneralSettings::scalePercent(c.scale), QString::fromLatin1(c.text));
    }
    EXPECT_EQ(GeneralSettings::scalePercent(1.15), "115%");
    // 1.159 shows as 115%, not 116%: the percentage is truncated.
    EXPECT_EQ(GeneralSettings::scalePercent(1.159), "115%");  // cut, not rounded
}

// ---- SECURED ----

TEST(SecuredSettingsTest, TheGridStepperKeepsItsRange) {
    struct Case {
        int value;
        bool wide;
        int plus, minus;
    };
    // Value 0 means AUTO. From AUTO, plus and minus step to one either side of the hint: 7 and 5
    // when wide (hint 6), 4 and 2 otherwise (hint 3). Wide values stop at 12 on top, and minus
    // never goes below 1.
    const Case cases[] = {{0, true, 7, 5}, {0, false, 4, 2}, {12, true, 12, 11}, {1, true, 2, 1}, {6, false, 7, 5}};
    for (const auto& c : cases) {
        EXPECT_EQ(SecuredSettings::gridPlus(c.value, c.wide), c.plus) << c.value;
        EXPECT_EQ(SecuredSettings::gridMinus(c.value, c.wide), c.minus) << c.value;
    }
    EXPECT_EQ(SecuredSettings::gridValueText(0), "AUTO");
    EXPECT_EQ(SecuredSettings::gridValueText(7), "7");
    EXPECT_EQ(SecuredSettings::gridAutoHint(true), "(6)");
    EXPECT_EQ(SecuredSettings::gridAutoHint(false), "(3)");
    // Megabytes are shown with one decimal, so 12.34 becomes "12.3 MB".
    EXPECT_EQ(SecuredSettings::megabytesText(0), "0.0 MB");
    EXPECT_EQ(SecuredSettings::megabytesText(12.34), "12.3 MB");
}

// ---- CUSTOMER DISPLAY ----

TEST(AdvertMediaTest, APickFillsTheListToTen) {
    QStringList nine;
    for (int i = 0; i < 9; ++i) nine << QStringLiteral("/ads/old%1.jpg").arg(i);
    // Nine existing entries leave room for one more, so only the first of the four picks is
    // appended and the rest are dropped.
    const QStringList out =
        AdvertMedia::appendPicked(nine, {"/pick/a.png", "/pick/b.png", "/pick/c.mp4", "/pick/d.png"});
    ASSERT_EQ(out.size(), 10);
    EXPECT_EQ(out.mid(0, 9), nine);
    EXPECT_EQ(out.last(), "/pick/a.png");
    // Import is allowed while the list has fewer than ten entries.
    EXPECT_FALSE(AdvertMedia::canImport(out));
    EXPECT_TRUE(AdvertMedia::canImport(nine));
    // Empty paths and names that could leave the folder are skipped.
    EXPECT_EQ(AdvertMedia::appendPicked({}, {"", "/pick/..", "/pick/a..b.png", "/pick/ok.png"}), QStringList{"/pick/ok.png"});
}

TEST(AdvertMediaTest, VideosAreKnownByTheirEnding) {
    // Videos are known by their last extension, in any letter case, and a path before the name
    // does not matter.
    for (const char* v : {"a.mp4", "A.MP4", "b.mov", "c.avi", "d.mkv", "e.webm", "/x/y/Clip.Mov"})
        EXPECT_TRUE(AdvertMedia::isVideo(QString::fromLatin1(v))) << v;
    // A bare "mp4" with no dot is not a video, and "c.mp4.jpg" is judged by its final ".jpg".
    for (const char* p : {"a.jpg", "b.png", "mp4", "c.mp4.jpg", "d.jpeg"})
        EXPECT_FALSE(AdvertMedia::isVideo(QString::fromLatin1(p))) << p;
    // Names with either kind of slash, names made of or starting with "..", and empty names are
    // refused.
    for (const char* bad : {"a/b.png", "a\\b.png", "..", "..png", ""})
        EXPECT_FALSE(AdvertMedia::isAcceptableName(QString::fromLatin1(bad))) << bad;
    EXPECT_EQ(AdvertMedia::displayCountText(0), "No secondary displays found");
    EXPECT_EQ(AdvertMedia::displayCountText(1), "1 hardware display(s) detected");
}

// ---- ORDERING SYSTEM ----

TEST(OrderingSettingsTest, TheManualHubAddressIsAnAddressOrAHostName) {
    // Accepted: dotted IPv4, unbracketed IPv6 including "::" forms, and host names with dots,
    // hyphens and mixed case.
    for (const char* ok : {"192.168.1.20", "10.0.0.1", "fe80::1", "::1", "2001:db8::8a2e:370:7334", "till-2.local",
                           "mainhub", "Till-2.Shop.Lan"})
        EXPECT_EQ(OrderingSettings::hubAddressError(QString::fromLatin1(ok)), std::nullopt) << ok;
    // Refused: paths, user parts, blanks, ports, schemes, an octet over 255, three-part IPv4,
    // untrimmed blanks, brackets, zone ids, labels that start or end with a hyphen, empty labels,
    // fragments and empty text.
    for (const char* bad : {"host/path?", "user@host", "a b", "192.168.1.20:8080", "http://192.168.1.20", "256.1.1.1",
                            "192.168.1", " 192.168.1.20", "192.168.1.20 ", "[fe80::1]", "fe80::1%eth0", "-till",
                            "till-", "a..b", "host#frag", ""})
        EXPECT_NE(OrderingSettings::hubAddressError(QString::fromLatin1(bad)), std::nullopt) << bad;
}

TEST(OrderingSettingsTest, ThePingAddressIsBuiltFromItsParts) {
    // The ping URL uses plain http, a fixed port and the path /api/ping.
    EXPECT_EQ(OrderingSettings::hubPingUrl("192.168.1.20").toString(), "http://192.168.1.20:48080/api/ping");
    // An IPv6 address is put in brackets in the URL, which is why the address check above refuses
    // typed brackets.
    EXPECT_EQ(OrderingSettings::hubPingUrl("fe80::1").toString(), "http://[fe80::1]:48080/api/ping");
    EXPECT_EQ(OrderingSettings::hubPingUrl("till-2.local").toString(), "http://till-2.local:48080/api/ping");
}

// The hub key as people type it: in either case, with or without dashes and blanks, letters
// that read as others taken as those; only 28 symbols of the code, in no easy pattern.
TEST(HubKeyTest, TypedKeysAreReadAsTheCodeAndWeakOnesRefused) {
    struct Case {
        const char* typed;
        const char* stored;  // empty: refused
        const char* problem;  // the start of the reason, when refused
    };
    // Rows show the reading: dashes and blanks are dropped, letters are upper-cased, U becomes V,
    // O becomes 0 and I (typed lower-case here) becomes 1. Wrong length, stray symbols, non-ASCII
    // letters and empty text get the length message. The last rows mark where a near-pattern is
    // still accepted.
    const Case cases[] = {
        {"7QK3-M9XD-2HRT-CW8Z-NB5F-JYE4-A6PV", "7QK3M9XD2HRTCW8ZNB5FJYE4A6PV", ""},
        {" 7qk3 m9xd 2hrt cw8z nb5f jye4 a6pv ", "7QK3M9XD2HRTCW8ZNB5FJYE4A6PV", ""},
        {"7QK3M9XD2HRTCW8ZNB5FJYE4A6PV", "7QK3M9XD2HRTCW8ZNB5FJYE4A6PV", ""},
        {"7QK3-M9XD-2HRT-CW8Z-NB5F-JYE4-A6PU", "7QK3M9XD2HRTCW8ZNB5FJYE4A6PV", ""},  // U reads as V
        {"7QKO-M9XD-2HRT-CW8Z-NB5F-JYE4-A6Pi", "7QK0M9XD2HRTCW8ZNB5FJYE4A6P1", ""},  // O as 0, I as 1
        {"7QK3-M9XD-2HRT-CW8Z-NB5F-JYE4-A6P", "", "A hub key is 28 letters and digits"},
        {"7QK3-M9XD-2HRT-CW8Z-NB5F-JYE4-A6PV7", "", "A hub key is 28 letters and digits"},
        {"7QK3-M9XD-2HRT-CW8Z-NB5F-JYE4-A6P_", "", "A hub key is 28 letters and digits"},
        {"7QK3-M9XD-2HRT-CW8Z-NB5F-JYE4-A6PÄ", "", "A hub key is 28 letters and digits"},
        {"", "", "A hub key is 28 letters and digits"},
        {"AAAA-AAAA-AAAA-AAAA-AAAA-AAAA-AAAA", "", "That key is too easy to guess."},
        {"ABAB-ABAB-ABAB-ABAB-ABAB-ABAB-ABAB", "", "That key is too easy to guess."},
        {"0123-4567-89AB-CDEF-GHJK-MNPQ-RSTV", "", "That key is too easy to guess."},  // 28 different, in a row
        {"7QK3-M9XD-2HRT-CW8Z-NB5F-JYE4-5432", "", "That key is too easy to guess."},
        {"7QK3-M9XD-2HRT-CW8Z-NB5F-JYE4-4445", "", "That key is too easy to guess."},
        {"7QK3-M9XD-2HRT-CW8Z-NB5F-JYE7-4432", "7QK3M9XD2HRTCW8ZNB5FJYE74432", ""},  // four in a row is not yet a pattern
    };
    for (const Case& c : cases) {
        // fromUtf8 is used so the row with Ä arrives as a real non-ASCII letter.
        const QString typed = QString::fromUtf8(c.typed);
        const auto problem = HubKey::problem(typed);
        // An empty stored text means the row expects refusal.
        if (*c.stored) {
            EXPECT_EQ(HubKey::canonical(typed), std::optional<QString>(QString::fromLatin1(c.stored))) << c.typed;
            EXPECT_EQ(problem, std::nullopt) << c.typed;
        } else {
            // ASSERT stops the test here, so problem is never dereferenced when it is empty.
            ASSERT_TRUE(problem.has_value()) << c.typed;
            EXPECT_TRUE(problem->startsWith(QString::fromLatin1(c.problem))) << c.typed << ": " << problem->toStdString();
        }
    }
    // grouped puts a dash after each four symbols, giving seven groups for 28 symbols.
    EXPECT_EQ(HubKey::grouped("7QK3M9XD2HRTCW8ZNB5FJYE4A6PV"), "7QK3-M9XD-2HRT-CW8Z-NB5F-JYE4-A6PV");
}

// Made keys are keys, each new, drawing on every symbol of the code.
TEST(HubKeyTest, MadeKeysAreStrongAndDifferent) {
    QSet<QString> made;
    QSet<QChar> symbols;
    for (int i = 0; i < 500; ++i) {
        const QString key = HubKey::generate();
        // Each generated key must already be in canonical form and must pass the strength check.
        EXPECT_EQ(HubKey::canonical(key), std::optional<QString>(key));
        EXPECT_EQ(HubKey::problem(key), std::nullopt) << key.toStdString();
        made << key;
        for (const QChar c : key) symbols << c;
    }
    // 500 distinct keys means no key was repeated.
    EXPECT_EQ(made.size(), 500);
    // 500 keys of 28 symbols use 14000 characters in all, and exactly 32 distinct ones must
    // appear: the whole set, and nothing outside it.
    EXPECT_EQ(symbols.size(), 32);
}

TEST(OrderingSettingsTest, TheStatusBlockFollowsTheRole) {
    using OrderingSettings::StatusTone;
    struct Case {
        TerminalRole role;
        bool hub;
        const char* ip;
        const char* text;
        StatusTone tone;
        // An empty keyRefusedBy means no hub has refused this terminal's key.
        const char* keyRefusedBy = "";
        bool hasKey = true;
    };
    // Rows trace the rules. A main terminal reports only its own hub state and ignores refusals.
    // Ordering and kiosk terminals report the found address, or a search when none is known. A
    // refusal is shown only when it came from the found address, or when no address is known.
    // Standalone is always Inactive.
    const Case cases[] = {
        {TerminalRole::main, true, "", "HUB ACTIVE (LISTENING)", StatusTone::good},
        {TerminalRole::main, false, "", "STARTING...", StatusTone::pending},
        {TerminalRole::ordering, false, "192.168.1.5", "CONNECTED TO MAIN (192.168.1.5)", StatusTone::good},
        {TerminalRole::kiosk, true, "", "SEARCHING FOR MAIN...", StatusTone::pending},
        {TerminalRole::standalone, true, "192.168.1.5", "Inactive", StatusTone::idle},
        // The hub found answers but refuses the key; a refusal by another address is not this hub's.
        {TerminalRole::ordering, false, "192.168.1.5", "HUB KEY MISMATCH WITH MAIN (192.168.1.5)", StatusTone::pending,
         "192.168.1.5"},
        {TerminalRole::kiosk, false, "192.168.1.5", "HUB KEY MISMATCH WITH MAIN (192.168.1.5)", StatusTone::pending,
         "192.168.1.5"},
        {TerminalRole::ordering, false, "192.168.1.5", "CONNECTED TO MAIN (192.168.1.5)", StatusTone::good, "192.168.1.9"},
        {TerminalRole::ordering, false, "", "HUB KEY MISMATCH WITH MAIN (192.168.1.9)", StatusTone::pending, "192.168.1.9"},
        {TerminalRole::main, true, "", "HUB ACTIVE (LISTENING)", StatusTone::good, "192.168.1.9"},
        // Without a key: said so until a hub refuses it, which is named then.
        {TerminalRole::ordering, false, "", "NO HUB KEY (SET IT IN LOCAL NETWORK)", StatusTone::pending, "", false},
        {TerminalRole::kiosk, false, "", "HUB KEY MISMATCH WITH MAIN (192.168.1.9)", StatusTone::pending, "192.168.1.9", false},
        {TerminalRole::main, true, "", "HUB ACTIVE (LISTENING)", StatusTone::good, "", false},
        {TerminalRole::standalone, false, "", "Inactive", StatusTone::idle, "", false},
    };
    for (const auto& c : cases) {
        // The arguments are role, hub flag, found address, refusing address and whether a key is
        // set.
        const auto s = OrderingSettings::networkStatus(c.role, c.hub, QString::fromLatin1(c.ip),
                                                       QString::fromLatin1(c.keyRefusedBy), c.hasKey);
        EXPECT_EQ(s.text, QString::fromLatin1(c.text));
        EXPECT_EQ(s.tone, c.tone) << c.text;
    }
    // A hub that refused the key is named as such, not as an address or network fault.
    EXPECT_EQ(OrderingSettings::hubTestMessage(true, false).text, "Hub Connection Successful! Main Terminal found.");
    EXPECT_FALSE(OrderingSettings::hubTestMessage(true, false).isError);
    EXPECT_EQ(OrderingSettings::hubTestMessage(false, false).text, "Hub Connection Failed. Check IP and Network.");
    EXPECT_EQ(OrderingSettings::hubTestMessage(false, true).text,
              "Hub key mismatch. Check the hub key in LOCAL NETWORK.");
    EXPECT_TRUE(OrderingSettings::hubTestMessage(false, true).isError);
    // All four combinations are checked so that no message passes the toast's 60-character limit.
    for (const bool answered : {true, false})
        for (const bool refused : {true, false})
            EXPECT_LE(OrderingSettings::hubTestMessage(answered, refused).text.size(), 60);  // the toast's limit
    EXPECT_EQ(OrderingSettings::speedText(0.5), "0.5x");
    EXPECT_EQ(OrderingSettings::speedText(2.0), "2.0x");
    // Four chimes, each with an asset path under audio/.
    EXPECT_EQ(OrderingSettings::chimes().size(), 4);
    EXPECT_EQ(OrderingSettings::chimes()[2].assetPath, "audio/chime_bell.mp3");
}

// ---- ABOUT and BACKUP ----

TEST(AboutInfoTest, VersionLineAndUpdatePage) {
    // The version text is built in, and the architecture name is added in brackets as given, even
    // a placeholder like "Detecting...".
    EXPECT_EQ(AboutInfo::versionLine("X64"), "v1.4.4+31 (X64)");
    EXPECT_EQ(AboutInfo::versionLine("Detecting..."), "v1.4.4+31 (Detecting...)");
    // architectureName turns an empty input into "Error".
    EXPECT_EQ(AboutInfo::architectureName("x86_64"), "X64");
    EXPECT_EQ(AboutInfo::architectureName(""), "Error");
    // updatePageUrl removes "/api" and anything after it, and leaves a URL without "/api"
    // unchanged.
    EXPECT_EQ(AboutInfo::updatePageUrl("https://cloud.example/api"), "https://cloud.example");
    EXPECT_EQ(AboutInfo::updatePageUrl("https://cloud.example/pos/api/v2"), "https://cloud.example/pos");
    EXPECT_EQ(AboutInfo::updatePageUrl("https://cloud.example"), "https://cloud.example");
}

TEST(BackupFlowTest, ResultTexts) {
    EXPECT_EQ(BackupFlow::backupFailedText("Backup path not set"), "Backup failed: Backup path not set");
    // Only the file name is kept from the backup path.
    EXPECT_EQ(BackupFlow::backupDoneText("/b/Kalvoro_Backup_20240301.db"), "Backup successful: Kalvoro_Backup_20240301.db");
    // "Exception: " is added to a restore error only when the text does not already begin with it.
    EXPECT_EQ(BackupFlow::restoreFailedText("Invalid database file."), "Restore failed: Exception: Invalid database file.");
    EXPECT_EQ(BackupFlow::restoreFailedText("Exception: Timeout"), "Restore failed: Exception: Timeout");
    EXPECT_EQ(BackupFlow::purgeFailedText("disk I/O error"), "Error: disk I/O error");
    // The restore question names the file by its base name, not its full path.
    EXPECT_EQ(BackupFlow::restoreQuestion("/x/old.db"), "Replace current database with old.db? Current data will be overwritten.");
}

}  // namespace
