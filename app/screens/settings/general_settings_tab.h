#pragma once
#include <QWidget>

#include "providers/settings/general_settings_form.h"

class AppTextField;
class QComboBox;
class QLabel;
class QSlider;
class QVBoxLayout;
class TextEditingController;

// "GENERAL": the store's identity, money precision, price limits, receipt options and the
// like. Theme, interface scale, scanner mode, logo and power-on print act at once; the rest
// is a working copy written by "SAVE GENERAL SETTINGS".
class GeneralSettingsTab : public QWidget {
    Q_OBJECT
public:
    explicit GeneralSettingsTab(QWidget* parent = nullptr);

    const GeneralSettingsDraft& draft() const { return draft_; }
    // Saves the working copy; the confirmation follows the write.
    void save();
    // The label-mode switch: on asks for consent first.
    void setLabelPrintingMode(bool on);
    void pickLogo();
    void pickDirectory();
    void clearExportPath();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildPage();
    void refreshImmediate();
    void syncFieldsToDraft();

    GeneralSettingsDraft draft_;
    TextEditingController* name_ = nullptr;
    TextEditingController* pointWorth_ = nullptr;
    TextEditingController* minPoints_ = nullptr;
    TextEditingController* roundingInterval_ = nullptr;
    TextEditingController* maxDiscount_ = nullptr;
    TextEditingController* maxSurcharge_ = nullptr;
    AppTextField* pointWorthField_ = nullptr;
    AppTextField* minPointsField_ = nullptr;
    AppTextField* roundingIntervalField_ = nullptr;
    AppTextField* maxDiscountField_ = nullptr;
    AppTextField* maxSurchargeField_ = nullptr;
    QWidget* roundingIntervalRow_ = nullptr;
    QWidget* maxSurchargeRow_ = nullptr;
    QWidget* labelModeRow_ = nullptr;
    QLabel* themeSubtitle_ = nullptr;
    QComboBox* theme_ = nullptr;
    QSlider* scale_ = nullptr;
    QLabel* scaleValue_ = nullptr;
    QLabel* scaleBadge_ = nullptr;
    QComboBox* scanner_ = nullptr;
    QLabel* scannerSubtitle_ = nullptr;
    QLabel* logoSubtitle_ = nullptr;
    QLabel* logoPreview_ = nullptr;
    QWidget* powerOnSwitch_ = nullptr;
    QWidget* logoBrowse_ = nullptr;
    QLabel* exportPathLabel_ = nullptr;
    QWidget* exportClear_ = nullptr;
    QWidget* labelSwitch_ = nullptr;
    bool refreshing_ = false;
};
