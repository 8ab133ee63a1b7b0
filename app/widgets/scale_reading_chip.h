#pragma once
#include <QPushButton>
#include <functional>

class ScaleTestProvider;

// The selected scale's net weight beside a weighed quantity field ("2.350 kg"): green when
// the field already holds that reading, blue while the scale is connected, grey otherwise;
// a tap copies the reading into the field.
class ScaleReadingChip : public QPushButton {
    Q_OBJECT
public:
    struct Reading {
        double netWeight = 0;
        bool isConnected = false;
    };
    enum class Tone { matched, connected, idle };

    // `fieldText` gives the field's current text; `apply` writes the reading into it.
    ScaleReadingChip(std::function<QString()> fieldText, std::function<void(const QString&)> apply,
                     QWidget* parent = nullptr);

    // Where readings come from (none: no reading); chips then repaint only when asked to.
    static void setSource(std::function<Reading()> source);
    // Readings from the scale service's selected scale, whose changes repaint every chip; the
    // root points the chips there.
    static void useScaleService(ScaleTestProvider* scales);
    static Reading readingOf(const ScaleTestProvider& scales);
    static Reading currentReading();
    static QString readingText(double netWeight);  // three decimals
    static Tone toneFor(const Reading& reading, const QString& fieldText);

    Tone tone() const { return tone_; }
    void refresh();

private:
    std::function<QString()> fieldText_;
    std::function<void(const QString&)> apply_;
    Tone tone_ = Tone::idle;
};
