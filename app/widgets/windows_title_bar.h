#pragma once
#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QWidget>

class QLabel;
class QToolButton;

// True while any screen wants the caption hidden.
class HideTitleBarNotifier : public QObject {
    Q_OBJECT
public:
    bool value() const { return value_; }
    void setValue(bool value) {
        if (value == value_) return;
        value_ = value;
        emit changed(value);
    }
signals:
    void changed(bool hidden);

private:
    bool value_ = false;
};

// The window's own caption above every page: icon, title, drag area and the minimise,
// maximise/restore and close buttons. It runs the close sequence whenever the window
// is asked to close.
class WindowsTitleBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCaptionHeight = 36;

    WindowsTitleBar(QWidget* child, const QString& title, QWidget* parent = nullptr);
    ~WindowsTitleBar() override;

    // A screen that needs the whole window adds a reason; the caption is hidden while any is set.
    static void setHideTitleBar(bool hide, const QString& reason);
    static HideTitleBarNotifier& hideTitleBarNotifier();

    // The close sequence: the customer displays get "closeProcess", the watchdog "shutdown",
    // the window goes and the program ends with exit code 0, whatever failed on the way.
    static QCoro::Task<> onWindowClose();

    QWidget* caption() const { return caption_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyTheme();
    void updateMaximizeButton();

    QWidget* caption_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* icon_ = nullptr;
    QList<QToolButton*> buttons_;
    QToolButton* maximize_ = nullptr;
    QWidget* watchedWindow_ = nullptr;
};
