#pragma once
#include <QAbstractButton>
#include <QColor>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <optional>

#include "widgets/ui_kit.h"

// The symbols of the printer pages (24 x 24 Material artwork), rendered in one colour.
enum class DeviceIcon { print, receipt, map, lan, usb, bluetooth, bluetoothSearch, cable, search, del, check, scale };
namespace DeviceIcons {
QPixmap pixmap(DeviceIcon icon, QColor colour, int size);
QIcon icon(DeviceIcon icon, QColor colour, int size = 20);
}  // namespace DeviceIcons



// Upper-case small bold spaced muted section heading.
QLabel* sectionHeading(const QString& text, QWidget* parent = nullptr);

// A full-width outlined button whose icon turns into a spinner while busy.
class ActionButton : public QPushButton {
    Q_OBJECT
public:
    ActionButton(const QString& text, std::optional<DeviceIcon> icon, QWidget* parent = nullptr);
    // Sets the enabled state, the busy spinner and (when given) the text, restyling only on change.
    void setState(bool enabled, bool busy, const QString& text = {});
    bool isBusy() const { return busy_; }

private:
    void restyle();
    void tick();
    std::optional<DeviceIcon> icon_;
    QTimer spin_;
    int angle_ = 0;
    bool busy_ = false;
    std::optional<bool> styledEnabled_;
};

// A choice chip: filled in the accent colour when selected, outlined otherwise; dimmed and
// deaf without the editing right. The page decides the selection from the provider.
class ChoiceChip : public QPushButton {
    Q_OBJECT
public:
    ChoiceChip(const QString& label, QWidget* parent = nullptr);
    void setState(bool selected, bool enabled);
    bool isSelected() const { return selected_; }

protected:
    void nextCheckState() override;

private:
    void restyle();
    bool selected_ = false;
    std::optional<std::pair<bool, bool>> styled_;
};

// An on/off switch.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {44, 24}; }
    // Shows the value without reporting a change.
    void showValue(bool on);

protected:
    void paintEvent(QPaintEvent*) override;
};

// An outlined box with a title and subtitle at the left and CONNECT at the right.
class DeviceCard : public QFrame {
    Q_OBJECT
public:
    DeviceCard(const QString& title, const QString& subtitle, std::function<void()> onConnect, QWidget* parent = nullptr);
    void setState(bool enabled, bool connecting);
    QPushButton* connectButton() const { return button_; }
    QString title() const { return title_->text(); }
    QString subtitle() const { return subtitle_->text(); }

private:
    QLabel* title_;
    QLabel* subtitle_;
    QPushButton* button_;
    Spinner* spinner_;
};

// A column of device cards rebuilt only when the listed devices change.
class DeviceCardList : public QWidget {
    Q_OBJECT
public:
    struct Entry {
        QString title;
        QString subtitle;
        std::function<void()> onConnect;
    };
    explicit DeviceCardList(QWidget* parent = nullptr);
    void setEntries(const QList<Entry>& entries);
    void setState(bool enabled, bool connecting);
    QList<DeviceCard*> cards() const { return cards_; }

private:
    QList<DeviceCard*> cards_;
    QStringList shown_;
    bool enabled_ = false;
    bool connecting_ = false;
};
