#pragma once
#include "providers/shell/colour_roles.h"
#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QColor>
#include <QFrame>
#include <QString>
#include <functional>
#include <optional>

#include "support/typed_number.h"

class QScrollArea;
class QVBoxLayout;
class TextEditingController;
class AppTextField;

// The pieces every settings tab is built from.

// The group title: the text in capitals, small and bold in the primary colour on a light
// tint of it, then a thin divider filling the row; more space above than below.
QWidget* _sectionHeader(QWidget* context, const QString& title);

// A bordered card that stacks its rows.
class SettingsCard : public QFrame {
    Q_OBJECT
public:
    explicit SettingsCard(QWidget* parent = nullptr);
    QVBoxLayout* rows() const { return rows_; }
    void addRow(QWidget* row);

private:
    QVBoxLayout* rows_ = nullptr;
};

// An on/off switch drawn as a track and a knob.
class SettingsSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit SettingsSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // The role the track takes when on (the theme colour unless given).
    void setOnRole(QColor ColourRoles::*role) {
        onRole_ = role;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor ColourRoles::*onRole_ = &ColourRoles::primary;
};

// Title in bold, the subtitle below in smaller dimmer letters, the control at the right.
QWidget* _buildListTileSetting(const QString& subtitle, const QString& title, QWidget* control);
// A list tile with a switch named after its title; the change runs `onChanged`.
QWidget* _buildSwitchSetting(std::function<void(bool)> onChanged, const QString& subtitle, const QString& title,
                             bool value);
// The caption (as given) above a one-line text field; with a rule, a number field.
QWidget* _buildTextField(TextEditingController* controller, const QString& hint, const QString& label,
                         AppTextField** field = nullptr, std::optional<NumberRule> number = std::nullopt);

// A page that scrolls vertically; its column is returned for the caller's rows.
QScrollArea* settingsScrollPage(QWidget* parent, QVBoxLayout** column, int margin);
// The side margin of the wider tabs: 20 on windows wider than 950, else 12.
int settingsSideMargin(QWidget* context);

// The tabs' full-width main action: the shared primary button, 48 px high.
QAbstractButton* settingsPrimaryButton(const QString& text, QWidget* parent = nullptr);

// The dialog options of the tabs' dialogs.
struct AppDialogOptions;
AppDialogOptions dialogWidth(int maxWidth);
AppDialogOptions fixedDialog(int maxWidth);  // closed only by its buttons

enum class SnackTone { success, failure, warning, neutral };
// The tabs' 4-second snack bar.
void showSettingsSnack(QWidget* context, const QString& text, SnackTone tone);

// The two-button question the tabs ask; completes with true only for the confirming button.
// `destructive` paints that button red.
QCoro::Task<bool> askSettingsQuestion(QWidget* context, QString title, QString text, QString cancelText,
                                      QString confirmText, bool destructive = true);
