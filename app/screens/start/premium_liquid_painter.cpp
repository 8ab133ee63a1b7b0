/*
 * Paints the login background in two layers: blurred colour blobs rendered into a small cached
 * image and stretched over the area, then one icon per particle drawn from cached pixmaps. Blob
 * positions and colours, particle colours and heights all come from LoginBackground at the
 * painter's animation value, so one painter draws one frame. The cache passed in carries images
 * between frames and is rebuilt when the size, particle count or pixel ratio changes.
 */
#include "screens/start/premium_liquid_painter.h"

#include <QPainter>
#include <QRadialGradient>
#include <cmath>

#include "widgets/shell_icons.h"

namespace {

// Icon codes 0 to 2 pick a fixed glyph; any other value gives the spa icon.
ShellIcon particleIcon(int icon) {
    switch (icon) {
    case 0: return ShellIcon::egg;
    case 1: return ShellIcon::leaf;
    case 2: return ShellIcon::shoppingBasket;
    default: return ShellIcon::spa;
    }
}

// A filled disc of radius r blurred with sigma s, as a radial gradient: its edge falls off
// as the Gaussian's integral, ½·erfc((d − r) / (s·√2)).
QRadialGradient blurredDisc(QPointF centre, double r, double s, QColor colour) {
    const double outer = r + 3 * s;
    QRadialGradient g(centre, outer);
    constexpr int kStops = 12;
    for (int k = 0; k <= kStops; ++k) {
        // Stops run evenly from r − 3s (not below 0) to r + 3s; with r = 100 and s = 10 they fall
        // every 5 px from 70 to 130.
        const double d = std::max(0.0, r - 3 * s) + (outer - std::max(0.0, r - 3 * s)) * k / kStops;
        // At d = r the coverage is 0.5; three sigmas inside it is about 0.9987 and three outside
        // about 0.0013, so the disc has faded out by the gradient's edge.
        const double coverage = 0.5 * std::erfc((d - r) / (s * M_SQRT2));
        QColor c = colour;
        c.setAlphaF(float(colour.alphaF() * std::min(1.0, coverage)));
        g.setColorAt(d / outer, c);
    }
    // When r > 3s the first stop lies above 0, so the centre is set to the full colour explicitly.
    g.setColorAt(0, colour);
    return g;
}

}  // namespace

// Only a reference to the particle list is kept, so the list must outlive the painter.
PremiumLiquidPainter::PremiumLiquidPainter(double animationValue, bool isDark, const QList<Particle>& particles,
                                           QColor primaryColor, QColor secondaryColor, QColor backgroundColor)
    : animationValue_(animationValue),
      isDark_(isDark),
      particles_(particles),
      primary_(primaryColor),
      secondary_(secondaryColor),
      background_(backgroundColor) {}

void PremiumLiquidPainter::paint(QPainter& painter, const QSize& size, LiquidPaintCache& cache) const {
    // An empty size paints nothing and leaves the cache untouched.
    if (size.isEmpty()) return;
    paintBlobs(painter, size, cache);
    paintParticles(painter, size, cache);
}

void PremiumLiquidPainter::paintBlobs(QPainter& painter, const QSize& size, LiquidPaintCache& cache) const {
    // Rounds up and adds one pixel: width 1000 gives (1000 + 7) / 8 + 1 = 126 pixels, drawn back
    // over 1008 logical pixels so the stretched layer reaches past the right edge.
    const QSize small((size.width() + kBlobScale - 1) / kBlobScale + 1, (size.height() + kBlobScale - 1) / kBlobScale + 1);
    // Reallocated only when the size changes; the same image is refilled every frame.
    if (cache.blobs.size() != small) cache.blobs = QImage(small, QImage::Format_ARGB32_Premultiplied);
    QColor base = background_;
    // An opaque base, so the stretched layer covers whatever was painted below it.
    base.setAlpha(255);
    cache.blobs.fill(base);
    {
        QPainter p(&cache.blobs);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Scaling down lets blob centres and radii stay in logical pixels.
        p.scale(1.0 / kBlobScale, 1.0 / kBlobScale);
        const QSizeF area(size);
        const double radius = LoginBackground::blobRadius(area);
        for (int i = 0; i < LoginBackground::kBlobCount; ++i) {
            const QPointF centre = LoginBackground::blobCentre(i, animationValue_, area);
            const QColor colour = LoginBackground::blobColour(i, isDark_, primary_, secondary_, background_);
            const double outer = radius + 3 * LoginBackground::kBlurSigma;
            p.setBrush(blurredDisc(centre, radius, LoginBackground::kBlurSigma, colour));
            p.drawEllipse(centre, outer, outer);
        }
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, small.width() * kBlobScale, small.height() * kBlobScale), cache.blobs);
    painter.restore();
}

void PremiumLiquidPainter::paintParticles(QPainter& painter, const QSize& size, LiquidPaintCache& cache) const {
    // With no device the ratio is taken as 1.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // A change in particle count or pixel ratio drops every glyph so all are rendered again.
    if (cache.glyphs.size() != particles_.size() || cache.devicePixelRatio != dpr) {
        cache.glyphs.clear();
        cache.glyphColours.clear();
        cache.devicePixelRatio = dpr;
    }
    for (int i = 0; i < particles_.size(); ++i) {
        const Particle& particle = particles_[i];
        const QColor colour = LoginBackground::particleColour(particle, isDark_, primary_);
        if (i >= cache.glyphs.size()) {
            cache.glyphs << QPixmap();
            cache.glyphColours << QColor();
        }
        // New slots hold an invalid colour, which differs from any valid particle colour, so each
        // glyph is rendered on first use and afterwards only when its colour changes.
        if (cache.glyphColours[i] != colour) {
            cache.glyphs[i] = ShellIcons::pixmap(particleIcon(particle.icon), colour, int(std::lround(particle.size)), dpr);
            cache.glyphColours[i] = colour;
        }
        const double v = LoginBackground::particleY(particle, animationValue_);
        // x is a fraction of the width and the height value a fraction of the height; the pixmap's
        // top-left corner sits at that point.
        painter.drawPixmap(QPointF(particle.x * size.width(), v * size.height()), cache.glyphs[i]);
    }
}
