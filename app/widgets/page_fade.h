#pragma once
class QWidget;

// Fades a page in over the given time (the landing-to-login and login-to-home changes).
namespace PageFade {
constexpr int kPageFadeMs = 800;
void fadeIn(QWidget* page, int durationMs = kPageFadeMs);
}  // namespace PageFade
