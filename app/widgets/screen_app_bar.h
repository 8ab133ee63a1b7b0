#pragma once
#include <QWidget>

class QLabel;
class QToolButton;

// The title bar of a screen opened over another one: a back control and the title, in the
// theme's primary colour. The back control closes the screen on the root navigator.
class ScreenAppBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 52;

    explicit ScreenAppBar(const QString& title, QWidget* parent = nullptr);

    QToolButton* backButton() const { return back_; }
    QString title() const;

signals:
    // Before the navigator closes the screen.
    void backRequested();

private:

    QToolButton* back_ = nullptr;
    QLabel* title_ = nullptr;
};

// Lays the screen's content under a ScreenAppBar; the frame owns both.
QWidget* framedScreen(const QString& title, QWidget* content, QWidget* parent = nullptr);
