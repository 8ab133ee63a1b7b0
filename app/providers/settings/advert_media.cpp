/*
 * Rules for the CUSTOMER DISPLAY tab's advert list: videos told by their extension, picked files
 * checked by name and appended under the ten-entry cap, the rotation delay read by its rule, and
 * the display count worded; availableDisplays passes on the display service's list.
 */
#include "providers/settings/advert_media.h"

#include <QFileInfo>

#include "services/display/customer_display_service.h"

namespace AdvertMedia {

bool isVideo(const QString& path) {
    const QString lower = path.toLower();
    for (const char* ext : {".mp4", ".mov", ".avi", ".mkv", ".webm"})
        if (lower.endsWith(QLatin1String(ext))) return true;
    return false;
}

bool isAcceptableName(const QString& fileName) {
    return !fileName.isEmpty() && !fileName.contains(QLatin1Char('/')) && !fileName.contains(QLatin1Char('\\')) &&
           !fileName.contains(QStringLiteral(".."));
}

QStringList appendPicked(const QStringList& current, const QStringList& picked) {
    QStringList out = current;
    for (const auto& path : picked) {
        // Only the file-name part is checked, so a picked path may have folders: "a/b.png" passes
        // as "b.png".
        if (path.isEmpty() || !isAcceptableName(QFileInfo(path).fileName())) continue;
        out << path;
    }
    // The cut keeps the earlier entries: with 9 current and 3 picked, the last two picked files
    // are dropped.
    if (out.size() > kMaxEntries) out = out.mid(0, kMaxEntries);
    return out;
}

bool canImport(const QStringList& current) { return current.size() < kMaxEntries; }

std::optional<int> readInterval(const QString& text) {
    const auto v = TypedNumber::read(text, kIntervalRule);
    if (!v) return std::nullopt;
    return static_cast<int>(*v);
}

QString displayCountText(int count) {
    return count == 0 ? QStringLiteral("No secondary displays found")
                      : QString::number(count) + QStringLiteral(" hardware display(s) detected");
}

}  // namespace AdvertMedia

QStringList availableDisplays() { return CustomerDisplayService::getAvailableDisplays(); }
