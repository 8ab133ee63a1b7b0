#pragma once
#include <QWidget>

class QLabel;

// Stands in for a screen that is not built yet: its title and a line saying so.
class UnavailablePage : public QWidget {
    Q_OBJECT
public:
    explicit UnavailablePage(const QString& title, QWidget* parent = nullptr);
    QString title() const;
    QString note() const;
    static QString noteFor(const QString& title);

private:
    QLabel* title_ = nullptr;
    QLabel* note_ = nullptr;
};

// A page of the home shell or a screen opened over it: the built screen, or the stand-in.
QWidget* createHomePage(const QString& id, const QString& title, QWidget* parent = nullptr);
