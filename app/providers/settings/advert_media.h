#pragma once
#include <QString>
#include <QStringList>
#include <optional>

#include "support/typed_number.h"

// The CUSTOMER DISPLAY tab's list of advert media (pictures and videos).
namespace AdvertMedia {

inline constexpr int kMaxEntries = 10;
inline const QStringList kPickerExtensions = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                              QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("avi"),
                                              QStringLiteral("mkv")};

// By the path's ending, whatever its case: .mp4 .mov .avi .mkv .webm.
bool isVideo(const QString& path);
// A file name that cannot leave the advert folder: no path separator, no "..".
bool isAcceptableName(const QString& fileName);
// The list after a pick: earlier entries first, then the picked files in order (empty
// paths and unacceptable names skipped), cut to its first ten.
QStringList appendPicked(const QStringList& current, const QStringList& picked);
bool canImport(const QStringList& current);
// The rotation delay in whole seconds.
inline constexpr NumberRule kIntervalRule{1, 3600, 0};
// The delay as typed, or none when it does not read (the message is intervalError).
std::optional<int> readInterval(const QString& text);
inline const QString kIntervalError = QStringLiteral("Enter whole seconds from 1 to 3600");

// "No secondary displays found" or "<n> hardware display(s) detected".
QString displayCountText(int count);

}  // namespace AdvertMedia

// One text per monitor, the main one included: "<name> (<w>x<h>)", or the single text
// "Monitor detection failed" when the monitors cannot be listed.
QStringList availableDisplays();
