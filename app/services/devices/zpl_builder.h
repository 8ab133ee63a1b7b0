#pragma once
#include <QString>

#include "services/devices/label_template.h"
#include "services/devices/tspl_builder.h"
#include "support/date_time.h"

// A ZPL label program for one print. A field holding "^" or "~" is written with ^FH and those
// characters (and "_") as _5E, _7E, _5F, so it cannot end early; control characters are dropped.
class ZplBuilder {
public:
    ZplBuilder(double labelWidthMm, double labelHeightMm, int dpi = 203)
        : labelWidth_(labelWidthMm), labelHeight_(labelHeightMm), dpi_(dpi) {}

    int mmToDots(double mm) const;
    QString build(const FixedLabel& label, const DateTime& now) const;
    // Throws LabelTemplateError when a property holds the wrong kind of value.
    QString buildFromTemplate(const LabelTemplate& tpl, const LabelData& data, double verticalOffsetMm) const;

    // "^FD<text>", or "^FH^FD<encoded>" when the text holds a command character.
    static QString field(const QString& text);

private:
    double labelWidth_;
    double labelHeight_;
    int dpi_;
};
