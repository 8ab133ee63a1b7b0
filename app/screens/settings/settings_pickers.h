#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

// The platform pickers of the settings tabs; tests put their own answers in.
// Each gives none when the user cancelled.
struct SettingsPickers {
    // Several files with these extensions (advert media).
    static inline std::function<std::optional<QStringList>(QWidget*, const QStringList& extensions)> pickFiles;
    // One file of any type (restore).
    static inline std::function<std::optional<QString>(QWidget*)> pickFile;
    // One folder (backup folder, export location).
    static inline std::function<std::optional<QString>(QWidget*)> pickFolder;

    static std::optional<QStringList> files(QWidget* parent, const QStringList& extensions);
    static std::optional<QString> file(QWidget* parent);
    static std::optional<QString> folder(QWidget* parent);
    static void reset();
};
