/*
 * Checks where the initial admin pin comes from. Setting nullopt defers to the environment
 * variable, and configure reads --initial-admin-pin in either form and overrides it. An empty
 * string set explicitly means no pin even while the variable is set.
 */
#include <gtest/gtest.h>

#include "platform/install_settings.h"

TEST(InstallSettings, AdminPinComesFromTheCommandLineElseTheEnvironment) {
    qputenv("KALVORO_INITIAL_ADMIN_PIN", "5678");
    InstallSettings::setInitialAdminPin(std::nullopt);
    EXPECT_EQ(InstallSettings::initialAdminPin(), QStringLiteral("5678"));

    const char* argv[] = {"kalvoro_pos", "--data-dir", "/tmp/x", "--initial-admin-pin", "0420"};
    InstallSettings::configure(5, const_cast<char**>(argv));
    EXPECT_EQ(InstallSettings::initialAdminPin(), QStringLiteral("0420"));
    const char* argv2[] = {"kalvoro_pos", "--initial-admin-pin=9999"};
    InstallSettings::configure(2, const_cast<char**>(argv2));
    EXPECT_EQ(InstallSettings::initialAdminPin(), QStringLiteral("9999"));

    // An empty value means none, whatever the environment holds.
    InstallSettings::setInitialAdminPin(QString());
    EXPECT_FALSE(InstallSettings::initialAdminPin().has_value());

    // With the variable gone and nothing set explicitly, there is no pin.
    qunsetenv("KALVORO_INITIAL_ADMIN_PIN");
    InstallSettings::setInitialAdminPin(std::nullopt);
    EXPECT_FALSE(InstallSettings::initialAdminPin().has_value());
}
