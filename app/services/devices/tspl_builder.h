#pragma once
#include <QString>
#include <optional>

#include "services/devices/label_template.h"
#include "support/date_time.h"

// The fixed item label's values (the layout used when no stored template is chosen).
struct FixedLabel {
    QString barcode;
    std::optional<QString> footerName;  // the store name when absent
    QString productCode;
    QString productName;
    QString storeName;
    double totalPrice = 0;
    double unitPrice = 0;
    double weight = 0;
    QString unit = QStringLiteral("kg");
    int moneyDP = 2;
    int weightDP = 2;
    double verticalOffsetMm = 0;
};

// True for 12 or 13 ASCII digits: printed as EAN-13, anything else as Code 128.
bool isEan13Text(const QString& barcode);

// A TSPL label program for one print. Text fields cannot leave their quotes: '"' is written
// \["] and control characters are dropped.
class TsplBuilder {
public:
    TsplBuilder(double labelWidthMm, double labelHeightMm, int dpi = 203)
        : labelWidth_(labelWidthMm), labelHeight_(labelHeightMm), dpi_(dpi) {}

    QString build(const FixedLabel& label, const DateTime& now) const;
    // Throws LabelTemplateError when a property holds the wrong kind of value.
    QString buildFromTemplate(const LabelTemplate& tpl, const LabelData& data, double verticalOffsetMm,
                              const DateTime& now) const;

    // The content of a quoted TSPL field.
    static QString quoted(const QString& text);

private:
    double labelWidth_;
    double labelHeight_;
    int dpi_;
};
