#pragma once
#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

#include "services/devices/label_template.h"
#include "support/date_time.h"

// What an item label print reads of the label printer's configuration.
struct LabelPrinterSettings {
    enum class Protocol { escPos, tspl, zpl, cpcl };
    Protocol protocol = Protocol::tspl;
    double labelWidth = 60;   // mm
    double labelHeight = 40;  // mm
    int dpi = 203;
    double verticalOffset = 0;                       // mm
    std::optional<QString> selectedLabelTemplateId;  // row id as decimal text
};

// The eight values of one item label print.
struct ItemLabel {
    QString barcode;
    QString productCode;
    QString productName;
    QString storeName;
    QString unit;
    double totalPrice = 0;
    double unitPrice = 0;
    double weight = 0;
    bool applyOffset = false;
};

// The design text of a stored template row, or none when the row is gone.
using LabelTemplateLookup = std::function<std::optional<QString>(qint64 id)>;

// The TSPL or ZPL program of an item label: the selected stored template filled with the
// label's data, or the fixed layout (prices with 2 decimals; with none when the selected
// template no longer exists). Throws AppError (a selected id that is not a number, a design that
// does not read, a property of the wrong kind); only for the TSPL and ZPL protocols.
QString itemLabelProgram(const LabelPrinterSettings& settings, const ItemLabel& label,
                         const LabelTemplateLookup& lookup, const DateTime& now);
