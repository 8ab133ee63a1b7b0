#pragma once
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRectF>

// Drawing helpers shared by the customer display's layouts. Sizes are logical pixels
// already multiplied by the display's scale.
class AdvertArea;

namespace DisplayPainting {
// The advert area: its picture or video frame, else the placeholder that fits its state.
void drawAdvert(QPainter& p, const AdvertArea& advert, const QRectF& area, bool cover, double scale,
                const QColor& accent, int spinnerPhase);
// weight: QFont::Weight; spacing in pixels between letters.
QFont sizedFont(double pixelSize, int weight, double spacing = 0, bool monospace = false);
QFont boardFont(double pixelSize, int weight, double spacing = 0);  // "Space Grotesk", else the default
// How wide the text is drawn: its widest line.
double widest(const QFont& font, const QString& text);
// The font shrunk until every line of the text is no wider than `width`, to `smallest` pixels
// at most; what is still too wide then is cut with an ellipsis.
struct Fitted {
    QString text;
    QFont font;
};
Fitted fitted(const QString& text, const QFont& font, double width, int smallest);
// The picture inside `area`, whole ("contain") or filling it and cropped ("cover").
void drawPicture(QPainter& p, const QImage& image, const QRectF& area, bool cover);
// The placeholders of the advert area.
void drawStorefront(QPainter& p, const QRectF& area, double size, const QColor& colour);
void drawBrokenPicture(QPainter& p, const QRectF& area, double size, const QColor& colour);
void drawSpinner(QPainter& p, const QRectF& area, double size, const QColor& colour, int phase);
void drawBasket(QPainter& p, const QRectF& area, double size, const QColor& colour);
}  // namespace DisplayPainting
