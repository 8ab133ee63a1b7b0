#pragma once
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <optional>

#include "providers/shell/virtual_keyboard_provider.h"

class QLabel;

// The on-screen keyboard panel below the page area: a numeric keypad or a full keyboard,
// shown only while the keyboard is visible and switched on. It never takes focus, so the
// field keeps its focus and cursor while keys are tapped.
class VirtualKeyboardOverlay : public QWidget {
    Q_OBJECT
public:
    explicit VirtualKeyboardOverlay(VirtualKeyboardProvider& provider = VirtualKeyboardProvider::instance(),
                                    QWidget* parent = nullptr);

    // The "is_virtual_keyboard_enabled" setting of the store state; the root connects it
    // and calls refresh() of the panel when it changes. On until connected.
    static void setEnabledSetting(std::function<bool()> isEnabled);
    static bool isEnabled();

    void refresh();
    // The page area above the panel. While the panel is shown the page takes only the room left,
    // even below its own minimum: a tall page would otherwise make the window grow past the
    // screen, and keep that size after the panel is gone.
    void setPageArea(QWidget* page) { pageArea_ = page; }
    // The height the shown panel takes from below a page that reaches the foot of the page area,
    // 0 while it is hidden. Such a page is its own size plus this: its layout classes follow
    // the screen, not the room left for typing.
    static int heightOver(const QWidget* page);
    bool isShowingPanel() const { return isVisible(); }
    KeyboardType panelType() const { return builtType_; }
    // The key with this name ("Q", "BS", "SHIFT", ...) of the panel shown, or null.
    QPushButton* key(const QString& name) const { return keys_.value(name); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Keys reach only a field the user can see: one covered by a dialog or a page laid over it
    // takes none, and the keyboard closes. True when it closed.
    bool closeOverCoveredField();
    void watchForCovers(bool watch);
    void buildPanel(KeyboardType type);
    QPushButton* makeKey(const QString& name, const QString& label, bool numeric);
    void styleKeys();
    void styleShift();

    void givePageAllRoom(bool all);

    VirtualKeyboardProvider& provider_;
    QPointer<QWidget> pageArea_;
    QWidget* block_ = nullptr;
    QLabel* headerLabel_ = nullptr;
    QWidget* panel_ = nullptr;
    KeyboardType builtType_ = KeyboardType::alphanumeric;
    bool built_ = false;
    QMap<QString, QPushButton*> keys_;
    std::optional<bool> styledShift_;
    bool watching_ = false;
    bool checkQueued_ = false;
};
