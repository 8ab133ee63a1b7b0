/*
 * Reads the provider's settings at load time and writes changes back to two stores: device
 * preferences and the database's system_config table. _loadSettings fills settings_ key by key,
 * using defaults for missing or unreadable values. It also mirrors a few config values into
 * preferences and starts the display and P2P side effects. updateSettings applies a partial
 * update, writing all preference keys in one call before it touches memory or config. Advert
 * images live as files in a folder under the documents directory, and only their base names are
 * kept in config, so loading re-roots them there and replacing them copies new files in and
 * deletes the rest.
 */
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "providers/store/inventory_provider.h"
#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "providers/store/inventory_provider_internal.h"
#include "services/display/customer_display_service.h"
#include "services/database/database_service.h"
#include "services/network/local_network_service.h"
#include "support/async.h"
#include "support/clock.h"
#include "support/number_text.h"

using namespace inventorydetail;

namespace {

// Stored forms in "system_config": absent keys, and texts that do not read, give nullopt.
std::optional<QString> config(const QString& key) { return DatabaseService::instance().getSystemConfig(key); }

// Only the exact text "true" reads as true; any other stored text, "TRUE" included, reads as
// false, and the fallback applies only when the key is absent.
bool configBool(const QString& key, bool fallback) {
    const auto text = config(key);
    return text ? *text == QLatin1String("true") : fallback;
}

// Text that is not a whole number gives nullopt, the same as an absent key, so the caller's
// value_or default applies.
std::optional<qint64> configInt(const QString& key) {
    const auto text = config(key);
    if (!text) return std::nullopt;
    bool ok = false;
    const qint64 v = text->toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

// Blank or whitespace-only text falls back even if parseNumber would accept it, and so does text
// it rejects: "0.05" gives 0.05, while "  " gives the fallback.
double configDouble(const QString& key, double fallback) {
    const auto text = config(key);
    if (!text) return fallback;
    bool ok = false;
    const double v = parseNumber(*text, &ok);
    return ok && !text->trimmed().isEmpty() ? v : fallback;
}

// A preference written only when it differs, so a full load does not rewrite the file.
void syncStringPreference(const QString& key, const QString& value) {
    auto& prefs = Preferences::instance();
    // An absent key compares unequal to the value, so it is written.
    if (prefs.getString(key) != value) prefs.setString(key, value);
}

void syncDoublePreference(const QString& key, double value) {
    auto& prefs = Preferences::instance();
    // Compared as JSON numbers taken from the full preference map; an absent key is written
    // without that lookup.
    if (!prefs.containsKey(key) || prefs.all().at(str(key)) != Json(value)) prefs.setDouble(key, value);
}

// The last component of a stored advert entry, whichever separator it was written with.
QString baseNameOf(const QString& path) {
    // lastIndexOf gives -1 for a missing separator, so the max picks the later one of either kind:
    // dir/sub\a.png gives a.png, and a bare a.png comes back whole through mid(0).
    const auto cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

QString advertListText(const QStringList& paths) {
    // Only base names are stored, e.g. ["12_a.png"]; the folder is added back when the list is
    // loaded.
    Json names = Json::array();
    for (const auto& p : paths) names.push_back(str(baseNameOf(p)));
    return dumpJson(names);
}

}  // namespace

// Folder holding the advert files; loading re-roots stored names in it, and _replaceAdverts copies
// into it and prunes it.
QString InventoryProvider::advertFolder() { return QDir(AppPaths::documentsDir()).filePath(QStringLiteral("ads_media")); }

// ---- Load ----

void InventoryProvider::_loadSettings() {
    // Preference-backed fields come first, then the system_config ones, then the remaining
    // preference fields; missing values take the defaults given here.
    auto& prefs = Preferences::instance();
    auto& s = settings_;

    s.isCloudLinked = prefs.getBool(QStringLiteral("is_cloud_linked")).value_or(false);
    s.cloudBranchId = prefs.getString(QStringLiteral("cloud_branch_id"));
    s.cloudBranchName = prefs.getString(QStringLiteral("cloud_branch_name"));
    s.stockGovernanceMode = prefs.getString(QStringLiteral("stock_governance_mode")).value_or(QStringLiteral("isolated"));
    // A linked store with a non-empty branch name shows that name and ignores the stored
    // store_name.
    if (s.isCloudLinked && s.cloudBranchName && !s.cloudBranchName->isEmpty())
        s.storeName = *s.cloudBranchName;
    else
        s.storeName = prefs.getString(QStringLiteral("store_name")).value_or(QStringLiteral("Kalvoro POS"));
    s.pointWorth = prefs.getDouble(QStringLiteral("point_worth")).value_or(1.0);
    s.minRedeemablePoints = prefs.getDouble(QStringLiteral("min_redeemable_points")).value_or(100.0);
    s.exportPath = prefs.getString(QStringLiteral("export_path"));
    s.backupPath = prefs.getString(QStringLiteral("backup_path"));
    s.autoBackup = prefs.getBool(QStringLiteral("auto_backup")).value_or(false);
    s.lastBackupDate = prefs.getString(QStringLiteral("last_backup_date"));
    s.isCostingEnabled = prefs.getBool(QStringLiteral("is_costing_enabled")).value_or(true);
    s.notificationsEnabled = prefs.getBool(QStringLiteral("notifications_enabled")).value_or(true);
    s.orderAudioAlertsEnabled = prefs.getBool(QStringLiteral("order_audio_alerts_enabled")).value_or(true);
    s.labelPrintingMode = prefs.getBool(QStringLiteral("label_printing_mode")).value_or(false);

    s.isFirstLaunch = configBool(QStringLiteral("is_first_launch"), true);
    // A stored value, whatever its text, overrides hardware detection; only an absent key makes
    // the flag come from the scale configuration.
    if (const auto scales = config(QStringLiteral("is_scales_system_enabled")))
        s.isScalesSystemEnabled = *scales == QLatin1String("true");
    else
        s.isScalesSystemEnabled = _deriveScalesSystemEnabled();
    s.isScaleEnabledInPreOrder = configBool(QStringLiteral("is_scale_enabled_in_pre_order"), true);
    s.isAdMediaMuted = configBool(QStringLiteral("is_ad_media_muted"), true);
    CustomerDisplayService::setAdMute(s.isAdMediaMuted);
    // The chime path is read from config and mirrored into preferences only when it differs; voice
    // speed below is handled the same way.
    s.selectedChimePath = config(QStringLiteral("selected_chime_path")).value_or(QStringLiteral("audio/chime.mp3"));
    syncStringPreference(QStringLiteral("selected_chime_path"), *s.selectedChimePath);
    s.isVirtualKeyboardEnabled = configBool(QStringLiteral("is_virtual_keyboard_enabled"), true);
    s.persistCustomerDisplayOnClose = configBool(QStringLiteral("persist_customer_display_on_close"), false);
    s.disableAndroidDisplayOverOtherApps = configBool(QStringLiteral("disable_android_display_over_other_apps"), false);
    s.useExtractableCartOnWideScreen = configBool(QStringLiteral("use_extractable_cart_on_wide_screen"), false);
    s.printMemberDetailsOnReceipt = configBool(QStringLiteral("print_member_details_on_receipt"), true);
    s.showDiscountOnReceipt = configBool(QStringLiteral("show_discount_on_receipt"), true);
    // Unreadable or absent counts read as 0.
    s.decimalPlaces = static_cast<int>(configInt(QStringLiteral("decimal_places")).value_or(0));
    s.roundingRule = enumFromStored<RoundingRule>(configInt(QStringLiteral("rounding_rule")));
    s.roundingInterval = configDouble(QStringLiteral("rounding_interval"), 0.01);
    s.maxDiscountPercentage = configDouble(QStringLiteral("max_discount_percentage"), 0);
    s.allowSurcharge = configBool(QStringLiteral("allow_surcharge"), false);
    s.maxSurchargePercentage = configDouble(QStringLiteral("max_surcharge_percentage"), 0);
    s.posGridCount = static_cast<int>(configInt(QStringLiteral("pos_grid_count")).value_or(0));
    s.posUiScale = configDouble(QStringLiteral("pos_ui_scale"), 1.0);
    s.customerDisplayScale = configDouble(QStringLiteral("customer_display_scale"), 1.0);
    s.customerDisplayViewMode = config(QStringLiteral("customer_display_view_mode")).value_or(QStringLiteral("cart"));
    s.voiceAnnouncementSpeed = configDouble(QStringLiteral("voice_announcement_speed"), 1.0);
    syncDoublePreference(QStringLiteral("voice_announcement_speed"), s.voiceAnnouncementSpeed);
    s.terminalHomePage = enumFromStored<TerminalHomePage>(configInt(QStringLiteral("terminal_home_page")));
    s.terminalRole = enumFromStored<TerminalRole>(configInt(QStringLiteral("terminal_role")));
    s.isP2PEnabled = configBool(QStringLiteral("is_p2p_preorder_enabled"), false);
    s.isPreOrderSystemEnabled = configBool(QStringLiteral("is_pre_order_system_enabled"), false);

    s.barcodeScannerType = enumFromStored<BarcodeScannerType>(prefs.getInt(QStringLiteral("barcode_scanner_type")));
    // Loaded after the config reads; it may rewrite ad_images_list and reset currentAdIndex_.
    _loadAdvertList();
    s.adInterval = static_cast<int>(prefs.getInt(QStringLiteral("ad_interval")).value_or(5));
    s.welcomeMessage = prefs.getString(QStringLiteral("welcome_message")).value_or(QStringLiteral("WELCOME TO KALVORO"));
    s.customerDisplayTheme = customerDisplayThemeFromIndex(prefs.getInt(QStringLiteral("customer_display_theme")));

    // Side effects wait until every field is read. The display gets the view mode, P2P is started
    // detached when enabled, and a missing backup path defaults to the documents directory in
    // memory only.
    CustomerDisplayService::setViewMode(s.customerDisplayViewMode);
    if (s.isP2PEnabled) startDetached(_initP2P());
    if (!s.backupPath) s.backupPath = AppPaths::documentsDir();
    notify();
}

bool InventoryProvider::_deriveScalesSystemEnabled() {
    // A slot counts only when is_enabled is the JSON boolean true (not the text "true") and
    // last_address is present, not null and non-empty text.
    auto hasAddress = [](const Json& slot) {
        if (!slot.is_object() || slot.value("is_enabled", Json()) != Json(true)) return false;
        const auto it = slot.find("last_address");
        if (it == slot.end() || it->is_null()) return false;
        return !jsonText(slot, "last_address").isEmpty();
    };
    try {
        auto& db = DatabaseService::instance();
        // The v4 list wins whenever it is present: a v4 list with no usable slot gives false
        // without looking at v3.
        if (const auto slotList = db.getHardwareConfig(QStringLiteral("scale_configs_v4"))) {
            const Json list = parseJson(*slotList);
            if (!list.is_array()) throw AppError(QStringLiteral("scale_configs_v4 is not a list"));
            for (const auto& slot : list)
                if (hasAddress(slot)) return true;
            return false;
        }
        if (const auto single = db.getHardwareConfig(QStringLiteral("scale_config_v3"))) {
            const Json slot = parseJson(*single);
            if (!slot.is_object()) throw AppError(QStringLiteral("scale_config_v3 is not an object"));
            return hasAddress(slot);
        }
        return false;
    } catch (const std::exception& e) {
        // Shape errors thrown above and parse failures end here, logged and read as no scales.
        qDebug().noquote() << "Error checking scale hardware configuration: " + errorText(e);
        return false;
    }
}

void InventoryProvider::_loadAdvertList() {
    QStringList source;
    bool fromConfig = false;
    // The config list is used only when it parses to an array of strings. Anything else, including
    // a parse failure thrown as AppError, falls back to the ad_images preference.
    if (const auto stored = config(QStringLiteral("ad_images_list"))) {
        try {
            const Json list = parseJson(*stored);
            if (list.is_array() && std::all_of(list.begin(), list.end(), [](const Json& e) { return e.is_string(); })) {
                for (const auto& e : list) source << qstr(e.get<std::string>());
                fromConfig = true;
            }
        } catch (const AppError&) {
        }
    }
    if (!fromConfig) source = Preferences::instance().getStringList(QStringLiteral("ad_images")).value_or(QStringList());

    const QDir folder(advertFolder());
    QStringList kept;
    for (const auto& entry : source) {
        if (entry.isEmpty()) continue;
        // Each entry is re-rooted in the advert folder by base name, wherever it was stored:
        // x/2_b.png becomes the folder's 2_b.png. Entries that isFileInFolder rejects are logged
        // and dropped.
        const QString candidate = folder.filePath(baseNameOf(entry));
        if (isFileInFolder(candidate, folder.path())) {
            kept << candidate;
        } else {
            qDebug().noquote() << "InventoryProvider: Missing ad file removed: " + candidate;
        }
    }
    settings_.adImages = kept;
    // Keeps the display index inside the shortened list.
    if (currentAdIndex_ >= kept.size()) currentAdIndex_ = 0;
    // Writes the base-name form back, so a list read from preferences, or one holding full paths,
    // is stored in config from then on.
    _persistAdvertList(kept);
}

void InventoryProvider::_persistAdvertList(const QStringList& paths) {
    const QString text = advertListText(paths);
    const auto key = QStringLiteral("ad_images_list");
    // Skips the write when the stored text already matches; an absent key is written.
    if (config(key) != text) DatabaseService::instance().saveSystemConfig(key, text);
}

// ---- Changes ----

void InventoryProvider::_saveConfigBool(const QString& key, bool value) {
    // Stored as the exact texts configBool reads back.
    DatabaseService::instance().saveSystemConfig(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

void InventoryProvider::_saveConfigDouble(const QString& key, double value) {
    DatabaseService::instance().saveSystemConfig(key, numberText(value));
}

void InventoryProvider::_saveConfigInt(const QString& key, qint64 value) {
    DatabaseService::instance().saveSystemConfig(key, QString::number(value));
}

void InventoryProvider::updateSettings(const SettingsUpdate& u) {
    auto& s = settings_;
    // Taken from the state before this update, since the branch fields are not part of it.
    const bool branchNamed = s.isCloudLinked && s.cloudBranchName && !s.cloudBranchName->isEmpty();

    // The device's preferences go first, as one write: when it fails nothing has changed, in
    // memory or in the store, and the caller hears of it.
    Json prefs = Json::object();
    if (u.voiceAnnouncementSpeed) prefs["voice_announcement_speed"] = *u.voiceAnnouncementSpeed;
    if (u.selectedChimePath) prefs["selected_chime_path"] = str(*u.selectedChimePath);
    // A linked, named branch keeps its name: the given store name is replaced by the branch name,
    // both in the preference and in memory.
    if (u.storeName) prefs["store_name"] = str(branchNamed ? *s.cloudBranchName : *u.storeName);
    if (u.pointWorth) prefs["point_worth"] = *u.pointWorth;
    if (u.minRedeemablePoints) prefs["min_redeemable_points"] = *u.minRedeemablePoints;
    if (u.exportPath) prefs["export_path"] = str(*u.exportPath);
    if (u.backupPath) prefs["backup_path"] = str(*u.backupPath);
    // Each entry binds an optional in the update to its settings field and its preference key. The
    // table is walked once to fill prefs, and again below to apply the values once the write has
    // succeeded.
    const std::pair<const std::optional<bool>&, std::pair<bool*, const char*>> prefFlags[] = {
        {u.autoBackup, {&s.autoBackup, "auto_backup"}},
        {u.isCostingEnabled, {&s.isCostingEnabled, "is_costing_enabled"}},
        {u.notificationsEnabled, {&s.notificationsEnabled, "notifications_enabled"}},
        {u.orderAudioAlertsEnabled, {&s.orderAudioAlertsEnabled, "order_audio_alerts_enabled"}},
        {u.labelPrintingMode, {&s.labelPrintingMode, "label_printing_mode"}},
    };
    for (const auto& [given, target] : prefFlags)
        if (given) prefs[target.second] = *given;
    if (u.barcodeScannerType) prefs["barcode_scanner_type"] = enumIndex(*u.barcodeScannerType);
    if (u.adInterval) prefs["ad_interval"] = *u.adInterval;
    if (u.welcomeMessage) prefs["welcome_message"] = str(*u.welcomeMessage);
    if (u.customerDisplayTheme) prefs["customer_display_theme"] = enumIndex(*u.customerDisplayTheme);
    Preferences::instance().setValues(prefs);

    // From here on, each field is set in memory and, for config-backed ones, saved to
    // system_config one key at a time.
    if (u.voiceAnnouncementSpeed) {
        s.voiceAnnouncementSpeed = *u.voiceAnnouncementSpeed;
        _saveConfigDouble(QStringLiteral("voice_announcement_speed"), s.voiceAnnouncementSpeed);
    }
    if (u.selectedChimePath) {
        s.selectedChimePath = *u.selectedChimePath;
        DatabaseService::instance().saveSystemConfig(QStringLiteral("selected_chime_path"), *u.selectedChimePath);
    }
    if (u.isPreOrderSystemEnabled) {
        s.isPreOrderSystemEnabled = *u.isPreOrderSystemEnabled;
        _saveConfigBool(QStringLiteral("is_pre_order_system_enabled"), s.isPreOrderSystemEnabled);
        // Turning pre-orders off also turns P2P off and returns the home page to pos; both setters
        // save their own keys and notify.
        if (!s.isPreOrderSystemEnabled) {
            setP2PEnabled(false);
            if (s.terminalHomePage != TerminalHomePage::pos) setTerminalHomePage(TerminalHomePage::pos);
        }
    }
    if (u.posUiScale) {
        s.posUiScale = *u.posUiScale;
        _saveConfigDouble(QStringLiteral("pos_ui_scale"), s.posUiScale);
    }
    if (u.posGridCount) {
        s.posGridCount = *u.posGridCount;
        _saveConfigInt(QStringLiteral("pos_grid_count"), s.posGridCount);
    }
    if (u.storeName) {
        s.storeName = branchNamed ? *s.cloudBranchName : *u.storeName;
        CustomerDisplayService::updateShopName(s.storeName);
    }
    // These, the flags applied below, barcodeScannerType, adInterval, welcomeMessage and the theme
    // were already written to preferences above, so here they only change memory.
    if (u.pointWorth) {
        s.pointWorth = *u.pointWorth;
    }
    if (u.minRedeemablePoints) {
        s.minRedeemablePoints = *u.minRedeemablePoints;
    }
    if (u.exportPath) {
        s.exportPath = *u.exportPath;
    }
    if (u.backupPath) {
        s.backupPath = *u.backupPath;
    }
    for (const auto& [given, target] : prefFlags)
        if (given) *target.first = *given;

    if (u.isScalesSystemEnabled) {
        s.isScalesSystemEnabled = *u.isScalesSystemEnabled;
        _saveConfigBool(QStringLiteral("is_scales_system_enabled"), s.isScalesSystemEnabled);
    }
    if (u.isScaleEnabledInPreOrder) {
        s.isScaleEnabledInPreOrder = *u.isScaleEnabledInPreOrder;
        _saveConfigBool(QStringLiteral("is_scale_enabled_in_pre_order"), s.isScaleEnabledInPreOrder);
    }
    if (u.isAdMediaMuted) {
        s.isAdMediaMuted = *u.isAdMediaMuted;
        _saveConfigBool(QStringLiteral("is_ad_media_muted"), s.isAdMediaMuted);
        CustomerDisplayService::setAdMute(s.isAdMediaMuted);
    }
    // Like prefFlags, but each given flag is saved to system_config as well as set in memory.
    const std::pair<const std::optional<bool>&, std::pair<bool*, const char*>> configFlags[] = {
        {u.isVirtualKeyboardEnabled, {&s.isVirtualKeyboardEnabled, "is_virtual_keyboard_enabled"}},
        {u.persistCustomerDisplayOnClose, {&s.persistCustomerDisplayOnClose, "persist_customer_display_on_close"}},
        {u.disableAndroidDisplayOverOtherApps,
         {&s.disableAndroidDisplayOverOtherApps, "disable_android_display_over_other_apps"}},
        {u.useExtractableCartOnWideScreen, {&s.useExtractableCartOnWideScreen, "use_extractable_cart_on_wide_screen"}},
        {u.printMemberDetailsOnReceipt, {&s.printMemberDetailsOnReceipt, "print_member_details_on_receipt"}},
    };
    for (const auto& [given, target] : configFlags) {
        if (!given) continue;
        *target.first = *given;
        _saveConfigBool(QLatin1String(target.second), *given);
    }
    if (u.decimalPlaces) {
        s.decimalPlaces = *u.decimalPlaces;
        _saveConfigInt(QStringLiteral("decimal_places"), s.decimalPlaces);
    }
    if (u.roundingRule) {
        s.roundingRule = *u.roundingRule;
        _saveConfigInt(QStringLiteral("rounding_rule"), enumIndex(s.roundingRule));
    }
    if (u.roundingInterval) {
        s.roundingInterval = *u.roundingInterval;
        _saveConfigDouble(QStringLiteral("rounding_interval"), s.roundingInterval);
    }
    if (u.maxDiscountPercentage) {
        s.maxDiscountPercentage = *u.maxDiscountPercentage;
        _saveConfigDouble(QStringLiteral("max_discount_percentage"), s.maxDiscountPercentage);
    }
    if (u.allowSurcharge) {
        s.allowSurcharge = *u.allowSurcharge;
        _saveConfigBool(QStringLiteral("allow_surcharge"), s.allowSurcharge);
    }
    if (u.maxSurchargePercentage) {
        s.maxSurchargePercentage = *u.maxSurchargePercentage;
        _saveConfigDouble(QStringLiteral("max_surcharge_percentage"), s.maxSurchargePercentage);
    }
    if (u.showDiscountOnReceipt) {
        s.showDiscountOnReceipt = *u.showDiscountOnReceipt;
        _saveConfigBool(QStringLiteral("show_discount_on_receipt"), s.showDiscountOnReceipt);
    }

    if (u.barcodeScannerType) {
        s.barcodeScannerType = *u.barcodeScannerType;
    }
    // Copies new files into the advert folder and saves the list itself.
    if (u.adImages) _replaceAdverts(*u.adImages);
    if (u.adInterval) {
        s.adInterval = *u.adInterval;
        // Restarted so the new interval takes effect.
        _startAdTimer();
    }
    if (u.welcomeMessage) {
        s.welcomeMessage = *u.welcomeMessage;
    }
    if (u.customerDisplayTheme) {
        s.customerDisplayTheme = *u.customerDisplayTheme;
        CustomerDisplayService::updateTheme(enumName(s.customerDisplayTheme));
    }
    if (u.customerDisplayViewMode) {
        s.customerDisplayViewMode = *u.customerDisplayViewMode;
        DatabaseService::instance().saveSystemConfig(QStringLiteral("customer_display_view_mode"),
                                                     s.customerDisplayViewMode);
        CustomerDisplayService::setViewMode(s.customerDisplayViewMode);
    }
    if (u.customerDisplayScale) {
        s.customerDisplayScale = *u.customerDisplayScale;
        _saveConfigDouble(QStringLiteral("customer_display_scale"), s.customerDisplayScale);
        CustomerDisplayService::updateScale(s.customerDisplayScale);
    }
    // One notify for the whole update, apart from those the setters above send.
    notify();
}

void InventoryProvider::_replaceAdverts(const QStringList& given) {
    const QString folderPath = advertFolder();
    // Created if missing, so the copies and the folder listing below have a place to work.
    QDir().mkpath(folderPath);
    const QDir folder(folderPath);

    QStringList kept;
    qint64 lastStamp = 0;
    for (const auto& path : given) {
        // Files already inside the folder are kept without copying.
        if (isFileInFolder(path, folderPath)) {
            // Written the way the folder listing below writes it, so the clean-up keeps it.
            const QFileInfo info(path);
            kept << (QFileInfo(info.canonicalPath()) == QFileInfo(folder.canonicalPath())
                         ? folder.filePath(info.fileName())
                         : path);
            continue;
        }
        // Each copy gets its own number, also when the clock has not moved on.
        const qint64 stamp = std::max(Clock::instance().now().msecsSinceEpoch(), lastStamp + 1);
        lastStamp = stamp;
        // The name is the stamp, an underscore and the source file name: two copies made at 1000
        // ms get 1000_a.png and 1001_b.png.
        const QString target = folder.filePath(QString::number(stamp) + QLatin1Char('_') + QFileInfo(path).fileName());
        QFile source(path);
        if (source.copy(target)) {
            kept << target;
            qDebug().noquote() << "InventoryProvider: Persisted ad to " + target;
        } else {
            qDebug().noquote() << QStringLiteral("InventoryProvider: Error persisting ad %1: %2").arg(path, source.errorString());
            // A failed copy keeps the original path only while it still names a file; otherwise
            // the advert is dropped.
            if (QFileInfo(path).isFile()) kept << path;
        }
    }
    settings_.adImages = kept;
    // The saved list holds base names only, as advertListText writes them.
    DatabaseService::instance().saveSystemConfig(QStringLiteral("ad_images_list"), advertListText(kept));

    // Playback restarts from the first kept advert; an empty list sends no advert to the display.
    currentAdIndex_ = 0;
    if (!kept.isEmpty()) CustomerDisplayService::updateAd(kept.first());
    _startAdTimer();

    // Every file in the folder, hidden and system ones included, is removed unless its path string
    // is in kept.
    const auto files = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const auto& file : files) {
        const QString path = folder.filePath(file.fileName());
        if (kept.contains(path)) continue;
        QFile f(path);
        if (!f.remove()) {
            qDebug().noquote() << "InventoryProvider: Error during ad cleanup: " + f.errorString();
            // The first failed removal ends the clean-up, leaving later files in place.
            break;
        }
        qDebug().noquote() << "InventoryProvider: Cleaned up unused ad file: " + path;
    }
}

void InventoryProvider::setTerminalHomePage(TerminalHomePage page) {
    settings_.terminalHomePage = page;
    // Saved as the enum's index, the form _loadSettings reads back with enumFromStored.
    _saveConfigInt(QStringLiteral("terminal_home_page"), enumIndex(page));
    notify();
}

void InventoryProvider::setP2PEnabled(bool on) {
    settings_.isP2PEnabled = on;
    _saveConfigBool(QStringLiteral("is_p2p_preorder_enabled"), on);
    // Enabling starts P2P detached; disabling stops the local network server straight away.
    if (on)
        startDetached(_initP2P());
    else
        LocalNetworkService::instance().stopServer();
    notify();
}
