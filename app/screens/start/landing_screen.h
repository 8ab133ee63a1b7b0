#pragma once
#include <QList>
#include <QPointer>
#include <QWidget>

#include "providers/start/landing_setups.h"

class QLabel;
class QPropertyAnimation;
class QPushButton;

// One card of the landing carousel.
class SetupCard : public QWidget {
    Q_OBJECT
public:
    explicit SetupCard(const POSSetup& setup, QWidget* parent = nullptr);
    const POSSetup& setup() const { return setup_; }
    QString typeLabel() const;

private:
    POSSetup setup_;
    QLabel* typeLabel_ = nullptr;
};

// The carousel of the kinds of business the system serves, shown until the first launch
// is completed. SKIP and GET STARTED complete it and open the PIN login.
class LandingScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSlideMs = 500;

    explicit LandingScreen(QWidget* parent = nullptr);

    int currentPage() const { return currentPage_; }
    int pageCount() const { return int(cards_.size()); }
    QPushButton* nextButton() const { return next_; }
    QPushButton* skipButton() const { return skip_; }
    // Opens the online setup in this screen's place.
    QPushButton* cloudSetupButton() const { return cloudSetup_; }
    SetupCard* card(int index) const { return cards_.value(index); }
    // Shows the card at the index (a swipe or the button); animated unless told otherwise.
    void goToPage(int index, bool animate = true);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onNext();
    void _navigateToLogin();
    void layoutStrip();
    void refreshIndicator();
    void swipe(int dx);

    QList<SetupCard*> cards_;
    int currentPage_ = 0;
    QWidget* viewport_ = nullptr;
    QWidget* strip_ = nullptr;
    QList<QWidget*> bars_;
    QPushButton* next_ = nullptr;
    QPushButton* skip_ = nullptr;
    QPushButton* cloudSetup_ = nullptr;
    QPointer<QPropertyAnimation> slide_;
    int pressX_ = 0;
    bool leaving_ = false;
};
