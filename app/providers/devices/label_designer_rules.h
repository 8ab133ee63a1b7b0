#pragma once
#include <QHash>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <optional>

#include "models/barcode_rule.h"
#include "models/cashier.h"
#include "services/devices/label_template.h"
#include "support/date_time.h"

// What the label designer's pages work out without a widget.
namespace LabelDesignerRules {

// Saving, deleting and importing templates and saving the barcode rules need an administrator
// or a manager; everyone may look, preview and test-print.
bool canEdit(const std::optional<Cashier>& cashier);

// The window width below which the page lays out for a narrow screen.
constexpr int kNarrowBelow = 900;
inline bool isNarrow(int width) { return width < kNarrowBelow; }

// A decimal number as a field holds it, or none when the text is not a finite number.
std::optional<double> parseDecimal(const QString& text);
// A whole number as a field holds it, or the fallback.
int parseWholeOr(const QString& text, int fallback);

// Printer dots per millimetre at a density.
inline double pixelsPerMm(int dpi) { return dpi / 25.4; }
// The canvas of a template in logical pixels (one printer dot each); a side is taken as at most
// kMaxLabelMm, whatever a stored template says.
QSizeF canvasSize(double widthMm, double heightMm, int dpi);

// ---- Bounds ----
// Label sides the designer and the printers take, in mm.
constexpr double kMinLabelMm = 5;
constexpr double kMaxLabelMm = 1000;
// TSPL's text, QR cell and bar multipliers go up to 10.
constexpr int kMaxMultiplier = 10;
// Why a label side cannot be taken ("Label width must be between 5 and 1000 mm"), or none.
std::optional<QString> labelSideError(const char* side, double mm);
// Why a component's place, size or font size does not fit a label of that size printed at that
// density, or none.
std::optional<QString> componentError(const LabelComponent& component, double widthMm, double heightMm, int dpi);
// The first reason the template cannot be taken (its size, then its components), or none.
std::optional<QString> templateError(const LabelTemplate& tpl, int dpi);

// "60.0x40.0mm": the list row's size.
QString sizeText(double widthMm, double heightMm);
// A number with at least one fraction digit, as the size fields show it.
QString decimalText(double value);
// A stored property value as a field shows it ("100", "105.5"); empty when missing.
QString propertyText(const Json& properties, const char* key, const QString& fallback);

// The export file name: one path component ("/" and "\" become "_", leading dots dropped,
// blanks become "_"), then ".klb".
QString exportFileName(const QString& templateName);

// The component's data with the canvas's sample values; "{{barcode}}" and unknown keys stay.
QString previewText(const LabelComponent& component, const DateTime& now);
// The data keys whose presence offers the date/time format choice.
bool hasDatePlaceholder(const QString& data);
// The format the choice shows when the component has none.
QString defaultDateFormat(const QString& data);
const QStringList& dateFormats();

// The texts of the property choices.
const QStringList& rotationChoices();  // "0", "90", "180", "270"
const QStringList& fontChoices();      // "0" .. "8"
QString fontLabel(const QString& font);
const QStringList& barcodeTypes();

// ---- Barcode rule segments ----
struct SegmentFields {
    bool value = false;
    bool digit = false;
    bool dot = false;
    bool check = false;
};
SegmentFields segmentFields(BarcodeSegmentType type);
QString segmentTypeName(BarcodeSegmentType type);
const QList<BarcodeSegmentType>& segmentTypes();
BarcodeSegment withType(BarcodeSegment s, BarcodeSegmentType type);
// A constant's text: its value and, as its width, its number of characters.
BarcodeSegment withValue(BarcodeSegment s, const QString& text);
BarcodeSegment withLength(BarcodeSegment s, int length);
BarcodeSegment withDecimalPlaces(BarcodeSegment s, int places);
BarcodeSegment withCheck(BarcodeSegment s, std::optional<bool> checked);
constexpr int kMaxDigits = 12;
constexpr int kMaxDots = 4;

// ---- Field cache ----
// The text of each sidebar field by key. A field the user has put the cursor in keeps its
// own text; others follow the model.
class FieldCache {
public:
    // The text the field shows: created from the model's text the first time, then
    // replaced by it only while the field was never focused.
    QString resolve(const QString& key, const QString& modelText);
    void focused(const QString& key);
    void typed(const QString& key, const QString& text);
    bool holdsSelection(const QString& key) const;
    bool contains(const QString& key) const { return entries_.contains(key); }
    void clear() { entries_.clear(); }
    int size() const { return entries_.size(); }

private:
    struct Entry {
        QString text;
        bool selection = false;
    };
    QHash<QString, Entry> entries_;
};

}  // namespace LabelDesignerRules

enum class PrinterProtocol;

namespace LabelDesignerRules {
// The sample values of the designer's test print.
LabelData testPrintData(const QString& storeName, const DateTime& now);
// The program of a test print by the label printer's protocol: ZPL, or TSPL for TSPL and
// CPCL. ESC/POS bytes come from the printer service; asking here throws.
QByteArray testPrintProgram(PrinterProtocol protocol, const LabelTemplate& tpl, int dpi, const LabelData& data,
                            const DateTime& now);
}  // namespace LabelDesignerRules
