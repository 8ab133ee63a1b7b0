#pragma once
#include "platform/share_sheet.h"

class QFileDialog;
class QWidget;

// The desktop's "save a copy to…" dialogs: Qt's own (non-native) file dialogs over the
// active window.
class FileDialogSaveLocation : public SaveLocationDialog {
public:
    std::optional<QString> saveFileName(const QString& title, const QString& proposed) override;
    std::optional<QString> folder(const QString& title, const QString& start) override;

    // The dialogs as they are shown (not yet open), for one file or for a folder.
    static QFileDialog* makeFileDialog(QWidget* parent, const QString& title, const QString& proposed);
    static QFileDialog* makeFolderDialog(QWidget* parent, const QString& title, const QString& start);
};
