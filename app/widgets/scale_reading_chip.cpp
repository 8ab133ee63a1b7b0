/*
 * All chips share one static reading source and, optionally, one ScaleTestProvider whose changed
 * signal refreshes them. useScaleService sets both, wrapping the provider in a QPointer so that a
 * destroyed provider yields an empty reading. setSource drops the service and installs any
 * function. Each chip compares its field's text with the reading at three decimals to pick its
 * tone. A click writes that text into the field through apply_ and then refreshes the chip.
 */
#include "widgets/scale_reading_chip.h"

#include <QPointer>

#include "providers/devices/scale_test_provider.h"
#include "support/number_text.h"
#include "widgets/look.h"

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
    // A chip connects only to the service set when it is built; changing the service later does
    // not reconnect chips that already exist.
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
    // A null provider also clears the source, so every reading becomes zero and not connected.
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

// Without a source, the reading is a zero weight and not connected.
ScaleReadingChip::Reading ScaleReadingChip::currentReading() { return source() ? source()() : Reading{}; }

QString ScaleReadingChip::readingText(double netWeight) { return toFixed(netWeight, 3); }

ScaleReadingChip::Tone ScaleReadingChip::toneFor(const Reading& reading, const QString& fieldText) {
    // The match is on text, so a field holding "2.35" does not match a reading shown as "2.350".
    if (fieldText == readingText(reading.netWeight)) return Tone::matched;
    return reading.isConnected ? Tone::connected : Tone::idle;
}

void ScaleReadingChip::refresh() {
    const Reading reading = currentReading();
    tone_ = toneFor(reading, fieldText_ ? fieldText_() : QString());
    // Green when the field holds the reading, blue while the scale is linked, grey otherwise.
    setText(readingText(reading.netWeight) + QStringLiteral(" kg"));
    Look::setKind(this, tone_ == Tone::matched     ? QStringLiteral("reading-success")
                        : tone_ == Tone::connected ? QStringLiteral("reading-info")
                                                   : QStringLiteral("reading-neutral"));
}
