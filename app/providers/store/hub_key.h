#pragma once
#include <QString>
#include <optional>

class InventoryProvider;

// The branch's shared hub key ("hub_key" in system_config). The main terminal makes it when its
// hub is first switched on and shows it as a code to type on every ordering terminal and kiosk;
// it is handed to the hub link and never logged.
//
// A key is 28 symbols of 5 bits (140 bits; capitals and digits without I, L, O and U, which read
// as others), shown in 7 groups of 4.
namespace HubKey {

inline constexpr int kSymbols = 28;

// A new key from the system's secure random source.
QString generate();
// The key in its stored form when `typed` is one: letters and digits in either case, with or
// without dashes and blanks between; I and L read as 1, O as 0 and U as V.
std::optional<QString> canonical(const QString& typed);
// Why a typed key cannot be the branch's key (not a key, or a pattern easy to guess), or nothing.
std::optional<QString> problem(const QString& typed);
// "ABCD-EFGH-..." for reading and typing.
QString grouped(const QString& key);

// The stored key; empty when none is stored or the stored text is not a key.
QString stored();
bool isSet();
// Stores a typed key (its problem is thrown) and hands it to the link. Needs the settings right
// ("Permission denied").
void save(InventoryProvider& store, const QString& typed);
// A new key in place of the stored one; the settings right as for save.
QString renew(InventoryProvider& store);
// The key the main terminal's hub serves under: the stored one, else a new one, stored.
QString ensureForHub();

}  // namespace HubKey
