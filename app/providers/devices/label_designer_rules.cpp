/*
 * Holds the label designer's stateless helpers: parsing of typed numbers, the limits a template
 * must keep before it is accepted, display texts and choice lists for the editor, copies of
 * barcode segments with one field changed, and test-print data and printer programs. templateError
 * checks the label sides first and then each component in order, returning the first message
 * found. FieldCache is the one piece with state: it holds each edit field's text, so a field being
 * edited is not overwritten by the model's own rendering of its value.
 */
#include "providers/devices/label_designer_rules.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "models/printer_config.h"
#include "services/devices/tspl_builder.h"
#include "services/devices/zpl_builder.h"
#include "support/number_text.h"

namespace LabelDesignerRules {

// No cashier means no editing; only the admin and manager roles may edit.
bool canEdit(const std::optional<Cashier>& cashier) {
    return cashier && (cashier->role == CashierRole::admin || cashier->role == CashierRole::manager);
}

std::optional<double> parseDecimal(const QString& text) {
    // Surrounding spaces are ignored, and blank input gives none, not zero.
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    // Infinity and NaN would put a component nowhere.
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

int parseWholeOr(const QString& text, int fallback) {
    // The pattern admits only an optional sign and digits, so "12.0", "1e3" or "" give the
    // fallback, while "+5" gives 5.
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    const QString t = text.trimmed();
    if (!whole.match(t).hasMatch()) return fallback;
    bool ok = false;
    const int v = t.toInt(&ok);
    // A value past int's range, such as "99999999999", fails toInt and also gives the fallback.
    return ok ? v : fallback;
}

QSizeF canvasSize(double widthMm, double heightMm, int dpi) {
    // The density is clamped to 1..2400 and each side to 0..kMaxLabelMm, so a bad typed size draws
    // at most the largest canvas; a non-finite side draws as 0.
    const double ppm = pixelsPerMm(std::clamp(dpi, 1, 2400));
    const auto side = [ppm](double mm) { return std::isfinite(mm) ? std::clamp(mm, 0.0, kMaxLabelMm) * ppm : 0.0; };
    return {side(widthMm), side(heightMm)};
}

namespace {
// A limit as a message shows it: whole, rounded down.
QString bound(double v) { return QString::number(std::floor(v), 'f', 0); }
}  // namespace

std::optional<QString> labelSideError(const char* side, double mm) {
    // NaN and infinities fail isfinite and so fail here too, and the message shows the value given
    // through numberText.
    if (std::isfinite(mm) && mm >= kMinLabelMm && mm <= kMaxLabelMm) return std::nullopt;
    return QStringLiteral("Label %1 must be between %2 and %3 mm (not %4)")
        .arg(QString::fromLatin1(side), bound(kMinLabelMm), bound(kMaxLabelMm), numberText(mm));
}

namespace {

// Why a number of the component is not within [low, high], or none.
std::optional<QString> outside(const LabelComponent& c, const QString& what, double value, const QString& shown,
                               double low, double high, const char* unit) {
    // Bounds are inclusive, and a non-finite value fails whatever the bounds.
    if (std::isfinite(value) && value >= low && value <= high) return std::nullopt;
    return QStringLiteral("Component \"%1\": %2 must be between %3 and %4%5 (not %6)")
        .arg(c.id, what, bound(low), bound(high), QString::fromLatin1(unit), shown);
}

}  // namespace

std::optional<QString> componentError(const LabelComponent& c, double widthMm, double heightMm, int dpi) {
    // dpi is only raised to at least 1 here, not capped as in canvasSize; the limits are the
    // label's sides in dots at that density.
    const double ppm = pixelsPerMm(std::max(dpi, 1));
    const double w = widthMm * ppm, h = heightMm * ppm;
    // Lengths that may run along either axis are held to the larger side.
    const double side = std::max(w, h);
    // Positions must lie within the label, edges included; X is checked before Y, and the first
    // failure is returned.
    if (auto e = outside(c, QStringLiteral("X"), c.x, numberText(c.x), 0, w, " dots")) return e;
    if (auto e = outside(c, QStringLiteral("Y"), c.y, numberText(c.y), 0, h, " dots")) return e;
    const Json& p = c.properties;
    // A property present as a number is checked; other kinds are the programs' type errors.
    const auto check = [&](const char* key, double low, double high, const char* unit) -> std::optional<QString> {
        // Missing or non-numeric properties pass; a message shows the value as its stored JSON
        // text from dump.
        if (!p.is_object()) return std::nullopt;
        const auto it = p.find(key);
        if (it == p.end() || !it->is_number()) return std::nullopt;
        return outside(c, QStringLiteral("\"%1\"").arg(QString::fromLatin1(key)), it->get<double>(),
                       qstr(it->dump()), low, high, unit);
    };
    switch (c.type) {
        case LabelComponentType::text:
            // Scale multipliers run from 1 to kMaxMultiplier.
            if (auto e = check("xMulti", 1, kMaxMultiplier, "")) return e;
            if (auto e = check("yMulti", 1, kMaxMultiplier, "")) return e;
            // Font sizes in dots (ZPL).
            if (auto e = check("height", 1, h, " dots")) return e;
            if (auto e = check("width", 1, w, " dots")) return e;
            break;
        case LabelComponentType::barcode:
            if (auto e = check("height", 1, side, " dots")) return e;
            if (auto e = check("narrow", 1, kMaxMultiplier, "")) return e;
            if (auto e = check("wide", 1, kMaxMultiplier, "")) return e;
            break;
        case LabelComponentType::line:
            // Lines and rectangles allow 0 for their sizes and thickness, unlike text and
            // barcodes.
            if (auto e = check("width", 0, side, " dots")) return e;
            if (auto e = check("height", 0, side, " dots")) return e;
            break;
        case LabelComponentType::rectangle:
            // Rectangle corners are held to the label like positions are.
            if (auto e = check("xEnd", 0, w, " dots")) return e;
            if (auto e = check("yEnd", 0, h, " dots")) return e;
            if (auto e = check("thickness", 0, side, " dots")) return e;
            break;
        case LabelComponentType::qrCode:
            // A QR code's width is held to the multiplier range, not to dots.
            if (auto e = check("width", 1, kMaxMultiplier, "")) return e;
            break;
    }
    return std::nullopt;
}

std::optional<QString> templateError(const LabelTemplate& tpl, int dpi) {
    // Sides come before components because each component's limits are derived from the sides.
    if (auto e = labelSideError("width", tpl.widthMm)) return e;
    if (auto e = labelSideError("height", tpl.heightMm)) return e;
    for (const LabelComponent& c : tpl.components)
        if (auto e = componentError(c, tpl.widthMm, tpl.heightMm, dpi)) return e;
    return std::nullopt;
}

QString decimalText(double value) { return numberText(value); }

QString sizeText(double widthMm, double heightMm) {
    return decimalText(widthMm) + QLatin1Char('x') + decimalText(heightMm) + QStringLiteral("mm");
}

QString propertyText(const Json& properties, const char* key, const QString& fallback) {
    // Missing, null or non-object properties give the fallback.
    if (!properties.is_object()) return fallback;
    const auto it = properties.find(key);
    if (it == properties.end() || it->is_null()) return fallback;
    // Integers show whole, other numbers go through numberText, strings show without quotes, and
    // booleans, arrays and objects show as their JSON text.
    if (it->is_number_integer()) return QString::number(it->get<qint64>());
    if (it->is_number()) return numberText(it->get<double>());  // a moved corner shows 105.0
    if (it->is_string()) return qstr(it->get<std::string>());
    return qstr(it->dump());
}

QString exportFileName(const QString& templateName) {
    // Spaces and both slashes become underscores and leading dots are dropped, so "../My Label"
    // becomes "_My_Label.klb"; an empty or all-dots name gives just ".klb".
    QString n = templateName;
    n.replace(QLatin1Char(' '), QLatin1Char('_'));
    n.replace(QLatin1Char('/'), QLatin1Char('_'));
    n.replace(QLatin1Char('\\'), QLatin1Char('_'));
    qsizetype dots = 0;
    while (dots < n.size() && n[dots] == QLatin1Char('.')) ++dots;
    return n.mid(dots) + QStringLiteral(".klb");
}

QString previewText(const LabelComponent& component, const DateTime& now) {
    // Data without a placeholder is shown as typed.
    if (!component.data.contains(QStringLiteral("{{"))) return component.data;
    // Fixed sample values; the shelf date is 172800 s, two days, after now.
    const LabelData samples{
        {QStringLiteral("storeName"), LabelValue::of(QStringLiteral("KALVORO"))},
        {QStringLiteral("productName"), LabelValue::of(QStringLiteral("SAMPLE PRODUCT"))},
        {QStringLiteral("productCode"), LabelValue::of(QStringLiteral("12345"))},
        {QStringLiteral("totalPrice"), LabelValue::of(QStringLiteral("220"))},
        {QStringLiteral("weight"), LabelValue::of(QStringLiteral("0.220"))},
        {QStringLiteral("unitPrice"), LabelValue::of(QStringLiteral("1000"))},
        {QStringLiteral("unit"), LabelValue::of(QStringLiteral("kg"))},
        {QStringLiteral("saleDate"), LabelValue::at(now)},
        {QStringLiteral("saleTime"), LabelValue::at(now)},
        {QStringLiteral("shelfDate"), LabelValue::at(now.addSecs(172800))},
        {QStringLiteral("footerName"), LabelValue::of(QStringLiteral("THANK YOU"))},
    };
    return substituteLabelData(component, samples);
}

bool hasDatePlaceholder(const QString& data) {
    return data.contains(QStringLiteral("{{saleDate}}")) || data.contains(QStringLiteral("{{shelfDate}}")) ||
           data.contains(QStringLiteral("{{saleTime}}"));
}

QString defaultDateFormat(const QString& data) {
    // When a part holds both a time key and a date key, the time format wins.
    return data.contains(QStringLiteral("{{saleTime}}")) ? QStringLiteral("HH:mm:ss") : QStringLiteral("yyyy.MM.dd");
}

const QStringList& dateFormats() {
    static const QStringList list{QStringLiteral("yyyy.MM.dd"), QStringLiteral("dd/MM/yyyy"), QStringLiteral("dd/MM/yy"),
                                  QStringLiteral("MM/dd/yy"),   QStringLiteral("dd-MMM-yyyy"), QStringLiteral("HH:mm:ss"),
                                  QStringLiteral("hh:mm a"),    QStringLiteral("HH:mm")};
    return list;
}

const QStringList& rotationChoices() {
    static const QStringList list{QStringLiteral("0"), QStringLiteral("90"), QStringLiteral("180"), QStringLiteral("270")};
    return list;
}

const QStringList& fontChoices() {
    // Fonts "0" to "8", nine choices.
    static const QStringList list = [] {
        QStringList l;
        for (int i = 0; i <= 8; ++i) l << QString::number(i);
        return l;
    }();
    return list;
}

QString fontLabel(const QString& font) {
    QString label = QStringLiteral("Font ") + font;
    if (font == QLatin1String("0")) label += QStringLiteral(" (Smooth)");
    if (font == QLatin1String("6")) label += QStringLiteral(" (OCR-B)");
    if (font == QLatin1String("7")) label += QStringLiteral(" (OCR-A)");
    return label;
}

const QStringList& barcodeTypes() {
    static const QStringList list{QStringLiteral("AUTO"), QStringLiteral("EAN13"), QStringLiteral("128"),
                                  QStringLiteral("EAN8"), QStringLiteral("UPCA"),  QStringLiteral("39"),
                                  QStringLiteral("93")};
    return list;
}

SegmentFields segmentFields(BarcodeSegmentType type) {
    // Item code and barcode prefix share one set of flags, total price and weight share another,
    // and the checksum and null types get all-false flags.
    switch (type) {
        case BarcodeSegmentType::constant: return {true, false, false, false};
        case BarcodeSegmentType::itemCode:
        case BarcodeSegmentType::barcodePrefix: return {false, true, false, false};
        case BarcodeSegmentType::totalPrice:
        case BarcodeSegmentType::weight: return {false, true, true, true};
        case BarcodeSegmentType::ean13Checksum:
        case BarcodeSegmentType::nullType: return {};
    }
    return {};
}

QString segmentTypeName(BarcodeSegmentType type) {
    switch (type) {
        case BarcodeSegmentType::constant: return QStringLiteral("constant");
        case BarcodeSegmentType::itemCode: return QStringLiteral("Item Code");
        case BarcodeSegmentType::barcodePrefix: return QStringLiteral("Barcode Prefix");
        case BarcodeSegmentType::totalPrice: return QStringLiteral("Total Price");
        case BarcodeSegmentType::weight: return QStringLiteral("weight");
        case BarcodeSegmentType::ean13Checksum: return QStringLiteral("EAN-13 Checksum");
        case BarcodeSegmentType::nullType: return QStringLiteral("Null");
    }
    return {};
}

const QList<BarcodeSegmentType>& segmentTypes() {
    static const QList<BarcodeSegmentType> list{
        BarcodeSegmentType::constant, BarcodeSegmentType::itemCode,      BarcodeSegmentType::barcodePrefix,
        BarcodeSegmentType::totalPrice, BarcodeSegmentType::weight,      BarcodeSegmentType::ean13Checksum,
        BarcodeSegmentType::nullType};
    return list;
}

BarcodeSegment withType(BarcodeSegment s, BarcodeSegmentType type) {
    s.type = type;
    return s;
}

// Setting a value also sets the length to its character count, so "ABC" gives length 3.
BarcodeSegment withValue(BarcodeSegment s, const QString& text) {
    s.value = text;
    s.length = static_cast<int>(text.size());
    return s;
}

BarcodeSegment withLength(BarcodeSegment s, int length) {
    s.length = length;
    return s;
}

BarcodeSegment withDecimalPlaces(BarcodeSegment s, int places) {
    s.decimalPlaces = places;
    return s;
}

BarcodeSegment withCheck(BarcodeSegment s, std::optional<bool> checked) {
    // None counts as unchecked.
    s.isCheck = checked.value_or(false);
    return s;
}

// ---- Field cache ----

QString FieldCache::resolve(const QString& key, const QString& modelText) {
    // The first resolve of a key stores and returns the model's text.
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        entries_.insert(key, {modelText, false});
        return modelText;
    }
    // Until the field is focused or typed in, the cache follows the model; after that it keeps its
    // own text, so after typed("w", "12.") a resolve("w", "12") still returns "12.".
    if (!it->selection && it->text != modelText) it->text = modelText;
    return it->text;
}

void FieldCache::focused(const QString& key) {
    auto it = entries_.find(key);
    // Focusing an unseen key creates it with empty text, so a later resolve returns that empty
    // text, not the model's.
    if (it == entries_.end()) it = entries_.insert(key, {});
    it->selection = true;
}

void FieldCache::typed(const QString& key, const QString& text) {
    auto it = entries_.find(key);
    if (it == entries_.end()) it = entries_.insert(key, {});
    // Typing both replaces the text and marks the field as holding the selection.
    it->text = text;
    it->selection = true;
}

bool FieldCache::holdsSelection(const QString& key) const {
    const auto it = entries_.find(key);
    return it != entries_.end() && it->selection;
}

}  // namespace LabelDesignerRules

namespace LabelDesignerRules {

LabelData testPrintData(const QString& storeName, const DateTime& now) {
    // A fixed test item: 0.22 kg at 1000 per unit, totalling 220, with sample codes and the given
    // time.
    LabelData data = itemLabelData(storeName, QStringLiteral("TEST PRODUCT"), 0.22, 1000, 220, QStringLiteral("590172"),
                                   QStringLiteral("6901720002203"), QStringLiteral("kg"), now);
    // Only the footer value is replaced; every other key keeps what itemLabelData produced.
    for (auto& [key, value] : data)
        if (key == QLatin1String("footerName")) value = LabelValue::of(QStringLiteral("DESIGNER PREVIEW"));
    return data;
}

QByteArray testPrintProgram(PrinterProtocol protocol, const LabelTemplate& tpl, int dpi, const LabelData& data,
                            const DateTime& now) {
    switch (protocol) {
        // ESC/POS programs are not built here, so this throws.
        case PrinterProtocol::escPos: throw AppError(QStringLiteral("ESC/POS labels are built by the printer service"));
        case PrinterProtocol::zpl: return ZplBuilder(tpl.widthMm, tpl.heightMm, dpi).buildFromTemplate(tpl, data, 0).toUtf8();
        // Every protocol other than ESC/POS and ZPL is built as TSPL, which also receives the
        // time.
        default: return TsplBuilder(tpl.widthMm, tpl.heightMm, dpi).buildFromTemplate(tpl, data, 0, now).toUtf8();
    }
}

}  // namespace LabelDesignerRules
