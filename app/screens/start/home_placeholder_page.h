#pragma once
#include <QWidget>

class QLabel;

// The navigator's first page until the start-up, login and till screens exist: says so
// plainly and shows whether the store data has loaded.
class HomePlaceholderPage : public QWidget {
    Q_OBJECT
public:
    explicit HomePlaceholderPage(QWidget* parent = nullptr);

    QString statusText() const;

private:
    void refresh();

    QLabel* title_ = nullptr;
    QLabel* note_ = nullptr;
    QLabel* status_ = nullptr;
};
