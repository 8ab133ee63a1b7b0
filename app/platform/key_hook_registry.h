#pragma once
#include <QObject>
#include <QString>
#include <functional>
#include <map>

// One key event as the application's key hooks see it.
struct KeyPress {
    int key = 0;          // Qt::Key
    QString text;         // the character it types, empty for none
    bool isDown = true;   // false for a key release
    bool isRepeat = false;
    bool isKeypad = false;
};

// The application's keyboard event handler: every hook is offered each key event before
// the focused control gets it; an event that any hook handles goes no further.
class KeyHookRegistry : public QObject {
    Q_OBJECT
public:
    using Hook = std::function<bool(const KeyPress&)>;

    // With watchApplication, the key events of every window of the application are offered
    // (the process-wide registry); without it, only what dispatch() is given (tests).
    explicit KeyHookRegistry(bool watchApplication, QObject* parent = nullptr);
    static KeyHookRegistry& instance();

    int addHook(Hook hook);  // returns the id for removeHook
    void removeHook(int id);
    // Offers the event to every hook in the order they were added; true when any handled it.
    bool dispatch(const KeyPress& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::map<int, Hook> hooks_;
    int nextId_ = 1;
};
