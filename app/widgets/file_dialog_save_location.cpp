/*
 * Builds Qt's non-native dialogs for choosing a save path or a folder and runs them modally over
 * the active window. Both query methods share one pattern: exec through a QPointer, give up if the
 * dialog was destroyed meanwhile, copy the selection before deleting the dialog, and return the
 * first path only on acceptance.
 */
#include "widgets/file_dialog_save_location.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

QFileDialog* FileDialogSaveLocation::makeFileDialog(QWidget* parent, const QString& title, const QString& proposed) {
    // The dialog opens in the folder part of the proposed path with its file name preselected; a
    // bare name such as "report.csv" gives the folder ".".
    auto* d = new QFileDialog(parent, title, QFileInfo(proposed).path());
    d->setOption(QFileDialog::DontUseNativeDialog);
    d->setAcceptMode(QFileDialog::AcceptSave);
    d->setFileMode(QFileDialog::AnyFile);
    d->selectFile(QFileInfo(proposed).fileName());
    return d;
}

QFileDialog* FileDialogSaveLocation::makeFolderDialog(QWidget* parent, const QString& title, const QString& start) {
    auto* d = new QFileDialog(parent, title, start);
    // ShowDirsOnly together with Directory mode lets only folders be listed and chosen.
    d->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::ShowDirsOnly);
    d->setFileMode(QFileDialog::Directory);
    return d;
}

std::optional<QString> FileDialogSaveLocation::saveFileName(const QString& title, const QString& proposed) {
    // The window under the dialog may go while it is open, and the dialog with it.
    QPointer<QFileDialog> d = makeFileDialog(QApplication::activeWindow(), title, proposed);
    const bool accepted = d->exec() == QDialog::Accepted;
    if (!d) return std::nullopt;
    const QStringList chosen = d->selectedFiles();
    delete d;
    // A cancel and an empty selection both give no path.
    if (!accepted || chosen.isEmpty()) return std::nullopt;
    return chosen.first();
}

std::optional<QString> FileDialogSaveLocation::folder(const QString& title, const QString& start) {
    // The window under the dialog may go while it is open, and the dialog with it.
    QPointer<QFileDialog> d = makeFolderDialog(QApplication::activeWindow(), title, start);
    const bool accepted = d->exec() == QDialog::Accepted;
    if (!d) return std::nullopt;
    const QStringList chosen = d->selectedFiles();
    delete d;
    if (!accepted || chosen.isEmpty()) return std::nullopt;
    return chosen.first();
}
