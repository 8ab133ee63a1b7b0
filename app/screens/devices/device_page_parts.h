#pragma once
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QTimer>

#include "providers/devices/label_printer_settings_rules.h"
#include "providers/shell/theme_data.h"
#include "widgets/ui_kit.h"

class QGridLayout;
class QTabBar;
class QVBoxLayout;

// Building pieces shared by the device settings pages.
namespace deviceparts {

// Small, bold, widely spaced, muted heading; the text unchanged.
QLabel* sectionHeader(const QString& text, QWidget* parent = nullptr);
// Sets a text only when it differs, so labels under constant notifications do not relayout.
void setTextIfChanged(QLabel* label, const QString& text);
// The inner tab bar of every device page: bold spaced captions at the left, the current one
// underlined in the accent, a hairline under the row. Returns the row to place.
QWidget* innerTabRow(QTabBar* tabs, QWidget* parent);

using Spinner = ::Spinner;

// A choice chip: filled with the accent when selected, outlined otherwise; label upper-cased.
// Without the editing right it ignores taps and an unselected label is dimmed.
class ChoiceChip : public QPushButton {
    Q_OBJECT
public:
    explicit ChoiceChip(const QString& label, QWidget* parent = nullptr);
    void setState(bool selected, bool editable);
    bool selected() const { return selected_; }

protected:
    void nextCheckState() override;

private:
    void restyle();
    bool selected_ = false;
    bool editable_ = true;
};

// Caption above a filled, outlined field with a fixed-width font.
struct CaptionedField {
    QWidget* box = nullptr;
    QLabel* caption = nullptr;
    QLineEdit* edit = nullptr;
};
CaptionedField captionedField(const QString& caption, const QString& hint, QWidget* parent = nullptr);
// Enables or disables a field, dimming its text; never touches the text or the cursor.
void setFieldEditable(QLineEdit* edit, bool editable);

// Full-width outlined button that shows a spinner and another text while busy.
class ActionButton : public QPushButton {
    Q_OBJECT
public:
    ActionButton(const QString& label, QWidget* parent = nullptr);
    void setBusy(bool busy, const QString& busyLabel = {});
    bool busy() const { return busy_; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    QString label_;
    Spinner* spinner_;
    bool busy_ = false;
};

// An outlined box: bold title, muted subtitle, a CONNECT button at the right.
class DeviceCard : public QFrame {
    Q_OBJECT
public:
    DeviceCard(const QString& title, const QString& subtitle, QWidget* parent = nullptr);
    QPushButton* connectButton() const { return connect_; }
    QString title() const { return title_->text(); }
    QString subtitle() const { return subtitle_->text(); }
    void setSubtitle(const QString& text) { setTextIfChanged(subtitle_, text); }
    void setState(bool connecting, bool editable);

private:
    QLabel* title_;
    QLabel* subtitle_;
    QPushButton* connect_;
    Spinner* spinner_;
};

// Caption / value rows in a fixed caption column, updated in place.
class MapRows : public QWidget {
    Q_OBJECT
public:
    explicit MapRows(int captionWidth, QWidget* parent = nullptr);
    void setRows(const QList<devicepages::MapRow>& rows);
    QList<devicepages::MapRow> rows() const { return rows_; }

private:
    QVBoxLayout* layout_;
    int captionWidth_;
    QList<devicepages::MapRow> rows_;
};

// A small round light: filled green when on, a red ring when failed, a muted ring when off;
// drawn from the current roles.
class StatusDot : public QWidget {
    Q_OBJECT
public:
    enum State { off, on, failed };
    explicit StatusDot(QWidget* parent = nullptr);
    void setState(State state);
    State state() const { return state_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    State state_ = off;
};

// Status pill: spinner or dot, the status word, and a message while connecting.
class StatusPill : public QFrame {
    Q_OBJECT
public:
    explicit StatusPill(QWidget* parent = nullptr);
    void setState(bool connected, bool connecting, bool error, const QString& word, const std::optional<QString>& message);
    QString word() const { return word_->text(); }

private:
    Spinner* spinner_;
    StatusDot* dot_;
    QLabel* word_;
    QLabel* message_;
};

}  // namespace deviceparts
