#pragma once
#include <QImage>
#include <QList>
#include <QPointF>
#include <QWidget>
#include <functional>
#include <optional>

#include "screens/devices/label_designer_painters.h"

class LabelDesignerProvider;

// The label drawn to scale in printer dots (one dot per pixel at zoom 1) with its grid,
// safe-area guide and component previews. A tap selects a component and a drag moves it,
// through the designer state. In the workspace the label sits at the top-left of a light grey
// area that pans (background drag) and zooms (wheel, 0.1 to 5); in the preview it is the
// whole widget.
class LabelCanvas : public QWidget {
    Q_OBJECT
public:
    enum class Mode { workspace, preview };
    LabelCanvas(LabelDesignerProvider& designer, std::function<int()> dpi, Mode mode, QWidget* parent = nullptr);

    // Reads the template again (the designer notified).
    void refresh();
    QSizeF labelSize() const { return labelSize_; }
    double pixelsPerMm() const { return ppm_; }
    double zoom() const { return zoom_; }
    QPointF pan() const { return pan_; }
    // The most pixels the canvas keeps in one image (label ground, drawn layer): past that it
    // paints what is shown, so a huge label costs no more than the screen.
    static constexpr double kMaxKeptPixels = 2048.0 * 2048.0;
    // Canvas pixels of a point of the widget, and back.
    QPointF toCanvas(const QPointF& widgetPos) const { return (widgetPos - pan_) / zoom_; }
    QPointF toWidget(const QPointF& canvasPos) const { return canvasPos * zoom_ + pan_; }
    // The id of the topmost component at a canvas point.
    std::optional<QString> componentAt(const QPointF& canvasPos) const;
    int itemCount() const { return int(items_.size()); }

    QSize sizeHint() const override;

signals:
    // Pointer position over the area, from its top-left corner.
    void hovered(QPointF position);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;

private:
    struct Item {
        QString id;
        ComponentPreview preview;
    };
    LabelDesignerProvider& designer_;
    std::function<int()> dpi_;
    Mode mode_;
    QList<Item> items_;
    QString selectedId_;
    QSizeF labelSize_;
    double ppm_ = 8;
    double widthMm_ = 0, heightMm_ = 0;
    double zoom_ = 1;
    QPointF pan_{0, 0};
    enum class Drag { none, pending, component, panning } drag_ = Drag::none;
    QString dragId_;
    QPointF pressPos_, lastPos_;
    // The white label with its grid and guide, drawn once per size and density.
    QImage background_;
    QSizeF backgroundFor_;
    double backgroundPpm_ = 0;
    // The label with its components at zoom 1, drawn again only after a change: a repaint for
    // the pointer, a ruler or the page around costs one image copy.
    QImage layer_;
    QPoint layerOrigin_;
    bool layerValid_ = false;
    bool cacheLayer();
    // The label's part within `visible` (canvas pixels); the white ground, grid and guide come
    // from one kept image when the label is small enough to keep.
    void paintLabel(QPainter& p, bool cachedGrid, const QRectF& visible);
};

// One ruler beside the workspace.
class RulerStrip : public QWidget {
    Q_OBJECT
public:
    RulerStrip(RulerPainter::Axis axis, QWidget* parent = nullptr);
    // Repaints only when the pointer or the marker moved.
    void setState(double pixelsPerMm, double mouse, std::optional<double> marker);
    const RulerPainter& painter() const { return painter_; }
    int repaints() const { return repaints_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    RulerPainter painter_;
    int repaints_ = 0;
};
