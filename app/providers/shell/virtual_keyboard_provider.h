#pragma once
#include <QObject>
#include <QPointer>
#include <functional>

#include "providers/shell/text_editing_controller.h"

enum class KeyboardType { alphanumeric, numeric };

// Which text field the on-screen keyboard types into, and which panel it shows.
// Key names: one character, or "BS", "ENTER", "SPACE" and "SHIFT".
class VirtualKeyboardProvider : public QObject {
    Q_OBJECT
public:
    using ChangeCallback = std::function<void(const QString&)>;
    // Whether the field can hold a text a key would make (a number field refuses letters).
    using TextFilter = std::function<bool(const QString&)>;

    explicit VirtualKeyboardProvider(QObject* parent = nullptr) : QObject(parent) {}
    // The process-wide state object, made the first time something reads it.
    static VirtualKeyboardProvider& instance();

    bool visible() const { return visible_; }
    bool shiftOn() const { return shiftOn_; }
    TextEditingController* targetController() const { return target_; }
    KeyboardType keyboardType() const { return keyboardType_; }
    // Shown and typing into a field that still exists.
    bool isVisible() const { return visible_ && target_; }

    // Shows the keyboard for a field (or moves it to another); shift stays as it is. A key
    // whose text `accepts` refuses does nothing; deleting is always allowed.
    void show(TextEditingController* target, ChangeCallback onChanged, KeyboardType type, TextFilter accepts = {});
    void hide();
    void toggleShift();
    // Applies one key to the target; ENTER hides the keyboard and submits nothing.
    void input(const QString& key);

signals:
    void changed();

private:
    bool visible_ = false;
    bool shiftOn_ = false;
    QPointer<TextEditingController> target_;  // the field owns it
    KeyboardType keyboardType_ = KeyboardType::alphanumeric;
    ChangeCallback onChanged_;
    TextFilter accepts_;
};
