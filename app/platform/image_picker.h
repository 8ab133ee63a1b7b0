#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>

class QWidget;

// The platform's image picker: item and cashier photos. Gives the picked file's path, or
// none when the user cancelled.
class ImagePicker {
public:
    virtual ~ImagePicker() = default;
    virtual QCoro::Task<std::optional<QString>> pickImage(QWidget* parent) = 0;

    static ImagePicker& instance();
    static void setInstance(std::shared_ptr<ImagePicker> picker);  // null restores the default
};

// Answers a set path (or none), for tests.
class FakeImagePicker : public ImagePicker {
public:
    QCoro::Task<std::optional<QString>> pickImage(QWidget*) override {
        ++calls;
        auto out = answer;
        co_return out;
    }
    std::optional<QString> answer;
    int calls = 0;
};
