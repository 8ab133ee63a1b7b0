/*
 * Turns one item label into a TSPL or ZPL printer program; any other protocol throws AppError
 * before anything else is done. When a template id is selected it is parsed and passed to the
 * lookup. A returned design is read by LabelTemplate::fromJsonString, filled from itemLabelData
 * and drawn by the protocol's builder. Otherwise the builder draws the FixedLabel layout from the
 * same values.
 */
#include "label_print_job.h"

#include "services/devices/tspl_builder.h"
#include "services/devices/zpl_builder.h"

QString itemLabelProgram(const LabelPrinterSettings& settings, const ItemLabel& label,
                         const LabelTemplateLookup& lookup, const DateTime& now) {
    const bool tspl = settings.protocol == LabelPrinterSettings::Protocol::tspl;
    if (!tspl && settings.protocol != LabelPrinterSettings::Protocol::zpl)
        throw AppError(QStringLiteral("Selected protocol does not support labels yet"));
    // Any unit containing "pc" in any case, such as "pcs" or "PC", gives whole-number weights. Any
    // other unit, such as "kg", gives three decimals, so 0.25 prints as "0.250". itemLabelData
    // applies the same rule.
    const int weightDp = label.unit.toLower().contains(QStringLiteral("pc")) ? 0 : 3;
    // The offset applies only when the label asks for it, and it is passed to the template path as
    // well as the fixed layout.
    const double offset = label.applyOffset ? settings.verticalOffset : 0;

    FixedLabel fixed;
    fixed.barcode = label.barcode;
    fixed.productCode = label.productCode;
    fixed.productName = label.productName;
    fixed.storeName = label.storeName;
    fixed.totalPrice = label.totalPrice;
    fixed.unitPrice = label.unitPrice;
    fixed.weight = label.weight;
    fixed.unit = label.unit;
    fixed.weightDP = weightDp;
    fixed.verticalOffsetMm = offset;

    std::optional<LabelTemplate> tpl;
    if (settings.selectedLabelTemplateId) {
        bool ok = false;
        // A selected id that is not a decimal number, for example one with letters in it, throws
        // AppError with the id text on a second line.
        const qint64 id = settings.selectedLabelTemplateId->toLongLong(&ok);
        if (!ok)
            throw AppError(QStringLiteral("FormatException: Invalid radix-10 number (at character 1)\n") +
                           *settings.selectedLabelTemplateId);
        // An empty lookup is handled like a row that no longer exists: the fixed layout is printed
        // with moneyDP set to 0. A design that does not read throws LabelTemplateError from
        // fromJsonString.
        if (const auto design = lookup ? lookup(id) : std::nullopt) tpl = LabelTemplate::fromJsonString(*design);
        else fixed.moneyDP = 0;  // the selected template was deleted
    }
    if (tpl) {
        // The template path prints prices with no decimals, because itemLabelData formats them
        // that way, whatever moneyDP says.
        const LabelData data = itemLabelData(label.storeName, label.productName, label.weight, label.unitPrice,
                                             label.totalPrice, label.productCode, label.barcode, label.unit, now);
        if (tspl) return TsplBuilder(settings.labelWidth, settings.labelHeight, settings.dpi).buildFromTemplate(*tpl, data, offset, now);
        return ZplBuilder(settings.labelWidth, settings.labelHeight, settings.dpi).buildFromTemplate(*tpl, data, offset);
    }
    if (tspl) return TsplBuilder(settings.labelWidth, settings.labelHeight, settings.dpi).build(fixed, now);
    return ZplBuilder(settings.labelWidth, settings.labelHeight, settings.dpi).build(fixed, now);
}
