/*
 * Checks the bytes EscPosGenerator appends for text styles, rules, raster images and QR codes
 * against exact expected sequences, and the failure paths of CapabilityProfile::load. Each
 * generator starts empty, and bytes() returns everything appended so far.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "services/devices/escpos_builder.h"

namespace {
QByteArray hex(const char* text) { return QByteArray::fromHex(text); }
// Loaded during static initialisation, before the load-failure switch below is ever touched.
const CapabilityProfile kProfile = CapabilityProfile::load(QStringLiteral("default"));
}  // namespace

TEST(EscPosGeneratorTest, StylesAreSentOnlyWhenTheyChange) {
    EscPosGenerator g(PaperWidth::mm58, kProfile);
    g.reset();
    // A and B share the title style, so its three style commands appear once; C's plain style then
    // resets each of them.
    g.text("A", PosStyles::title());
    g.text("B", PosStyles::title());
    g.text("C", PosStyles::plain());
    g.feed(2);
    g.cut();
    EXPECT_EQ(g.bytes().toHex(' '),
              (hex("1b40") + hex("1b4501") + hex("1b6101") + hex("1d2101") + "A\nB\n" + hex("1b4500") + hex("1b6100") +
               hex("1d2100") + "C\n" + hex("1b6402") + "\n\n\n\n\n" + hex("1d5630"))
                  .toHex(' '));
}

TEST(EscPosGeneratorTest, RuleFollowsThePaper) {
    EscPosGenerator g58(PaperWidth::mm58, kProfile);
    g58.rule();
    EXPECT_EQ(g58.bytes(), QByteArray(32, '-') + "\n");
    EscPosGenerator g80(PaperWidth::mm80, kProfile);
    g80.rule();
    // The rule is one line of dashes as wide as the paper's character count, 32 on 58 mm and 48 on
    // 80 mm.
    EXPECT_EQ(g80.bytes(), QByteArray(48, '-') + "\n");
}

TEST(EscPosGeneratorTest, ImageIsARasterOfDarkPixels) {
    QImage img(10, 2, QImage::Format_ARGB32);
    img.fill(Qt::white);
    img.setPixelColor(0, 0, Qt::black);
    img.setPixelColor(9, 1, QColor(40, 40, 40));
    img.setPixelColor(1, 0, QColor(0, 0, 0, 0));  // transparent: paper
    EscPosGenerator g(PaperWidth::mm58, kProfile);
    g.image(img);
    // Ten pixels need two bytes a row, high bit first: row 0 has x 0 dark (0x80, 0x00) and row 1
    // has x 9 dark (0x00, 0x40). The dark grey counts as ink and the transparent pixel as paper;
    // width and height are little-endian.
    EXPECT_EQ(g.bytes().toHex(' '), (hex("1b6101") + hex("1d763000") + hex("0200") + hex("0200") + hex("80000040")).toHex(' '));
}

TEST(EscPosGeneratorTest, QrCodeCommands) {
    EscPosGenerator g(PaperWidth::mm58, kProfile);
    g.qrcode("AB");
    // The store command's length field is 5, that is the two data bytes plus three command bytes.
    EXPECT_EQ(g.bytes().toHex(' '),
              (hex("1b6101") + hex("1d286b0400314132 00") + hex("1d286b03003143 04") + hex("1d286b03003145 30") +
               hex("1d286b0500315030") + "AB" + hex("1d286b03003151 30"))
                  .toHex(' '));
}

TEST(EscPosGeneratorTest, ProfileLoadCanFail) {
    EXPECT_THROW(CapabilityProfile::load("other"), PrintError);
    CapabilityProfile::setLoadFailureForTests(true);
    EXPECT_THROW(CapabilityProfile::load("default"), PrintError);
    // Reset so later loads in this process succeed.
    CapabilityProfile::setLoadFailureForTests(false);
    EXPECT_EQ(CapabilityProfile::load("default").name, "default");
}
