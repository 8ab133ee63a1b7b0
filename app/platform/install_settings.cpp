/*
 * Holds the initial admin PIN and password in two static optionals that take precedence over the
 * environment. configure fills them from the command line; the getters read the environment only
 * while the matching optional is unset.
 */
#include "install_settings.h"

#include <cstring>

namespace {
std::optional<QString>& adminPinRef() {
    static std::optional<QString> pin;
    return pin;
}
std::optional<QString>& adminPasswordRef() {
    static std::optional<QString> password;
    return password;
}
}  // namespace

void InstallSettings::configure(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        // "--initial-admin-pin=" is 20 characters and "--initial-admin-password=" 25, so the value
        // starts right after the prefix; a repeated switch replaces the earlier value.
        if (std::strncmp(a, "--initial-admin-pin=", 20) == 0) {
            setInitialAdminPin(QString::fromLocal8Bit(a + 20));
        } else if (std::strcmp(a, "--initial-admin-pin") == 0 && i + 1 < argc) {
            // The separate form consumes the next argument; a trailing switch with no value is
            // ignored.
            setInitialAdminPin(QString::fromLocal8Bit(argv[++i]));
        } else if (std::strncmp(a, "--initial-admin-password=", 25) == 0) {
            setInitialAdminPassword(QString::fromLocal8Bit(a + 25));
        } else if (std::strcmp(a, "--initial-admin-password") == 0 && i + 1 < argc) {
            setInitialAdminPassword(QString::fromLocal8Bit(argv[++i]));
        }
    }
}

std::optional<QString> InstallSettings::initialAdminPin() {
    // A set "1234" returns "1234"; a set empty text returns none even when the environment holds a
    // PIN; an unset value reads KALVORO_INITIAL_ADMIN_PIN.
    if (adminPinRef()) return adminPinRef()->isEmpty() ? std::nullopt : adminPinRef();
    const QString env = qEnvironmentVariable("KALVORO_INITIAL_ADMIN_PIN");
    // An empty environment variable counts as none.
    if (env.isEmpty()) return std::nullopt;
    return env;
}

void InstallSettings::setInitialAdminPin(std::optional<QString> pin) { adminPinRef() = std::move(pin); }

std::optional<QString> InstallSettings::initialAdminPassword() {
    if (adminPasswordRef()) return adminPasswordRef()->isEmpty() ? std::nullopt : adminPasswordRef();
    const QString env = qEnvironmentVariable("KALVORO_INITIAL_ADMIN_PASSWORD");
    if (env.isEmpty()) return std::nullopt;
    return env;
}

void InstallSettings::setInitialAdminPassword(std::optional<QString> password) {
    adminPasswordRef() = std::move(password);
}
