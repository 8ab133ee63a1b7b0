#pragma once
#include <QCoro/QCoroTask>
#include <QColor>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <optional>

class QFrame;

struct AppDialogOptions {
    bool barrierDismissible = true;  // a tap outside the card (or Escape) closes it
    int maxWidth = 560;
    int radius = 20;
    std::optional<QColor> background;  // default: the theme's card colour
};

// A modal dialog over the page area: a dimming barrier with the content on a card in
// its middle. The pages below take no taps while it is shown; the on-screen keyboard
// still does. Buttons inside close it with AppDialog::of(button)->done(result).
class AppDialog : public QWidget {
    Q_OBJECT
public:
    // Shows the content (the dialog takes it over) and returns at once.
    static AppDialog* show(QWidget* context, QWidget* content, AppDialogOptions options = {});
    // Shows the content and completes with the result it was closed with (an empty
    // value when dismissed or when its page went away). Check the caller's screen still
    // exists after waiting.
    static QCoro::Task<QVariant> exec(QWidget* context, QWidget* content, AppDialogOptions options = {});
    // The dialog a widget lies in, or null.
    static AppDialog* of(QWidget* inside);
    // Sizes the card to its content again, after the content grew or shrank.
    void fitContent();

    QWidget* content() const { return content_; }
    QFrame* card() const { return card_; }
    // Closes the dialog with this result.
    void done(const QVariant& result = {});

    ~AppDialog() override;

signals:
    void finished(const QVariant& result);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    AppDialog(QWidget* host, QWidget* content, AppDialogOptions options);
    void layoutCard();
    void returnFocus();

    QPointer<QWidget> host_;
    QWidget* content_ = nullptr;
    QFrame* card_ = nullptr;
    AppDialogOptions options_;
    bool finished_ = false;
};
