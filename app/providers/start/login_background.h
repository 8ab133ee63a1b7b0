#pragma once
#include <QColor>
#include <QList>
#include <QPointF>
#include <QSizeF>

// One faint icon drifting up behind the login form; made once per login screen.
struct Particle {
    double x = 0;        // fraction of the width
    double y = 0;        // fraction of the height at animation value 0
    double size = 20;    // glyph size, 20 to 50
    double speed = 0.01;  // upward travel per cycle, fraction of the height
    double opacity = 0.02;
    int icon = 0;  // 0 apple, 1 leaf, 2 shopping basket, 3 spa

    // Each field from a new generator of its own, in the order above.
    static Particle random();
};

// The geometry and colours of one frame of the login background, for an animation value
// t in [0, 1] over a 30 s cycle.
namespace LoginBackground {
constexpr int kParticleCount = 15;
constexpr int kBlobCount = 4;
constexpr double kBlurSigma = 120;

QList<Particle> makeParticles(int count = kParticleCount);
QPointF blobCentre(int i, double t, const QSizeF& area);
double blobRadius(const QSizeF& area);
QColor blobColour(int i, bool dark, const QColor& primary, const QColor& secondary, const QColor& background);
// The particle's vertical fraction at t, in [0, 1): one that leaves the top comes back at the bottom.
double particleY(const Particle& p, double t);
QColor particleColour(const Particle& p, bool dark, const QColor& primary);
}  // namespace LoginBackground
