#pragma once
#include <QColor>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QSize>

#include "providers/start/login_background.h"

class QPainter;

// What the background keeps between frames: the blurred blobs are drawn small and
// stretched over the area (a blur of sigma 120 is no sharper than that), and each
// particle's glyph is rendered once.
struct LiquidPaintCache {
    QImage blobs;            // the small blob layer, redrawn each frame
    QList<QPixmap> glyphs;   // one per particle
    QList<QColor> glyphColours;
    qreal devicePixelRatio = 1;
};

// One frame of the login screen's moving background: four heavily blurred colour blobs
// circling over the area and faint produce icons drifting upwards.
class PremiumLiquidPainter {
public:
    // The blob layer's resolution: one pixel per this many logical pixels.
    static constexpr int kBlobScale = 8;

    PremiumLiquidPainter(double animationValue, bool isDark, const QList<Particle>& particles, QColor primaryColor,
                         QColor secondaryColor, QColor backgroundColor);

    void paint(QPainter& painter, const QSize& size, LiquidPaintCache& cache) const;
    // A new painter is made for every frame; it always repaints.
    bool shouldRepaint(const PremiumLiquidPainter&) const { return true; }

    double animationValue() const { return animationValue_; }

private:
    void paintBlobs(QPainter& painter, const QSize& size, LiquidPaintCache& cache) const;
    void paintParticles(QPainter& painter, const QSize& size, LiquidPaintCache& cache) const;

    double animationValue_;
    bool isDark_;
    const QList<Particle>& particles_;
    QColor primary_;
    QColor secondary_;
    QColor background_;
};
