/*
 * Computes each frame of the login background as pure functions of the animation value t; the only
 * randomness is in the particles made at the start. Blobs circle the area's centre and particles
 * drift upward, wrapping from top to bottom.
 */
#include "providers/start/login_background.h"

#include <QRandomGenerator>
#include <cmath>

Particle Particle::random() {
    QRandomGenerator rng = QRandomGenerator::securelySeeded();
    Particle p;
    p.x = rng.generateDouble();
    p.y = rng.generateDouble();
    // Size falls in 20 to 50, speed in 0.01 to 0.04 and opacity in 0.02 to 0.10.
    p.size = 20 + 30 * rng.generateDouble();
    p.speed = 0.01 + 0.03 * rng.generateDouble();
    p.opacity = 0.02 + 0.08 * rng.generateDouble();
    p.icon = int(rng.bounded(4));
    return p;
}

namespace LoginBackground {

QList<Particle> makeParticles(int count) {
    QList<Particle> out;
    for (int i = 0; i < count; ++i) out << Particle::random();
    return out;
}

QPointF blobCentre(int i, double t, const QSizeF& area) {
    const double a = 2 * M_PI * t;
    // Each blob swings 40% of the area to either side of the centre; at t 0, blob 0 sits at half
    // the width and 90% of the height.
    return {area.width() * (0.5 + 0.4 * std::sin(1.5 * i + a)), area.height() * (0.5 + 0.4 * std::cos(0.8 * i + a))};
}

double blobRadius(const QSizeF& area) { return 0.9 * area.width(); }

QColor blobColour(int i, bool dark, const QColor& primary, const QColor& secondary, const QColor& background) {
    QColor c;
    switch (i) {
    case 0:
        c = primary;
        c.setAlphaF(dark ? 0.2f : 0.05f);
        return c;
    case 1:
        c = secondary;
        c.setAlphaF(dark ? 0.1f : 0.05f);
        return c;
    default:
        c = background;
        c.setAlpha(255);
        return c;
    }
}

double particleY(const Particle& p, double t) {
    double v = std::fmod(p.y - p.speed * t, 1.0);
    if (v < 0) v += 1.0;
    // A tiny negative remainder plus 1 can round to exactly 1.0, which is folded to 0; e.g. y
    // 0.02, speed 0.04 and t 1 give 0.98.
    if (v >= 1.0) v = 0.0;
    return v;
}

QColor particleColour(const Particle& p, bool dark, const QColor& primary) {
    QColor c = dark ? QColor(Qt::white) : primary;
    c.setAlphaF(float(p.opacity));
    return c;
}

}  // namespace LoginBackground
