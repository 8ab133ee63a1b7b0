#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/image_picker.h"

// The desktop picker: a file dialog over the pictures folder. It lives with the widgets
// because it needs a window.
namespace {

class FileDialogImagePicker : public ImagePicker {
public:
    QCoro::Task<std::optional<QString>> pickImage(QWidget* parent) override {
        // A start folder that does not exist would be offered as the file's name.
        QString start = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        if (!QFileInfo(start).isDir()) start = QDir::homePath();
        const QString file = QFileDialog::getOpenFileName(parent, QStringLiteral("Choose a photo"), start,
                                                          QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.bmp)"),
                                                          nullptr, QFileDialog::DontUseNativeDialog);
        if (file.isEmpty()) co_return std::nullopt;
        co_return file;
    }
};

std::shared_ptr<ImagePicker>& current() {
    static std::shared_ptr<ImagePicker> picker;
    return picker;
}

}  // namespace

ImagePicker& ImagePicker::instance() {
    if (!current()) current() = std::make_shared<FileDialogImagePicker>();
    return *current();
}

void ImagePicker::setInstance(std::shared_ptr<ImagePicker> picker) { current() = std::move(picker); }
