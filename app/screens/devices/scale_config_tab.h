#pragma once
#include <QList>
#include <QWidget>
#include <optional>

#include "screens/devices/device_page_parts.h"

class ScaleTestProvider;
class QComboBox;
class QRadioButton;
class ScaleMapCard;

// The CONFIG tab of the scale page: the selected slot's settings, each stored as it changes,
// its hardware map and the buttons of the persistence actions the page runs.
class ScaleConfigTab : public QWidget {
    Q_OBJECT
public:
    ScaleConfigTab(ScaleTestProvider& scales, QWidget* parent = nullptr);

    // Refills every field from the selected slot; the only way besides typing and the
    // HEX/ASCII chips that field texts change.
    void updateControllers();
    // The profile selector shows its hint again.
    void clearProfile();
    // Chips, radio rows, captions, the map card and the editing right; never the field texts.
    void refresh(bool canEdit);

    std::optional<QString> chosenProfile() const { return profile_; }
    QLineEdit* zeroCommandField() const { return zero_.edit; }
    QLineEdit* tareCommandField() const { return tare_.edit; }
    QLineEdit* nameField() const { return name_.edit; }
    QComboBox* profileSelector() const { return profiles_; }
    deviceparts::ChoiceChip* zeroHexChip() const { return zeroHex_; }
    deviceparts::ChoiceChip* zeroAsciiChip() const { return zeroAscii_; }
    QPushButton* forgetButton() const { return forget_; }
    QPushButton* exportButton() const { return export_; }
    QPushButton* importButton() const { return import_; }

signals:
    void forgetRequested();
    void exportRequested();
    void importRequested();

private:
    ScaleTestProvider& scales_;
    std::optional<QString> profile_;
    deviceparts::CaptionedField name_, service_, weightChar_, writeChar_, regex_, replace_, replaceWith_, terminator_,
        zero_, tare_;
    QList<std::pair<int, deviceparts::ChoiceChip*>> baudChips_;
    QList<QRadioButton*> methods_;
    QComboBox* profiles_ = nullptr;
    deviceparts::ChoiceChip* zeroHex_ = nullptr;
    deviceparts::ChoiceChip* zeroAscii_ = nullptr;
    deviceparts::ChoiceChip* tareHex_ = nullptr;
    deviceparts::ChoiceChip* tareAscii_ = nullptr;
    ScaleMapCard* map_ = nullptr;
    QPushButton* forget_ = nullptr;
    QPushButton* export_ = nullptr;
    QPushButton* import_ = nullptr;
};

// The selected slot's hardware at a glance, with its warnings.
class ScaleMapCard : public QFrame {
public:
    explicit ScaleMapCard(QWidget* parent = nullptr);
    void refresh(const class ScaleConnection& slot);
    QString heading() const { return heading_->text(); }
    QStringList lineTexts() const;
    QString warningText() const;

private:
    QLabel* heading_;
    QWidget* lines_;
    QLabel* warning_;
    QLabel* raw_;
    QList<QString> shown_;
};
