/*
 * Offers key events to hooks kept in a map ordered by rising id, which is the order they were
 * added. The process-wide registry receives the application's events; a test registry gets them
 * only through dispatch.
 */
#include "key_hook_registry.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <vector>

KeyHookRegistry::KeyHookRegistry(bool watchApplication, QObject* parent) : QObject(parent) {
    // Without an application object the filter cannot be installed.
    if (watchApplication && QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
}

KeyHookRegistry& KeyHookRegistry::instance() {
    static KeyHookRegistry* registry = new KeyHookRegistry(true, QCoreApplication::instance());
    return *registry;
}

int KeyHookRegistry::addHook(Hook hook) {
    const int id = nextId_++;
    hooks_.emplace(id, std::move(hook));
    return id;
}

void KeyHookRegistry::removeHook(int id) { hooks_.erase(id); }

bool KeyHookRegistry::dispatch(const KeyPress& event) {
    // Copying first lets a hook add or remove hooks during the call; a hook removed meanwhile
    // still gets this event.
    std::vector<Hook> current;  // a hook may add or remove hooks
    for (const auto& [id, hook] : hooks_) current.push_back(hook);
    bool handled = false;
    // The hook is called before the ||, so every hook sees the event even after one has handled
    // it.
    for (const auto& hook : current) handled = hook(event) || handled;
    return handled;
}

bool KeyHookRegistry::eventFilter(QObject* watched, QEvent* event) {
    // A key event reaches its window first and the focused control after; offer it once.
    if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) || !watched->isWindowType() ||
        hooks_.empty()) {
        return false;
    }
    const auto* e = static_cast<QKeyEvent*>(event);
    // Returning true stops the event before it reaches the focused control.
    return dispatch({e->key(), e->text(), event->type() == QEvent::KeyPress, e->isAutoRepeat(),
                     e->modifiers().testFlag(Qt::KeypadModifier)});
}
