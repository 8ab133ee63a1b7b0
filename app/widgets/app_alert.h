#pragma once
#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QString>
#include <optional>

class QLabel;
class QTimer;

struct ToastOptions {
    std::optional<int> durationMs;  // default: 1.5 s for an error, 0.8 s otherwise
    bool isError = false;           // wins over isSuccess
    bool isSuccess = true;          // neither: information
};

// How screens and services report a result: a short floating toast whose colour tells
// the outcome, and the success dialog of the till.
class AppAlert {
public:
    // Replaces whatever toast the page shows; a null context shows it on the root's page
    // area, or nowhere when no page is shown.
    static void showToast(QWidget* context, const QString& message, ToastOptions options = {});
    // A plain message bar in a colour of the caller's choosing (default: dark grey).
    static void showSnackBar(QWidget* context, const QString& message, std::optional<QColor> background = {},
                             int durationMs = 4000);
    // The success dialog after a completed sale; returns at once.
    static void _showCustomDialog(QWidget* context);
    // Turns technical failure texts into short messages.
    static QString _sanitizeMessage(const QString& message);
};

// The floating message itself: one per page area at a time.
class AppToast : public QFrame {
    Q_OBJECT
public:
    // Removes the toast the host shows and shows this one above its bottom edge.
    static AppToast* show(QWidget* host, const QString& message, QColor background, std::optional<QPixmap> icon,
                          int durationMs);

    // Marks a control a toast must never cover (the till's CHECKOUT, a dialog's card): a toast
    // on the same host takes the width beside it when that leaves room, else floats above it,
    // or at the top of the host when there is no room above.
    static void keepClear(QWidget* control);

    QString message() const;
    QColor background() const { return background_; }
    int durationMs() const { return durationMs_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    AppToast(QWidget* host, const QString& message, QColor background, std::optional<QPixmap> icon, int durationMs);
    void place();

    QPointer<QWidget> host_;
    QLabel* text_ = nullptr;
    QColor background_;
    int durationMs_ = 0;
};
