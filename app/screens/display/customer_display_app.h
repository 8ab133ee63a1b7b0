#pragma once
#include <QWidget>

class CustomerDisplayScreen;
class ThemeProvider;

// The root of the customer-display process: the display screen and nothing else (no store,
// no devices). Its colours come from the theme name the till sends, not from a theme state.
class CustomerDisplayApp : public QWidget {
    Q_OBJECT
public:
    explicit CustomerDisplayApp(quint16 port, QWidget* parent = nullptr);
    explicit CustomerDisplayApp(QWidget* parent = nullptr);

    CustomerDisplayScreen& screen() const { return *screen_; }
    // Made on first use; nothing in the display reads it.
    ThemeProvider& themeProvider();

private:
    CustomerDisplayScreen* screen_;
    ThemeProvider* theme_ = nullptr;
};
