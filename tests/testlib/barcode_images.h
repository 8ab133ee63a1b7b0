#pragma once
#include <zint.h>

#include <QByteArray>
#include <QImage>

// A barcode drawn by zint in the middle of a white picture the size of a camera frame.
inline QImage drawBarcode(int symbology, const QByteArray& data, QSize frame = {640, 480}, int rotate = 0) {
    zint_symbol* symbol = ZBarcode_Create();
    symbol->symbology = symbology;
    symbol->scale = 2;
    symbol->show_hrt = 0;
    const int error = ZBarcode_Encode_and_Buffer(symbol, reinterpret_cast<const unsigned char*>(data.constData()),
                                                 static_cast<int>(data.size()), rotate);
    // Copied pixel by pixel: core tests have no GUI application to paint with.
    QImage out(frame, QImage::Format_RGB32);
    out.fill(qRgb(255, 255, 255));
    if (error < ZINT_ERROR) {
        const int left = (frame.width() - symbol->bitmap_width) / 2;
        const int top = (frame.height() - symbol->bitmap_height) / 2;
        for (int y = 0; y < symbol->bitmap_height; ++y)
            for (int x = 0; x < symbol->bitmap_width; ++x) {
                const unsigned char* px = symbol->bitmap + 3 * (y * symbol->bitmap_width + x);
                if (out.valid(left + x, top + y)) out.setPixel(left + x, top + y, qRgb(px[0], px[1], px[2]));
            }
    }
    ZBarcode_Delete(symbol);
    return out;
}
