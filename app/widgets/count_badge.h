#pragma once
#include <QColor>
#include <QLabel>

// A small pill or circle showing a count (drawer rows, app bar buttons); hidden at 0.
class CountBadge : public QLabel {
    Q_OBJECT
public:
    explicit CountBadge(QWidget* parent = nullptr);

    void setCount(int count);
    int count() const { return count_; }
    void setColours(QColor background, QColor text, int fontPx = 10, int minSize = 18);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int count_ = 0;
    QColor background_;
    QColor text_;
    double radius_ = 9;
};
