#pragma once
#include <QList>
#include <QString>
#include <optional>
#include <utility>

#include "support/app_error.h"
#include "support/date_time.h"
#include "support/json.h"

// A template or a property that cannot be read or printed (wrong kind of value, unknown type).
class LabelTemplateError : public AppError {
public:
    using AppError::AppError;
};

enum class LabelComponentType { text, barcode, line, rectangle, qrCode };

// One element of a label: position in printer dots, its text with placeholders, and the
// type-specific properties (kept as read, so keys no reader uses survive).
class LabelComponent {
public:
    QString id;
    LabelComponentType type = LabelComponentType::text;
    double x = 0;
    double y = 0;
    QString data;
    Json properties = Json::object();

    static LabelComponent fromJson(const Json& map);
    // {"id", "type", "x", "y", "data", "properties"}; x and y always as reals.
    Json toJson() const;
    bool operator==(const LabelComponent&) const = default;
};

// A label layout: size in mm, TSPL direction, components in drawing and printing order.
class LabelTemplate {
public:
    std::optional<QString> id;  // the row id as text once stored
    QString name = QStringLiteral("Untitled Label");
    double widthMm = 60;
    double heightMm = 40;
    int direction = 1;
    QList<LabelComponent> components;

    // Fails with LabelTemplateError on any value of the wrong kind; there is no partial template.
    static LabelTemplate fromJson(const Json& map);
    static LabelTemplate fromJsonString(const QString& text);
    Json toJson() const;
    QString toJsonString() const;
    // The suggested export file name: blanks become "_", then ".klb".
    QString exportFileName() const;
    bool operator==(const LabelTemplate&) const = default;
};

// One value of label data: text, or a moment formatted by the component's "dateFormat".
struct LabelValue {
    QString text;
    std::optional<DateTime> date;
    static LabelValue of(QString t) { return {std::move(t), std::nullopt, {}, {}}; }
    static LabelValue at(DateTime d) { return {{}, d, {}, {}}; }
    // The date in one pattern; every component of a label asks for the same one or two.
    QString formatted(const QString& pattern) const;

    mutable QString lastPattern_;
    mutable QString lastText_;
};
using LabelData = QList<std::pair<QString, LabelValue>>;  // keys in substitution order

// The twelve keys of an item label, in order, from the values of one print.
LabelData itemLabelData(const QString& storeName, const QString& productName, double weight, double unitPrice,
                        double totalPrice, const QString& productCode, const QString& barcode, const QString& unit,
                        const DateTime& now);

// Each "{{key}}" replaced in order; dates with the component's "dateFormat" or the key's default.
QString substituteLabelData(const LabelComponent& component, const LabelData& data);

// Readers of component properties for the programs: missing or null gives the fallback,
// another kind of value a LabelTemplateError.
int labelIntProperty(const Json& properties, const char* key, int fallback);
QString labelTextProperty(const Json& properties, const char* key, const QString& fallback);
double labelNumberProperty(const Json& properties, const char* key, double fallback);
