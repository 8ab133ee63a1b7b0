/*
 * Makes, checks, formats and keeps the branch's hub key. generate draws random symbols from the
 * set until easyToGuess passes the result. canonical turns typed text into the stored form, and
 * problem builds on it to say why a text is refused. stored reads the saved text back through the
 * same check, so a damaged value reads as no key. save and renew check the current cashier's
 * settings right before writing, and each write goes through store, which puts the key in the
 * config table and hands it to the local network service.
 */
#include "providers/store/hub_key.h"

#include <QRandomGenerator>
#include <QSet>

#include "providers/store/inventory_provider.h"
#include "providers/store/write_rights.h"
#include "services/database/database_service.h"
#include "services/network/local_network_service.h"
#include "support/app_error.h"

namespace HubKey {

namespace {
const QString kConfigKey = QStringLiteral("hub_key");
// There are 32 symbols, and their order matters: easyToGuess measures steps by index in this
// string, so 'H' followed by 'J' counts as one step apart.
const QString kSymbolSet = QStringLiteral("0123456789ABCDEFGHJKMNPQRSTVWXYZ");

// Few different symbols, or five in a row that each repeat or step by one ("AAAAA", "12345").
bool easyToGuess(const QString& key) {
    // A 28-symbol key needs at least 12 distinct symbols; fewer counts as easy to guess.
    if (QSet<QChar>(key.begin(), key.end()).size() < 12) return true;
    int run = 1;
    for (qsizetype i = 1; i < key.size(); ++i) {
        // The step is taken by index in kSymbolSet. In '12345' each step is 1, so run reaches 5 at
        // the fifth symbol. A repeat gives step 0 and also extends the run.
        const qsizetype step = kSymbolSet.indexOf(key[i]) - kSymbolSet.indexOf(key[i - 1]);
        // Any larger jump resets run to 1, so only five neighbouring symbols in a row trigger the
        // check, not a count over the whole key.
        run = step >= -1 && step <= 1 ? run + 1 : 1;
        if (run >= 5) return true;
    }
    return false;
}

void store(const QString& key) {
    DatabaseService::instance().saveSystemConfig(kConfigKey, key);
    LocalNetworkService::instance().setHubKey(key);
}
}  // namespace

QString generate() {
    QString key;
    do {
        key.clear();
        // bounded(32) picks an index from 0 to 31 from the system generator. The whole key is
        // redrawn, from empty, until easyToGuess refuses it.
        for (int i = 0; i < kSymbols; ++i) key += kSymbolSet[QRandomGenerator::system()->bounded(int(kSymbolSet.size()))];
    } while (easyToGuess(key));
    return key;
}

std::optional<QString> canonical(const QString& typed) {
    QString out;
    for (const QChar c : typed) {
        // Dashes and whitespace anywhere are dropped, so the grouped form and an unbroken
        // lower-case form reduce to the same symbols.
        if (c == QLatin1Char('-') || c.isSpace()) continue;
        QChar u = c.toUpper();
        // Letters absent from the set are mapped to the symbol they look like before the
        // membership test.
        if (u == QLatin1Char('I') || u == QLatin1Char('L')) u = QLatin1Char('1');
        else if (u == QLatin1Char('O')) u = QLatin1Char('0');
        else if (u == QLatin1Char('U')) u = QLatin1Char('V');
        // Any other character, such as punctuation or a non-Latin letter, rejects the whole text.
        if (!kSymbolSet.contains(u)) return std::nullopt;
        out += u;
    }
    // Only kept symbols count toward the length: 27 or 29 symbols is no key, whatever the
    // separators.
    if (out.size() != kSymbols) return std::nullopt;
    return out;
}

std::optional<QString> problem(const QString& typed) {
    const auto key = canonical(typed);
    if (!key)
        return QStringLiteral("A hub key is 28 letters and digits, as LOCAL NETWORK shows it on the Main Terminal.");
    if (easyToGuess(*key))
        return QStringLiteral("That key is too easy to guess. Use the key the Main Terminal made, or 28 letters and "
                              "digits without a pattern.");
    return std::nullopt;
}

QString grouped(const QString& key) {
    QString out;
    // Groups of 4 are joined by dashes, so 28 symbols give 7 groups and 6 dashes. A shorter last
    // group is kept as it is.
    for (qsizetype i = 0; i < key.size(); i += 4) {
        if (i) out += QLatin1Char('-');
        out += key.mid(i, 4);
    }
    return out;
}

QString stored() {
    const QString text = DatabaseService::instance().getSystemConfig(kConfigKey).value_or(QString());
    // A stored text that fails problem reads as empty, the same as no key. Otherwise its canonical
    // form is returned, so stored separators or lower case do not matter.
    return text.isEmpty() || problem(text) ? QString() : *canonical(text);
}

bool isSet() { return !stored().isEmpty(); }

void save(InventoryProvider& inventory, const QString& typed) {
    // The right is checked before the typed text, so an unauthorised call fails with the rights
    // error even for a bad key.
    WriteRights::require(WriteRights::canChangeSettings(inventory.currentCashier()));
    if (const auto why = problem(typed)) throw AppError(*why);
    store(*canonical(typed));
    // changed() is emitted on the store state from outside, so screens watching it refresh.
    emit inventory.changed();
}

QString renew(InventoryProvider& inventory) {
    WriteRights::require(WriteRights::canChangeSettings(inventory.currentCashier()));
    const QString key = generate();
    store(key);
    emit inventory.changed();
    return key;
}

QString ensureForHub() {
    QString key = stored();
    // A new key is made and saved only when nothing valid is stored. A stored text that fails the
    // check is overwritten.
    if (key.isEmpty()) {
        key = generate();
        store(key);
    }
    // The key is handed to the link even when it was already stored, because store ran only for a
    // new key.
    LocalNetworkService::instance().setHubKey(key);
    return key;
}

}  // namespace HubKey
