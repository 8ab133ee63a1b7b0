#pragma once
#include <QColor>
#include <QFont>
#include <QList>
#include <QPainter>
#include <QRectF>
#include <QSizeF>
#include <QStaticText>
#include <QString>
#include <optional>

#include "services/devices/label_template.h"

// The label as it prints and the rulers around it: the same in every theme, like the paper.
namespace LabelPaper {
inline QColor rulerGround() { return QColor(0xF5, 0xF5, 0xF5); }
inline QColor edge() { return QColor(Qt::black); }
}  // namespace LabelPaper

// Millimetre ruler along one edge of the workspace: ticks from 0 to 150 mm, a label every
// 10 mm, the selected component's position in blue and the pointer in red.
class RulerPainter {
public:
    enum class Axis { horizontal, vertical };
    Axis axis = Axis::horizontal;
    double pixelsPerMm = 8;
    int lengthMm = 150;
    double mouse = 0;                  // along the axis, from the strip's origin
    std::optional<double> marker;      // the selected component's x or y in dots

    static constexpr int kThickness = 30;
    struct Tick {
        double at;      // along the axis
        double length;  // into the strip
    };
    struct Label {
        QPointF topLeft;
        QString text;
    };
    QList<Tick> ticks() const;
    QList<Label> labels() const;
    void paint(QPainter& p, const QSizeF& size) const;
    bool shouldRepaint(const RulerPainter& old) const { return mouse != old.mouse || marker != old.marker; }
};

// A 1 mm grid over the label, every tenth line darker. Only the lines inside `visible` are
// drawn: the work follows what the screen shows, not the label's size.
class GridPainter {
public:
    double widthMm = 60;
    double heightMm = 40;
    double stepMm = 1;
    double pixelsPerMm = 8;
    void paint(QPainter& p, const QSizeF& size) const { paint(p, size, QRectF(QPointF(0, 0), size)); }
    void paint(QPainter& p, const QSizeF& size, const QRectF& visible) const;
};

// The dashed safe area 2 mm inside the label's edges; only the dashes inside `visible`.
class GuidePainter {
public:
    double marginMm = 2;
    double pixelsPerMm = 8;
    void paint(QPainter& p, const QSizeF& size) const { paint(p, size, QRectF(QPointF(0, 0), size)); }
    void paint(QPainter& p, const QSizeF& size, const QRectF& visible) const;
};

// The on-screen look of one component: its unrotated box from its top-left corner and its
// drawing. The text is the component's data with the sample values already put in.
class ComponentPreview {
public:
    ComponentPreview(const LabelComponent& component, QString text);
    // The unrotated box at the component's position, in canvas pixels.
    QRectF box() const { return QRectF(origin_, size_); }
    // The box as turned by the component's rotation (for hits).
    QRectF turnedBounds() const;
    double rotation() const { return rotation_; }
    void paint(QPainter& p) const;
    const QString& text() const { return text_; }

    static QFont textFont(const QString& font);

private:
    LabelComponentType type_;
    QPointF origin_;
    QSizeF size_;
    QString text_;
    double rotation_ = 0;
    double xMulti_ = 1, yMulti_ = 1;
    double thickness_ = 2;
    QFont font_;
    QStaticText laidOut_;  // laid out once, drawn on every repaint
    double captionX_ = 0;
};
