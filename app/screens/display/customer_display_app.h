#pragma once
#include <QWidget>

class QLabel;
class ThemeProvider;

// The root of the customer-display process, with a theme state of its own. The display
// screen itself (cart, weight, adverts, order board) comes with the display link; until
// then the window shows the program's name.
class CustomerDisplayApp : public QWidget {
    Q_OBJECT
public:
    explicit CustomerDisplayApp(QWidget* parent = nullptr);

    ThemeProvider& themeProvider() const { return *theme_; }

private:
    void applyTheme();

    ThemeProvider* theme_;
    QLabel* title_ = nullptr;
};
