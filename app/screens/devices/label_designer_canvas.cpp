/*
 * Draws a label template to scale in printer dots and turns pointer input into selection,
 * component moves, panning and zoom. refresh() rebuilds the component previews from the designer's
 * selected template, sets the zoom in preview mode and invalidates the kept layer. paintEvent then
 * draws either that kept image, at zoom 1, or the label directly, and puts the selection outline
 * on top. A press on a component starts a pending drag, which becomes a move past a small
 * threshold or a selection on release. RulerStrip holds one RulerPainter and repaints when its
 * state changes.
 */
#include "screens/devices/label_designer_canvas.h"

#include <QMouseEvent>
#include <cmath>
#include <QPainter>
#include <QPaintEvent>
#include <QScreen>
#include <algorithm>
#include <QWheelEvent>

#include "providers/devices/label_designer_provider.h"
#include "providers/devices/label_designer_rules.h"
#include "support/clock.h"

namespace {
const QColor kArea(0xEE, 0xEE, 0xEE);
const QColor kSelection(0x21, 0x96, 0xF3);
// Manhattan distance in widget pixels a press must travel before it moves a component; shorter
// presses count as taps.
constexpr double kDragThreshold = 3;
}  // namespace

LabelCanvas::LabelCanvas(LabelDesignerProvider& designer, std::function<int()> dpi, Mode mode, QWidget* parent)
    : QWidget(parent), designer_(designer), dpi_(std::move(dpi)), mode_(mode) {
    setMouseTracking(true);
    // The workspace fills its whole rect in paintEvent, so Qt need not clear behind it.
    setAttribute(Qt::WA_OpaquePaintEvent, mode_ == Mode::workspace);
    refresh();
}

void LabelCanvas::refresh() {
    // Without a dpi source, 203 is used.
    const int dpi = dpi_ ? dpi_() : 203;
    ppm_ = LabelDesignerRules::pixelsPerMm(dpi);
    items_.clear();
    // Any template change may move or restyle components, so the kept layer is drawn again on the
    // next paint.
    layerValid_ = false;
    const auto& tpl = designer_.selectedTemplate();
    widthMm_ = tpl ? tpl->widthMm : 0;
    heightMm_ = tpl ? tpl->heightMm : 0;
    labelSize_ = LabelDesignerRules::canvasSize(widthMm_, heightMm_, dpi);
    const auto& sel = designer_.selectedComponent();
    selectedId_ = sel ? sel->id : QString();
    if (tpl) {
        const DateTime now = Clock::instance().now();
        items_.reserve(tpl->components.size());
        // Previews are built once here with the current time, so repaints reuse their fonts and
        // laid-out text.
        for (const auto& c : tpl->components) items_.append({c.id, ComponentPreview(c, LabelDesignerRules::previewText(c, now))});
    }
    if (mode_ == Mode::preview) {
        // The whole label, shrunk to fit the screen when it is larger.
        const QSize room = screen() ? screen()->availableGeometry().size() * 0.8 : QSize(1024, 640);
        // For example, room 800×512 and a 1600×800 label give min(1, 0.5, 0.64) = 0.5, while
        // labels that fit keep zoom 1; expandedTo keeps an empty template at least 1×1.
        zoom_ = labelSize_.isEmpty() ? 1.0
                                     : std::min({1.0, room.width() / labelSize_.width(), room.height() / labelSize_.height()});
        setFixedSize((labelSize_ * zoom_).toSize().expandedTo(QSize(1, 1)));
    }
    updateGeometry();
    update();
}

QSize LabelCanvas::sizeHint() const {
    if (mode_ == Mode::preview) return (labelSize_ * zoom_).toSize();
    // In the workspace the size is only a hint; the label is panned and zoomed within it.
    return QSize(600, 400);
}

std::optional<QString> LabelCanvas::componentAt(const QPointF& pos) const {
    // Items are searched last to first because paintLabel draws later items on top. Rotated
    // components are hit anywhere in their turned bounds.
    for (auto it = items_.crbegin(); it != items_.crend(); ++it)
        if (it->preview.turnedBounds().contains(pos)) return it->id;
    return std::nullopt;
}

void LabelCanvas::paintLabel(QPainter& p, bool cachedGrid, const QRectF& visible) {
    const QRectF label(QPointF(0, 0), labelSize_);
    const QRectF shown = label & visible;
    if (!shown.isEmpty()) {
        // The kept ground is used only when requested and when the label has at most
        // kMaxKeptPixels pixels. Otherwise the white, grid and guide are drawn for the shown part
        // only.
        if (cachedGrid && labelSize_.width() * labelSize_.height() <= kMaxKeptPixels) {
            // The ground is rebuilt only when the label size or density changed since the last
            // build.
            if (backgroundFor_ != labelSize_ || backgroundPpm_ != ppm_) {
                const QSize px(int(std::ceil(labelSize_.width())), int(std::ceil(labelSize_.height())));
                background_ = QImage(px, QImage::Format_ARGB32_Premultiplied);
                background_.fill(Qt::white);
                QPainter bp(&background_);
                GridPainter{widthMm_, heightMm_, 1, ppm_}.paint(bp, labelSize_);
                GuidePainter{2, ppm_}.paint(bp, labelSize_);
                bp.end();
                backgroundFor_ = labelSize_;
                backgroundPpm_ = ppm_;
            }
            p.drawImage(label, background_, QRectF(QPointF(0, 0), labelSize_));
        } else {
            p.fillRect(shown, Qt::white);
            GridPainter{widthMm_, heightMm_, 1, ppm_}.paint(p, labelSize_, shown);
            GuidePainter{2, ppm_}.paint(p, labelSize_, shown);
        }
    }
    p.setRenderHint(QPainter::TextAntialiasing);
    for (const auto& item : items_) item.preview.paint(p);
}

bool LabelCanvas::cacheLayer() {
    if (layerValid_) return true;
    QRectF bounds(QPointF(0, 0), labelSize_);
    // The layer also covers components that reach outside the label.
    for (const auto& item : items_) bounds |= item.preview.turnedBounds();
    // Text may reach a little past its box.
    bounds.adjust(-8, -8, 8, 8);
    const double dpr = devicePixelRatioF();
    // A large label or far-flung parts: paint what is shown instead.
    if (!(bounds.width() * bounds.height() * dpr * dpr <= kMaxKeptPixels)) return false;
    const QRect area = bounds.toAlignedRect();
    // The image has dpr times the pixels per side; setDevicePixelRatio lets it be drawn back at
    // logical size.
    layer_ = QImage((QSizeF(area.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer_.setDevicePixelRatio(dpr);
    layer_.fill(Qt::transparent);
    QPainter lp(&layer_);
    // Shifts canvas coordinates so the bounds' top-left lands on the image origin; layerOrigin_
    // puts it back when drawn.
    lp.translate(-area.topLeft());
    paintLabel(lp, true, area);
    lp.end();
    layerOrigin_ = area.topLeft();
    layerValid_ = true;
    return true;
}

void LabelCanvas::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    const QRectF exposed(e->rect());
    // The part of the canvas the repaint shows, in canvas pixels.
    const QRectF visible(toCanvas(exposed.topLeft()), toCanvas(exposed.bottomRight() + QPointF(1, 1)));
    if (mode_ == Mode::workspace) {
        p.fillRect(rect(), kArea);
        p.translate(pan_);
        p.scale(zoom_, zoom_);
        // Only the label part near the repainted area is shadowed. Each of three translucent fills
        // is offset one more pixel, so they stack darker near the edge.
        const QRectF label = QRectF(QPointF(0, 0), labelSize_) & visible.adjusted(-4, -4, 4, 4);
        // A soft shadow under the label.
        if (!label.isEmpty())
            for (int i = 1; i <= 3; ++i) p.fillRect(label.translated(i, i + 1), QColor(0, 0, 0, 18));
    } else if (zoom_ != 1) {
        p.scale(zoom_, zoom_);
    }
    // The kept layer is drawn only at zoom 1. Otherwise, or when the layer is too large to keep,
    // the label is painted for the visible part, using the kept ground only at zoom 1.
    if (zoom_ == 1 && cacheLayer())
        p.drawImage(layerOrigin_, layer_);
    else
        paintLabel(p, zoom_ == 1, visible);
    // The outline is painted after the label, so it is never part of the kept layer.
    for (const auto& item : items_) {
        if (item.id != selectedId_) continue;
        p.setPen(QPen(kSelection, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(item.preview.box());
    }
}

void LabelCanvas::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    pressPos_ = lastPos_ = e->position();
    const auto hit = componentAt(toCanvas(e->position()));
    if (hit) {
        drag_ = Drag::pending;
        // A hit becomes a move or a selection only later, in the move or release handler.
        dragId_ = *hit;
    } else {
        // A miss pans in the workspace and does nothing in the preview.
        drag_ = mode_ == Mode::workspace ? Drag::panning : Drag::none;
    }
}

void LabelCanvas::mouseMoveEvent(QMouseEvent* e) {
    // The hover position is reported on every move, before any drag handling.
    emit hovered(e->position());
    if (drag_ == Drag::none) return;
    if (drag_ == Drag::pending) {
        // lastPos_ still holds the press point, so the first move applies the whole distance
        // travelled, threshold included.
        if ((e->position() - pressPos_).manhattanLength() < kDragThreshold) return;
        drag_ = Drag::component;
    }
    const QPointF delta = e->position() - lastPos_;
    lastPos_ = e->position();
    if (drag_ == Drag::panning) {
        pan_ += delta;
        update();
        return;
    }
    const auto& tpl = designer_.selectedTemplate();
    if (!tpl) return;
    for (const auto& c : tpl->components) {
        if (c.id != dragId_) continue;
        LabelComponent moved = c;
        // Widget pixels are divided by the zoom to get canvas pixels: at zoom 2, a 10 px drag
        // moves the component 5.
        moved.x += delta.x() / zoom_;
        moved.y += delta.y() / zoom_;
        // The moved copy goes to the designer; the canvas itself keeps no position.
        designer_.updateComponent(moved);
        return;
    }
}

void LabelCanvas::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // A press that never passed the threshold is a tap, and it selects the component under it.
    if (drag_ == Drag::pending) {
        const auto& tpl = designer_.selectedTemplate();
        if (tpl)
            for (const auto& c : tpl->components)
                if (c.id == dragId_) {
                    designer_.selectComponent(c);
                    break;
                }
    }
    drag_ = Drag::none;
}

void LabelCanvas::wheelEvent(QWheelEvent* e) {
    if (mode_ != Mode::workspace) return;
    // One standard wheel notch of 120 is one step, which scales the zoom by 1.1.
    const double steps = e->angleDelta().y() / 120.0;
    if (steps == 0) return;
    const QPointF at = e->position();
    const QPointF canvasAt = toCanvas(at);
    zoom_ = std::clamp(zoom_ * std::pow(1.1, steps), 0.1, 5.0);
    // For example, zoom 1, pan 0, pointer at (100, 50) and one step give zoom 1.1 and pan (−10,
    // −5), so canvas point (100, 50) still shows at (100, 50).
    pan_ = at - canvasAt * zoom_;  // the point under the pointer stays put
    update();
}

// ---- Rulers ----

RulerStrip::RulerStrip(RulerPainter::Axis axis, QWidget* parent) : QWidget(parent) {
    painter_.axis = axis;
    // The strip is fixed to the ruler thickness across its axis and free along it.
    if (axis == RulerPainter::Axis::horizontal)
        setFixedHeight(RulerPainter::kThickness);
    else
        setFixedWidth(RulerPainter::kThickness);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void RulerStrip::setState(double pixelsPerMm, double mouse, std::optional<double> marker) {
    RulerPainter next = painter_;
    next.pixelsPerMm = pixelsPerMm;
    next.mouse = mouse;
    next.marker = marker;
    // A change of pixelsPerMm also repaints, checked here alongside shouldRepaint; the new state
    // is kept either way.
    const bool repaint = next.shouldRepaint(painter_) || next.pixelsPerMm != painter_.pixelsPerMm;
    painter_ = next;
    if (repaint) update();
}

void RulerStrip::paintEvent(QPaintEvent*) {
    // Counts paints, read through repaints().
    ++repaints_;
    QPainter p(this);
    p.fillRect(rect(), LabelPaper::rulerGround());
    painter_.paint(p, size());
}
