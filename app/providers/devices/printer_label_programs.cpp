/*
 * Supplies the printer service with functions that turn a label printer configuration into a
 * printable program, either from the fixed label layout or from a stored template design. Each
 * builder picks ZPL when the configuration's protocol is ZPL and TSPL otherwise, sized by the
 * configuration's label width, height and dpi. Template values arrive as JSON and are turned into
 * LabelData before building. installLabelProgramBuilders hands the pair to PrinterTestProvider.
 */
#include "providers/devices/printer_label_programs.h"

#include "services/devices/label_template.h"
#include "services/devices/tspl_builder.h"
#include "services/devices/zpl_builder.h"
#include "support/clock.h"

namespace {

// Only ZPL is told apart; TSPL, CPCL or any other protocol falls through to the TSPL builder.
bool isZpl(const PrinterConfig& c) { return c.protocol == PrinterProtocol::zpl; }

// The builders substitute in this order; the three dates are moments, the rest text.
LabelData labelDataOf(const Json& values) {
    // Keys absent from the values are skipped, and keys not in this list are dropped. The result
    // therefore holds only the given keys, in this list's order whatever the JSON order.
    static const char* const kKeys[] = {"storeName", "productName", "weight",   "unitPrice", "totalPrice", "productCode",
                                        "barcode",   "unit",        "footerName", "saleDate", "saleTime",   "shelfDate"};
    LabelData data;
    for (const char* key : kKeys) {
        if (!hasKey(values, key)) continue;
        const QString text = jsonText(values, key);
        // A date key whose text DateTime::parse rejects is kept as plain text rather than dropped:
        // a saleDate of "today" stays the text "today".
        const bool isDate = qstrcmp(key, "saleDate") == 0 || qstrcmp(key, "saleTime") == 0 || qstrcmp(key, "shelfDate") == 0;
        const std::optional<DateTime> at = isDate ? DateTime::parse(text) : std::nullopt;
        data.append({QString::fromLatin1(key), at ? LabelValue::at(*at) : LabelValue::of(text)});
    }
    return data;
}

}  // namespace

PrinterTestProvider::LabelProgramBuilders labelProgramBuilders() {
    PrinterTestProvider::LabelProgramBuilders builders;
    builders.buildFixed = [](const PrinterConfig& c, const printdocs::FixedLabelLayout& layout) {
        FixedLabel label;
        label.barcode = layout.barcode;
        label.footerName = layout.footerName;
        label.productCode = layout.productCode;
        label.productName = layout.productName;
        label.storeName = layout.storeName;
        label.totalPrice = layout.totalPrice;
        label.unitPrice = layout.unitPrice;
        label.weight = layout.weight;
        label.unit = layout.unit;
        // Decimal places are overwritten only when the layout carries them; otherwise FixedLabel's
        // own values stay.
        if (layout.moneyDP) label.moneyDP = *layout.moneyDP;
        if (layout.weightDP) label.weightDP = *layout.weightDP;
        label.verticalOffsetMm = layout.verticalOffsetMm;
        // The clock is read at each build, so every test print carries the moment it is made.
        const DateTime now = Clock::instance().now();
        if (isZpl(c)) return ZplBuilder(c.labelWidth, c.labelHeight, c.dpi).build(label, now);
        return TsplBuilder(c.labelWidth, c.labelHeight, c.dpi).build(label, now);
    };
    builders.buildFromTemplate = [](const PrinterConfig& c, const Json& design, const Json& values, double offsetMm) {
        const LabelTemplate tpl = LabelTemplate::fromJson(design);
        const LabelData data = labelDataOf(values);
        // The design is parsed anew on each call. The ZPL builder takes no time argument, while
        // the TSPL builder is given the current moment.
        if (isZpl(c)) return ZplBuilder(c.labelWidth, c.labelHeight, c.dpi).buildFromTemplate(tpl, data, offsetMm);
        return TsplBuilder(c.labelWidth, c.labelHeight, c.dpi).buildFromTemplate(tpl, data, offsetMm, Clock::instance().now());
    };
    return builders;
}

void installLabelProgramBuilders() { PrinterTestProvider::setLabelProgramBuilders(labelProgramBuilders()); }
