#pragma once
#include <QString>
#include <optional>

// Settings given to an installation from outside rather than built in: the first PIN of
// the seeded "Admin" cashier of a new store (--initial-admin-pin PIN on the command line,
// else the environment variable KALVORO_INITIAL_ADMIN_PIN) and the first administrator
// password (--initial-admin-password / KALVORO_INITIAL_ADMIN_PASSWORD), which is only ever
// stored as a hash.
class InstallSettings {
public:
    // Reads --initial-admin-pin and --initial-admin-password from the arguments; call at start beside AppPaths::configure.
    static void configure(int argc, char** argv);

    // The command line's (or a test's) value when set, else the environment's; none when neither.
    static std::optional<QString> initialAdminPin();
    // Sets the value (an empty text means none, whatever the environment holds);
    // nullopt falls back to the environment again.
    static void setInitialAdminPin(std::optional<QString> pin);

    // The same for the administrator password.
    static std::optional<QString> initialAdminPassword();
    static void setInitialAdminPassword(std::optional<QString> password);
};
