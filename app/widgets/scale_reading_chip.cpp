#include "widgets/scale_reading_chip.h"

#include <QPointer>

#include "providers/devices/scale_test_provider.h"
#include "support/number_text.h"

namespace {
std::function<ScaleReadingChip::Reading()>& source() {
    static std::function<ScaleReadingChip::Reading()> s;
    return s;
}
// The service whose changes refresh the chips; none while readings come from elsewhere.
QPointer<ScaleTestProvider>& service() {
    static QPointer<ScaleTestProvider> s;
    return s;
}
}  // namespace

ScaleReadingChip::ScaleReadingChip(std::function<QString()> fieldText, std::function<void(const QString&)> apply,
                                   QWidget* parent)
    : QPushButton(parent), fieldText_(std::move(fieldText)), apply_(std::move(apply)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    if (service()) connect(service().data(), &ScaleTestProvider::changed, this, &ScaleReadingChip::refresh);
    connect(this, &QPushButton::clicked, this, [this] {
        if (apply_) apply_(readingText(currentReading().netWeight));
        refresh();
    });
    refresh();
}

void ScaleReadingChip::setSource(std::function<Reading()> s) {
    service() = nullptr;
    source() = std::move(s);
}

void ScaleReadingChip::useScaleService(ScaleTestProvider* scales) {
    service() = scales;
    if (!scales) {
        source() = nullptr;
        return;
    }
    QPointer<ScaleTestProvider> guarded(scales);
    source() = [guarded] { return guarded ? readingOf(*guarded) : Reading{}; };
}

ScaleReadingChip::Reading ScaleReadingChip::readingOf(const ScaleTestProvider& scales) {
    return {scales.netWeight(), scales.isConnected()};
}

ScaleReadingChip::Reading ScaleReadingChip::currentReading() { return source() ? source()() : Reading{}; }

QString ScaleReadingChip::readingText(double netWeight) { return toFixed(netWeight, 3); }

ScaleReadingChip::Tone ScaleReadingChip::toneFor(const Reading& reading, const QString& fieldText) {
    if (fieldText == readingText(reading.netWeight)) return Tone::matched;
    return reading.isConnected ? Tone::connected : Tone::idle;
}

void ScaleReadingChip::refresh() {
    const Reading reading = currentReading();
    tone_ = toneFor(reading, fieldText_ ? fieldText_() : QString());
    const QColor colour = tone_ == Tone::matched     ? QColor(0x2E, 0x7D, 0x32)
                          : tone_ == Tone::connected ? QColor(0x15, 0x65, 0xC0)
                                                     : QColor(0x75, 0x75, 0x75);
    setText(readingText(reading.netWeight) + QStringLiteral(" kg"));
    setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %1; border-radius: 10px;"
                                 " padding: 2px 8px; font-weight: bold; font-size: 11px; }")
                      .arg(colour.name(), colour.lighter(190).name()));
}
