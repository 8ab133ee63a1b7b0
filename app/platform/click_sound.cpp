/*
 * Plays a synthetic click: the waveform is written once as a WAV file and played through a
 * QSoundEffect created on first use.
 */
#include "click_sound.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QSoundEffect>
#include <QUrl>
#include <cmath>

#include "platform/app_paths.h"

namespace {

// A short decaying tick, written once as a WAV file into the program's temporary folder.
QString clickFile() {
    const QString path = AppPaths::tempDir() + QStringLiteral("/click.wav");
    // An existing file is reused as it is, so the waveform is written only the first time in a
    // given temporary folder.
    if (QFile::exists(path)) return path;
    QDir().mkpath(AppPaths::tempDir());
    constexpr int rate = 44100;
    // 25 ms at 44100 Hz gives 1102 samples, that is 2204 bytes of 16-bit mono data.
    constexpr int samples = rate * 25 / 1000;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return {};
    QDataStream out(&f);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + samples * 2);
    out.writeRawData("WAVEfmt ", 8);
    // PCM format 1, one channel, byte rate rate * 2 and block align 2 for 16-bit mono.
    out << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(samples * 2);
    for (int i = 0; i < samples; ++i) {
        const double t = double(i) / rate;
        // A 2200 Hz sine with a peak of 12000 decaying as exp(-250 t); by the last sample the peak
        // is near 23.
        out << qint16(12000 * std::exp(-t * 250) * std::sin(2 * M_PI * 2200 * t));
    }
    return path;
}

class MultimediaClickSound : public ClickSound {
public:
    void play() override {
        if (!effect_) {
            effect_ = std::make_unique<QSoundEffect>();
            effect_->setSource(QUrl::fromLocalFile(clickFile()));
        }
        effect_->play();
    }

private:
    std::unique_ptr<QSoundEffect> effect_;
};

std::shared_ptr<ClickSound>& current() {
    static std::shared_ptr<ClickSound> s;
    return s;
}

}  // namespace

ClickSound& ClickSound::instance() {
    auto& s = current();
    // Made on first use, and again after setInstance(nullptr).
    if (!s) s = std::make_shared<MultimediaClickSound>();
    return *s;
}

void ClickSound::setInstance(std::shared_ptr<ClickSound> sound) { current() = std::move(sound); }
