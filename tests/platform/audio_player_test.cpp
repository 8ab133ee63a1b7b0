// The real media backend, when this machine has it: a short silent WAV plays to its end.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include "platform/audio_backend.h"
#include "platform/audio_player.h"
#include "testlib/test_env.h"

namespace {

// 0.3 s of silence, 16-bit mono 8 kHz, where the player looks for its sounds.
void writeSilence(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const quint32 samples = 2400;
    QDataStream out(&f);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + samples * 2);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(16000) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(samples * 2);
    for (quint32 i = 0; i < samples; ++i) out << qint16(0);
}

}  // namespace

TEST(RealAudioPlayerTest, ASoundPlaysToItsEndThroughTheMediaBackend) {
    TestEnv env;
    const AudioBackend::Status status = AudioBackend::probe();
    if (!status.usable) GTEST_SKIP() << "no media backend here: " << status.reason.toStdString();

    const QString dir = QCoreApplication::applicationDirPath() + "/assets/audio";
    writeSilence(dir + "/test_silence.wav");
    auto player = AudioPlayer::create();
    EXPECT_EQ(runTask(player->unplayableReason()), QString());
    QElapsedTimer t;
    t.start();
    EXPECT_NO_THROW(runTask(player->play("audio/test_silence.wav")));
    EXPECT_GE(t.elapsed(), 250);  // played, not skipped
    QFile::remove(dir + "/test_silence.wav");
}
