/*
 * Reads and writes label templates as JSON and fills their placeholders with the values of one
 * print. Every reader goes through presentKey, so a missing key and a JSON null both give the
 * fallback, while a present value of the wrong kind throws LabelTemplateError. itemLabelData
 * builds the ordered key and value list that substituteLabelData walks for each component. The
 * label…Property readers apply the same missing-or-wrong-kind rule to component properties for the
 * program builders.
 */
#include "label_template.h"

#include <cmath>

#include "support/number_text.h"

namespace {

// Every kind mismatch ends here, so its message always starts with "Type error: ".
[[noreturn]] void fail(const QString& what) { throw LabelTemplateError(QStringLiteral("Type error: ") + what); }

// Returns null for an absent key and for an explicit JSON null alike; callers treat both as "use
// the fallback".
const Json* presentKey(const Json& map, const char* key) {
    const auto it = map.find(key);
    if (it == map.end() || it->is_null()) return nullptr;
    return &*it;
}

// Integers are accepted as well and come back as doubles, so "x": 5 reads as 5.0.
double realAt(const Json& map, const char* key, double fallback) {
    const Json* v = presentKey(map, key);
    if (!v) return fallback;
    if (!v->is_number()) fail(QStringLiteral("\"%1\" must be a number").arg(QString::fromUtf8(key)));
    return v->get<double>();
}

// Only JSON integers pass: a value written as 1.0 is a float in the JSON and fails with "must be
// an integer".
qint64 intAt(const Json& map, const char* key, qint64 fallback) {
    const Json* v = presentKey(map, key);
    if (!v) return fallback;
    if (!v->is_number_integer()) fail(QStringLiteral("\"%1\" must be an integer").arg(QString::fromUtf8(key)));
    return v->get<qint64>();
}

QString textAt(const Json& map, const char* key, const QString& fallback) {
    const Json* v = presentKey(map, key);
    if (!v) return fallback;
    if (!v->is_string()) fail(QStringLiteral("\"%1\" must be text").arg(QString::fromUtf8(key)));
    return qstr(v->get<std::string>());
}

// A value fills one place of a line: a line feed or another control character in a name
// would start a new printed line where the template has another field.
QString oneLine(const QString& value) {
    QString out;
    out.reserve(value.size());
    // Only the Cc category is dropped, which takes tabs and carriage returns along with line
    // feeds; ordinary spaces stay.
    for (const QChar c : value)
        if (c.category() != QChar::Other_Control) out += c;
    return out;
}

// "saleTime" defaults to a clock time. Every other date key, such as "saleDate" and "shelfDate",
// defaults to a day.
QString defaultPattern(const QString& key) {
    if (key == QLatin1String("saleTime")) return QStringLiteral("HH:mm:ss");
    return QStringLiteral("yyyy.MM.dd");
}

}  // namespace

// "id" and "type" are required: a missing, null or wrong-kind value throws. x, y and data fall
// back to 0, 0 and empty.
LabelComponent LabelComponent::fromJson(const Json& map) {
    if (!map.is_object()) fail(QStringLiteral("a component must be an object"));
    LabelComponent c;
    const Json* id = presentKey(map, "id");
    if (!id || !id->is_string()) fail(QStringLiteral("a component's \"id\" must be text"));
    c.id = qstr(id->get<std::string>());
    const Json* type = presentKey(map, "type");
    if (!type || !type->is_number_integer()) fail(QStringLiteral("a component's \"type\" must be an integer"));
    const qint64 t = type->get<qint64>();
    // Only the five enum values 0 to 4 are accepted. A type such as 7 is rejected with its own
    // RangeError message, not a type error.
    if (t < 0 || t > 4) throw LabelTemplateError(QStringLiteral("RangeError: component type %1 is not in 0..4").arg(t));
    c.type = static_cast<LabelComponentType>(t);
    c.x = realAt(map, "x", 0);
    c.y = realAt(map, "y", 0);
    c.data = textAt(map, "data", {});
    // The whole properties object is kept as read, including keys no reader uses, so toJson writes
    // them back unchanged.
    if (const Json* p = presentKey(map, "properties")) {
        if (!p->is_object()) fail(QStringLiteral("\"properties\" must be an object"));
        c.properties = *p;
    }
    return c;
}

Json LabelComponent::toJson() const {
    return Json{{"id", str(id)},
                {"type", static_cast<int>(type)},
                {"x", x},
                {"y", y},
                {"data", str(data)},
                {"properties", properties}};
}

// Every top-level key is optional; a missing one keeps the default, for example 60 by 40 mm,
// direction 1 and no components.
LabelTemplate LabelTemplate::fromJson(const Json& map) {
    if (!map.is_object()) fail(QStringLiteral("a label template must be a JSON object"));
    LabelTemplate t;
    if (const Json* id = presentKey(map, "id")) {
        if (!id->is_string()) fail(QStringLiteral("\"id\" must be text"));
        t.id = qstr(id->get<std::string>());
    }
    // The fallback is the member's own default, so a template without a name reads as "Untitled
    // Label".
    t.name = textAt(map, "name", t.name);
    t.widthMm = realAt(map, "widthMm", 60);
    t.heightMm = realAt(map, "heightMm", 40);
    t.direction = static_cast<int>(intAt(map, "direction", 1));
    if (const Json* list = presentKey(map, "components")) {
        if (!list->is_array()) fail(QStringLiteral("\"components\" must be a list"));
        // Components are read in list order, and the first bad one throws, so the caller never
        // gets a template missing some of them.
        for (const Json& c : *list) t.components.append(LabelComponent::fromJson(c));
    }
    return t;
}

LabelTemplate LabelTemplate::fromJsonString(const QString& text) {
    Json doc;
    try {
        doc = parseJson(text);
    } catch (const AppError& e) {
        // JSON that does not parse is rethrown as LabelTemplateError with "FormatException: " in
        // front of the parser's message, so callers catch one error type for both failures.
        throw LabelTemplateError(QStringLiteral("FormatException: ") + e.message());
    }
    return fromJson(doc);
}

Json LabelTemplate::toJson() const {
    Json list = Json::array();
    for (const auto& c : components) list.push_back(c.toJson());
    // A template that was never stored writes "id": null, which fromJson reads back as no id.
    return Json{{"id", id ? Json(str(*id)) : Json(nullptr)},
                {"name", str(name)},
                {"widthMm", widthMm},
                {"heightMm", heightMm},
                {"direction", direction},
                {"components", list}};
}

QString LabelTemplate::toJsonString() const { return dumpJson(toJson()); }

// For example, "Shelf Tag A" becomes "Shelf_Tag_A.klb". Only spaces are replaced; other characters
// stay as they are.
QString LabelTemplate::exportFileName() const {
    QString n = name;
    n.replace(QLatin1Char(' '), QLatin1Char('_'));
    return n + QStringLiteral(".klb");
}

LabelData itemLabelData(const QString& storeName, const QString& productName, double weight, double unitPrice,
                        double totalPrice, const QString& productCode, const QString& barcode, const QString& unit,
                        const DateTime& now) {
    // A unit containing "pc" in any case gives whole-number weights, otherwise three decimals. For
    // example, 1.5 kg gives "1.500".
    const int weightDp = unit.toLower().contains(QStringLiteral("pc")) ? 0 : 3;
    // Both prices are rounded to no decimals. "footerName" repeats the store name. "shelfDate" is
    // now plus 172800 seconds, which is 48 hours later.
    return {{QStringLiteral("storeName"), LabelValue::of(storeName)},
            {QStringLiteral("productName"), LabelValue::of(productName)},
            {QStringLiteral("weight"), LabelValue::of(toFixed(weight, weightDp))},
            {QStringLiteral("unitPrice"), LabelValue::of(toFixed(unitPrice, 0))},
            {QStringLiteral("totalPrice"), LabelValue::of(toFixed(totalPrice, 0))},
            {QStringLiteral("productCode"), LabelValue::of(productCode)},
            {QStringLiteral("barcode"), LabelValue::of(barcode)},
            {QStringLiteral("unit"), LabelValue::of(unit)},
            {QStringLiteral("footerName"), LabelValue::of(storeName)},
            {QStringLiteral("saleDate"), LabelValue::at(now)},
            {QStringLiteral("saleTime"), LabelValue::at(now)},
            {QStringLiteral("shelfDate"), LabelValue::at(now.addSecs(172800))}};
}

// Keeps the last pattern and its result in the value itself. Repeated calls with one pattern
// format once, and a different pattern replaces the cached pair.
QString LabelValue::formatted(const QString& pattern) const {
    if (!date) return text;
    // The isNull test forces a first format even when the pattern asked for is itself empty.
    if (lastPattern_.isNull() || lastPattern_ != pattern) {
        lastText_ = date->format(pattern);
        lastPattern_ = pattern;
    }
    return lastText_;
}

QString substituteLabelData(const LabelComponent& component, const LabelData& data) {
    QString text = component.data;
    // Text with no "{{" cannot hold a placeholder and is returned untouched.
    if (!text.contains(QStringLiteral("{{"))) return text;
    std::optional<QString> dateFormat;
    // A "dateFormat" that is not text is ignored here, not treated as an error, so the key's
    // default pattern applies.
    if (const Json* f = presentKey(component.properties, "dateFormat"); f && f->is_string())
        dateFormat = qstr(f->get<std::string>());
    for (const auto& [key, value] : data) {
        // Most texts hold one placeholder or none: look for the key before building "{{key}}".
        if (!text.contains(key)) continue;
        const QString placeholder = QStringLiteral("{{") + key + QStringLiteral("}}");
        if (!text.contains(placeholder)) continue;
        // For example, "{{weight}} {{unit}}" with weight 0.25 and unit "kg" becomes "0.250 kg".
        // Keys are replaced in list order, so text put in for an earlier key is searched again for
        // the later keys.
        text.replace(placeholder,
                     oneLine(value.date ? value.formatted(dateFormat.value_or(defaultPattern(key))) : value.text));
    }
    return text;
}

// Only JSON integers pass: a property written as 2.0 throws "must be a whole number".
int labelIntProperty(const Json& properties, const char* key, int fallback) {
    const Json* v = presentKey(properties, key);
    if (!v) return fallback;
    if (!v->is_number_integer()) fail(QStringLiteral("property \"%1\" must be a whole number").arg(QString::fromUtf8(key)));
    return static_cast<int>(v->get<qint64>());
}

QString labelTextProperty(const Json& properties, const char* key, const QString& fallback) {
    const Json* v = presentKey(properties, key);
    if (!v) return fallback;
    if (!v->is_string()) fail(QStringLiteral("property \"%1\" must be text").arg(QString::fromUtf8(key)));
    return qstr(v->get<std::string>());
}

// Integers are accepted too and come back as doubles.
double labelNumberProperty(const Json& properties, const char* key, double fallback) {
    const Json* v = presentKey(properties, key);
    if (!v) return fallback;
    if (!v->is_number()) fail(QStringLiteral("property \"%1\" must be a number").arg(QString::fromUtf8(key)));
    return v->get<double>();
}
