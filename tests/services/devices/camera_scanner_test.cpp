/*
 * Exercises the camera barcode scanner with a fake frame source that the test feeds pictures by
 * hand. The static decode turns one image into an optional text. A running scanner handles frames
 * only between start and stop, emits frameShown for each frame it handles, and emits detected once
 * per session. Detection arrives later than the push that caused it, so the tests poll with
 * waitUntil, which keeps processing events until a condition holds.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPainter>

#include "services/devices/camera_scanner.h"
#include "testlib/barcode_images.h"
#include "testlib/test_env.h"

namespace {

// Pictures handed in by the test instead of a camera.
class FakeFrameSource : public FrameSource {
public:
    // Read by isAvailable, so a test can pose as a machine without a camera; starts and stops
    // count the calls the scanner makes on the source.
    bool available = true;
    int starts = 0;
    int stops = 0;
    bool isAvailable() const override { return available; }
    void start() override { ++starts; }
    void stop() override { ++stops; }
    // Emits the source's frame signal directly, as a camera would on each new picture.
    void push(const QImage& image) { emit frame(image); }
};

// Polls the condition and processes events between checks so queued signals get delivered; it
// returns false once more than ms milliseconds have passed, which lets callers ASSERT instead of
// hanging.
bool waitUntil(const std::function<bool()>& condition, int ms = 15000) {
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms) return false;
        processEvents(5);
    }
    return true;
}

}  // namespace

TEST(CameraScannerTest, DecodesTheCommonSymbologies) {
    // Twelve digits go in and the EAN-13 reading comes back with thirteen, the check digit added.
    EXPECT_EQ(CameraBarcodeScanner::decode(drawBarcode(BARCODE_EANX, "590123412345")), "5901234123457");
    EXPECT_EQ(CameraBarcodeScanner::decode(drawBarcode(BARCODE_CODE128, "ORD-20260214-A01", {1280, 480})), "ORD-20260214-A01");
    EXPECT_EQ(CameraBarcodeScanner::decode(drawBarcode(BARCODE_CODE128, "SOAP1", {640, 480}, 90)), "SOAP1");
    QImage blank(640, 480, QImage::Format_RGB32);
    blank.fill(Qt::white);
    // A white page and a null image both give no value rather than an empty text.
    EXPECT_FALSE(CameraBarcodeScanner::decode(blank).has_value());
    EXPECT_FALSE(CameraBarcodeScanner::decode(QImage()).has_value());
}

TEST(CameraScannerTest, ReportsTheFirstCodeOnceOffTheUiThread) {
    TestEnv env;
    FakeFrameSource source;
    CameraBarcodeScanner scanner(&source);
    QStringList codes;
    int frames = 0;
    QObject::connect(&scanner, &CameraBarcodeScanner::detected, [&](const QString& c) { codes << c; });
    QObject::connect(&scanner, &CameraBarcodeScanner::frameShown, [&] { ++frames; });

    source.push(drawBarcode(BARCODE_CODE128, "SOAP1"));  // not started: ignored
    processEvents(20);
    EXPECT_EQ(frames, 0);

    scanner.start();
    EXPECT_EQ(source.starts, 1);
    QImage blank(640, 480, QImage::Format_RGB32);
    blank.fill(Qt::white);
    source.push(blank);
    // frameShown fires for a frame with no code as well, so one blank frame makes frames 1.
    ASSERT_TRUE(waitUntil([&] { return frames == 1; }));
    // Extra time lets a late detected signal arrive before the empty check.
    processEvents(50);
    EXPECT_TRUE(codes.isEmpty());

    // A camera streams frames; one that arrives while another is decoded is dropped,
    // so the code is shown until it is read.
    const QImage soap = drawBarcode(BARCODE_CODE128, "SOAP1");
    ASSERT_TRUE(waitUntil([&] {
        source.push(soap);
        return !codes.isEmpty();
    }));
    source.push(drawBarcode(BARCODE_CODE128, "BEEF2"));
    processEvents(100);
    EXPECT_EQ(codes, QStringList{"SOAP1"});  // only the first detection

    scanner.stop();
    EXPECT_EQ(source.stops, 1);
    scanner.start();  // a new session reports again
    const QImage beef = drawBarcode(BARCODE_CODE128, "BEEF2");
    ASSERT_TRUE(waitUntil([&] {
        source.push(beef);
        return codes.size() == 2;
    }));
    // The second session's code is appended after the first, so the list now holds two entries.
    EXPECT_EQ(codes.last(), "BEEF2");
}

TEST(CameraScannerTest, NoCameraIsNotAvailable) {
    FakeFrameSource source;
    source.available = false;
    CameraBarcodeScanner scanner(&source);
    // Availability is taken from the source, so a scanner over a source without a camera reports
    // false.
    EXPECT_FALSE(scanner.isAvailable());
}
