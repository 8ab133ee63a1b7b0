#pragma once
#include <QStringList>
#include <QWidget>

#include "models/enums.h"

class QAbstractButton;
class AppTextField;
class QGridLayout;
class QLabel;
class QVBoxLayout;
class QWidget;
class TextEditingController;

// "CUSTOMER DISPLAY": the second monitor, the display's theme and scale, the idle welcome
// text and the advert media; "SYNC CUSTOMER DISPLAY" hands the edits to the store state.
class CustomerDisplaySettingsTab : public QWidget {
    Q_OBJECT
public:
    explicit CustomerDisplaySettingsTab(QWidget* parent = nullptr);

    const QStringList& adMediaPaths() const { return media_; }
    const QStringList& detectedDisplays() const { return displays_; }
    QAbstractButton* importButton() const { return import_; }

    void reloadDisplays();
    void pickMedia();
    void removeMedia(int index);
    // Saves, then confirms; a failed save shows its error instead.
    void sync();

private:
    void buildPage();
    void refreshDisplays();
    void refreshMedia();

    TextEditingController* welcome_ = nullptr;
    TextEditingController* interval_ = nullptr;
    AppTextField* intervalField_ = nullptr;
    QStringList media_;
    AppTheme theme_ = AppTheme::light;
    double scale_ = 1.0;
    QStringList displays_;
    bool loadingDisplays_ = false;

    QLabel* displayCount_ = nullptr;
    QVBoxLayout* displayRows_ = nullptr;
    QAbstractButton* reload_ = nullptr;
    QWidget* mediaHost_ = nullptr;
    QGridLayout* mediaGrid_ = nullptr;
    QWidget* mediaEmpty_ = nullptr;
    QAbstractButton* import_ = nullptr;
    QLabel* scaleBadge_ = nullptr;
};
