/*
 * Each picker first returns the answer of its installed hook, if one is set, without opening
 * anything. Otherwise it opens the Qt file dialog and turns an empty result, which is what a
 * cancel gives, into nullopt. reset clears all three hooks so later calls use the real dialogs
 * again.
 */
#include "screens/settings/settings_pickers.h"

#include <QFileDialog>

std::optional<QStringList> SettingsPickers::files(QWidget* parent, const QStringList& extensions) {
    if (pickFiles) return pickFiles(parent, extensions);
    QStringList patterns;
    // Upper-case patterns are added so case-sensitive systems match both spellings: {"mp4"} gives
    // the filter "Media (*.mp4 *.MP4)".
    for (const auto& e : extensions) patterns << QStringLiteral("*.") + e << QStringLiteral("*.") + e.toUpper();
    const QStringList chosen = QFileDialog::getOpenFileNames(parent, QStringLiteral("Choose advert media"), QString(),
                                                             QStringLiteral("Media (%1)").arg(patterns.join(' ')));
    if (chosen.isEmpty()) return std::nullopt;
    return chosen;
}

std::optional<QString> SettingsPickers::file(QWidget* parent) {
    if (pickFile) return pickFile(parent);
    const QString chosen = QFileDialog::getOpenFileName(parent, QStringLiteral("Choose a backup to restore"));
    if (chosen.isEmpty()) return std::nullopt;
    return chosen;
}

std::optional<QString> SettingsPickers::folder(QWidget* parent) {
    if (pickFolder) return pickFolder(parent);
    const QString chosen = QFileDialog::getExistingDirectory(parent, QStringLiteral("Choose a folder"));
    if (chosen.isEmpty()) return std::nullopt;
    return chosen;
}

void SettingsPickers::reset() {
    pickFiles = nullptr;
    pickFile = nullptr;
    pickFolder = nullptr;
}
