/*
 * Keeps the label designer's editing state and moves it to and from storage. Stored templates are
 * read from the database service into a list, and one template is held as the selected one and
 * changed in place by the edit methods. saveTemplate writes it back and then reloads the list. The
 * selected component is a copy kept beside the template, so every edit that replaces a component
 * refreshes that copy by id. The two barcode rules are read from and written to system config
 * under fixed keys, export and import go through an optional file picker, and each change ends in
 * the changed signal.
 */
#include "providers/devices/label_designer_provider.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QUuid>

#include "platform/share_sheet.h"
#include "providers/devices/label_designer_rules.h"
#include "services/database/database_service.h"

namespace {

// Text properties as new text parts get them: the given font at scale 1 in both directions,
// unrotated.
Json textProps(const char* font) {
    return Json{{"font", font}, {"xMulti", 1}, {"yMulti", 1}, {"rotation", 0}};
}

// Barcode properties: the given symbology, 70 dots high, "readable" 1, unrotated, with narrow and
// wide both 2.
Json barcodeProps(const char* type) {
    return Json{{"type", type}, {"height", 70}, {"readable", 1}, {"rotation", 0}, {"narrow", 2}, {"wide", 2}};
}

// Builds a component from its parts; the data is read as UTF-8 and the properties are moved in.
LabelComponent make(const QString& id, LabelComponentType type, double x, double y, const char* data, Json props) {
    LabelComponent c;
    c.id = id;
    c.type = type;
    c.x = x;
    c.y = y;
    c.data = QString::fromUtf8(data);
    c.properties = std::move(props);
    return c;
}

// A text component with a fixed id, as the default design uses.
LabelComponent text(const char* id, double x, double y, const char* data, const char* font) {
    return make(QString::fromUtf8(id), LabelComponentType::text, x, y, data, textProps(font));
}

// One quick-add entry of preset(); the key is what addNamedComponent is called with.
struct Preset {
    const char* key;
    LabelComponentType type;
    double x, y;
    const char* data;
    const char* font;  // the barcode preset's type for barcodes
};

// Searched in order by key in preset(). Each hit gets a fresh id, so adding the same key twice
// gives two distinct parts at the same spot.
constexpr Preset kPresets[] = {
    {"store", LabelComponentType::text, 100, 15, "{{storeName}}", "2"},
    {"product", LabelComponentType::text, 20, 50, "{{productName}}", "2"},
    {"code", LabelComponentType::text, 400, 50, "{{productCode}}", "1"},
    {"price_hdr", LabelComponentType::text, 20, 85, "PriceKSH/{{unit}}", "1"},
    {"price_val", LabelComponentType::text, 20, 110, "{{unitPrice}}", "2"},
    {"weight_hdr", LabelComponentType::text, 180, 85, "NetWT{{unit}}", "1"},
    {"weight_val", LabelComponentType::text, 180, 110, "{{weight}}", "2"},
    {"total_hdr", LabelComponentType::text, 380, 85, "Total KSH", "1"},
    {"total_val", LabelComponentType::text, 380, 110, "{{totalPrice}}", "2"},
    {"barcode", LabelComponentType::barcode, 140, 145, "{{barcode}}", "AUTO"},
    {"sale_date", LabelComponentType::text, 20, 255, "{{saleDate}}", "1"},
    {"shelf_date", LabelComponentType::text, 360, 255, "{{shelfDate}}", "1"},
    {"footer", LabelComponentType::text, 100, 285, "{{footerName}}", "2"},
};

// A rectangle's far corner as stored, or 100 dots past its corner when missing.
double cornerOr(const Json& props, const char* key, double fallback) {
    // Only a numeric value counts; a string such as "120", or a property set that is not an
    // object, gives the fallback.
    if (props.is_object()) {
        const auto it = props.find(key);
        if (it != props.end() && it->is_number()) return it->get<double>();
    }
    return fallback;
}

// UTF-8, replacing any file there.
void writeText(const QString& path, const QString& text) {
    // Truncate means a shorter export leaves nothing of an older, longer file at that path.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw AppError(QStringLiteral("Cannot write %1: %2").arg(path, f.errorString()));
    const QByteArray bytes = text.toUtf8();
    // A short write is treated as a failure, so a full disk throws instead of leaving a cut-off
    // template.
    if (f.write(bytes) != bytes.size()) throw AppError(QStringLiteral("Cannot write %1: %2").arg(path, f.errorString()));
}

// Read errors throw AppError naming the path; invalid UTF-8 sequences become replacement
// characters.
QString readText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw AppError(QStringLiteral("Cannot read %1: %2").arg(path, f.errorString()));
    return QString::fromUtf8(f.readAll());
}

// A fractional rotation is cut toward zero, so 45.7 gives 45; a missing or non-numeric one counts
// as 0.
int rotationOf(const Json& props) {
    if (props.is_object()) {
        const auto it = props.find("rotation");
        if (it != props.end() && it->is_number()) return static_cast<int>(it->get<double>());
    }
    return 0;
}

}  // namespace

// Delegating with load false means nothing is read during construction; the singleShot runs both
// loads on the first turn of the event loop.
LabelDesignerProvider::LabelDesignerProvider(QObject* parent) : LabelDesignerProvider(false, parent) {
    // Both loads start once the event loop runs, rules first; neither is waited for.
    QTimer::singleShot(0, this, [this] {
        // loadRule logs the std::exception failures of each rule itself, so only the template load
        // needs the try here.
        loadBarcodeRules();
        try {
            loadTemplates();
        } catch (const std::exception& e) {
            qDebug().noquote() << "Label templates did not load:" << e.what();
        }
    });
}

// Loads synchronously when asked; a template failure then propagates out of the constructor.
LabelDesignerProvider::LabelDesignerProvider(bool load, QObject* parent) : QObject(parent) {
    if (load) {
        loadBarcodeRules();
        loadTemplates();
    }
}

LabelDesignerProvider& LabelDesignerProvider::instance() {
    // Built through the default constructor, so the first call also schedules both loads.
    static LabelDesignerProvider* provider = new LabelDesignerProvider();  // lives as long as the process
    return *provider;
}

// Random UUID text without braces; ids of added parts differ from the fixed def_ ids of the
// default design.
QString LabelDesignerProvider::newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Signals even when the flag does not change.
void LabelDesignerProvider::setLoading(bool loading) {
    isLoading_ = loading;
    notify();
}

// ---- Loading ----

void LabelDesignerProvider::init() {
    // Unlike the constructor, this throws a template failure to the caller, and the rules are then
    // not loaded at all.
    loadTemplates();
    loadBarcodeRules();
}

void LabelDesignerProvider::loadTemplates() {
    // isLoading stays set only while the rows are read; the catch clears it before rethrowing.
    setLoading(true);
    QList<LabelTemplate> list;
    try {
        // Rows are gathered into a local list first, so a failing read or design parse leaves the
        // previously loaded templates in place.
        for (const Json& row : DatabaseService::instance().getLabelTemplates()) {
            // The id and name come from the row's columns and overwrite whatever the design JSON
            // held.
            LabelTemplate t = LabelTemplate::fromJsonString(jsonText(row, "design"));
            t.id = jsonText(row, "id");
            t.name = jsonText(row, "name");
            list.append(std::move(t));
        }
    } catch (...) {
        setLoading(false);
        throw;
    }
    templates_ = std::move(list);
    setLoading(false);
}

void LabelDesignerProvider::loadRule(const char* key, BarcodeRule& rule) {
    try {
        const auto stored = DatabaseService::instance().getSystemConfig(QString::fromLatin1(key));
        // With no stored value, the rule keeps its built-in default.
        if (!stored) return;
        const Json value = parseJson(*stored);
        // A stored value that parses but is not a JSON object is ignored the same way.
        if (value.is_object()) rule = BarcodeRule::fromJson(value);
    } catch (const std::exception& e) {
        // Parse and storage errors are only logged, and the rule keeps its previous value.
        qDebug().noquote() << "Barcode rule" << key << "kept:" << e.what();
    }
}

void LabelDesignerProvider::loadBarcodeRules() {
    loadRule(kWeightedRuleKey, weightedRule_);
    loadRule(kPcsRuleKey, pcsRule_);
    // One signal for both rules, after both are read.
    notify();
}

// ---- Templates and edits ----

void LabelDesignerProvider::createNewTemplate() {
    // The new template has no id, so saveTemplate will insert it as a new row.
    LabelTemplate t;
    t.name = QStringLiteral("New Label");
    t.widthMm = 60;
    t.heightMm = 40;
    t.direction = 1;
    t.components = _getDefaultDesignComponents();
    selectedTemplate_ = std::move(t);
    // The previous selection belongs to another template, so it is dropped.
    selectedComponent_.reset();
    notify();
}

void LabelDesignerProvider::selectTemplate(std::optional<LabelTemplate> tpl) {
    selectedTemplate_ = std::move(tpl);
    selectedComponent_.reset();
    notify();
}

void LabelDesignerProvider::updateTemplateSettings(const TemplateSettings& s) {
    // Only the fields set in the settings change; with no template selected, nothing happens and
    // no signal is sent.
    if (!selectedTemplate_) return;
    if (s.name) selectedTemplate_->name = *s.name;
    if (s.widthMm) selectedTemplate_->widthMm = *s.widthMm;
    if (s.heightMm) selectedTemplate_->heightMm = *s.heightMm;
    if (s.direction) selectedTemplate_->direction = *s.direction;
    notify();
}

void LabelDesignerProvider::addComponent(LabelComponentType type) {
    if (!selectedTemplate_) return;
    // Every non-text type, lines and rectangles included, starts with the digits as data.
    const char* data = type == LabelComponentType::text ? "New Text" : "12345678";
    LabelComponent c = make(newId(), type, 20, 20, data, _getDefaultProperties(type));
    selectedTemplate_->components.append(c);
    // The selection is a copy, so later edits must go through updateComponent, which rewrites both
    // the list entry and this copy.
    selectedComponent_ = c;
    notify();
}

void LabelDesignerProvider::addNamedComponent(const QString& key) {
    if (!selectedTemplate_) return;
    auto c = preset(key);
    // An unknown key is ignored without a signal.
    if (!c) return;
    selectedTemplate_->components.append(*c);
    selectedComponent_ = *c;
    notify();
}

void LabelDesignerProvider::selectComponent(std::optional<LabelComponent> component) {
    selectedComponent_ = std::move(component);
    notify();
}

void LabelDesignerProvider::updateComponent(const LabelComponent& component) {
    if (!selectedTemplate_) return;
    auto& list = selectedTemplate_->components;
    // The first component with a matching id is replaced; an id not in the template is ignored.
    const auto at = std::find_if(list.begin(), list.end(), [&](const LabelComponent& c) { return c.id == component.id; });
    if (at == list.end()) return;
    LabelComponent c = component;
    const LabelComponent& old = *at;
    const double dx = c.x - old.x;
    const double dy = c.y - old.y;
    // The type checked is the stored one. Example: a box at (20, 20) with xEnd 120 moved to (30,
    // 20) gives dx 10 and xEnd 130; with no stored xEnd the corner is taken as 20 + 100, which
    // also gives 130.
    if (old.type == LabelComponentType::rectangle && (dx != 0 || dy != 0)) {
        // The far corner moves with the box.
        Json props = c.properties.is_object() ? c.properties : Json::object();
        // A property set that is not an object is replaced by one holding only the two corners.
        props["xEnd"] = cornerOr(props, "xEnd", old.x + 100) + dx;
        props["yEnd"] = cornerOr(props, "yEnd", old.y + 100) + dy;
        c.properties = std::move(props);
    }
    *at = c;
    // Keeps the selected copy in step when it is the component just edited.
    if (selectedComponent_ && selectedComponent_->id == c.id) selectedComponent_ = c;
    notify();
}

void LabelDesignerProvider::moveComponent(const QString& id, double dx, double dy) {
    if (!selectedTemplate_) return;
    // Goes through updateComponent so a moved rectangle takes its far corner along.
    for (const auto& c : selectedTemplate_->components) {
        if (c.id != id) continue;
        LabelComponent moved = c;
        moved.x += dx;
        moved.y += dy;
        updateComponent(moved);
        return;
    }
}

void LabelDesignerProvider::removeComponent(const QString& id) {
    if (!selectedTemplate_) return;
    // Removes every component with that id, not just the first.
    selectedTemplate_->components.removeIf([&](const LabelComponent& c) { return c.id == id; });
    if (selectedComponent_ && selectedComponent_->id == id) selectedComponent_.reset();
    notify();
}

void LabelDesignerProvider::duplicateComponent(const LabelComponent& component) {
    if (!selectedTemplate_) return;
    // Copies the passed component, not the stored one, and gives it a fresh id and an offset of 20
    // each way.
    LabelComponent copy = component;
    copy.id = newId();
    copy.x += 20;
    copy.y += 20;
    selectedTemplate_->components.append(copy);
    selectedComponent_ = copy;
    notify();
}

void LabelDesignerProvider::rotateAllComponents() {
    if (!selectedTemplate_) return;
    auto& t = *selectedTemplate_;
    // The swap comes first, so the dot width below belongs to the rotated label: a 60 x 40 mm
    // label becomes 40 x 60 mm, and widthDots is 320.
    std::swap(t.widthMm, t.heightMm);
    // 8 dots per millimetre, the density of a 203 dpi printer, whatever the printer's.
    const double widthDots = t.widthMm * 8;
    for (auto& c : t.components) {
        if (!c.properties.is_object()) c.properties = Json::object();
        // Each rotation steps by 90 and wraps, so 270 becomes 0.
        c.properties["rotation"] = (rotationOf(c.properties) + 90) % 360;
        const double oldX = c.x;
        // A quarter turn of the position: with widthDots 320, a part at (100, 15) moves to (305,
        // 100).
        c.x = widthDots - c.y;
        c.y = oldX;
    }
    // The selected copy is refreshed by id so it shows the rotated position.
    if (selectedComponent_) {
        for (const auto& c : t.components)
            if (c.id == selectedComponent_->id) selectedComponent_ = c;
    }
    notify();
}

// ---- Storing ----

void LabelDesignerProvider::saveTemplate() {
    // A call made while saving, or one with nothing selected, returns at once.
    if (!selectedTemplate_ || saving_) return;
    saving_ = true;
    setLoading(true);
    try {
        auto& db = DatabaseService::instance();
        const QString design = selectedTemplate_->toJsonString();
        // No id means never stored. The insert's row id becomes the template's id, so the next
        // save updates that row.
        if (!selectedTemplate_->id) {
            const qint64 id = db.insertLabelTemplate(selectedTemplate_->name, design);
            selectedTemplate_->id = QString::number(id);
        } else {
            bool ok = false;
            const qint64 id = selectedTemplate_->id->toLongLong(&ok);
            // An id that is not a number cannot name a row, so this throws instead of writing.
            if (!ok) throw AppError(QStringLiteral("Invalid template id: %1").arg(*selectedTemplate_->id));
            db.updateLabelTemplate(id, selectedTemplate_->name, design);
        }
        // The reload runs setLoading itself, so isLoading is cleared inside it and then cleared
        // again below.
        loadTemplates();
    } catch (...) {
        saving_ = false;
        setLoading(false);
        throw;
    }
    saving_ = false;
    setLoading(false);
}

void LabelDesignerProvider::deleteTemplate(qint64 id) {
    // The row is deleted first; if the delete throws, the selection and the list stay as they
    // were.
    DatabaseService::instance().deleteLabelTemplate(id);
    // Compared as text, because saveTemplate keeps stored ids as the number's decimal form.
    if (selectedTemplate_ && selectedTemplate_->id == QString::number(id)) {
        selectedTemplate_.reset();
        selectedComponent_.reset();
    }
    loadTemplates();
}

QCoro::Task<> LabelDesignerProvider::exportTemplate() {
    if (!selectedTemplate_) co_return;
    try {
        // Text and name are taken before the dialog is awaited, so the file holds the template as
        // it was when export began, even if the selection changes meanwhile.
        const QString text = selectedTemplate_->toJsonString();
        const QString name = selectedTemplate_->name;
        const QString fileName = LabelDesignerRules::exportFileName(name);
        std::optional<QString> path;
        if (picker_) {
            const QString title = QString::fromLatin1("Export Label Template");
            const QString extension = QString::fromLatin1("klb");
            path = co_await picker_->saveFile(title, fileName, extension);
        }
        // No picker, a cancelled dialog or an empty path writes to the temporary folder and hands
        // the file to the share sheet instead.
        if (path && !path->isEmpty()) {
            writeText(*path, text);
            qDebug().noquote() << "Template exported to:" << *path;
        } else {
            // An unset folder falls back to the system temporary path.
            const QString folder = tempFolder_.isEmpty() ? QDir::tempPath() : tempFolder_;
            const QString file = QDir(folder).filePath(fileName);
            writeText(file, text);
            const QString subject = QString::fromLatin1("Kalvoro Label Design: ") + name;
            const QStringList files{file};
            co_await ShareSheet::instance().shareFiles(files, subject);
        }
    } catch (const std::exception& e) {
        // Logged and rethrown, so the caller still sees the error.
        qDebug().noquote() << "Export failed:" << e.what();
        throw;
    }
}

QCoro::Task<> LabelDesignerProvider::importTemplate(int dpi) {
    // With no picker there is nothing to open, and nothing changes.
    if (!picker_) co_return;
    const auto path = co_await picker_->openFile();
    if (!path || path->isEmpty()) co_return;
    try {
        const Json map = parseJson(readText(*path));
        // A JSON array or scalar is refused before fromJson sees it.
        if (!map.is_object()) throw LabelTemplateError(QString::fromLatin1("a label template must be a JSON object"));
        LabelTemplate t = LabelTemplate::fromJson(map);
        // Sizes and places are drawn and printed as they stand: a label of 100 m, or a part
        // a kilometre off it, is refused here.
        if (const auto error = LabelDesignerRules::templateError(t, dpi)) throw LabelTemplateError(*error);
        t.id.reset();  // a new row once saved
        // Only a template that passed every check replaces the selection; any failure above leaves
        // the current one untouched.
        selectedTemplate_ = std::move(t);
        selectedComponent_.reset();
        notify();
    } catch (const std::exception& e) {
        qDebug().noquote() << "Import failed:" << e.what();
        throw;
    }
}

// ---- Barcode rules ----

void LabelDesignerProvider::saveBarcodeRules() {
    // Both rules are written as JSON under their fixed keys; a storage error propagates out,
    // possibly after the weighted rule is already written.
    auto& db = DatabaseService::instance();
    db.saveSystemConfig(QString::fromLatin1(kWeightedRuleKey), dumpJson(weightedRule_.toJson()));
    db.saveSystemConfig(QString::fromLatin1(kPcsRuleKey), dumpJson(pcsRule_.toJson()));
    notify();
}

void LabelDesignerProvider::updateRuleSegment(BarcodeRule& rule, int index, const BarcodeSegment& segment) {
    // An index outside the segment list is ignored without a signal.
    if (index < 0 || index >= rule.segments.size()) return;
    rule.segments[index] = segment;
    notify();
}

void LabelDesignerProvider::updateWeightedRuleSegment(int index, const BarcodeSegment& segment) {
    updateRuleSegment(weightedRule_, index, segment);
}

void LabelDesignerProvider::updatePcsRuleSegment(int index, const BarcodeSegment& segment) {
    updateRuleSegment(pcsRule_, index, segment);
}

// ---- Designs ----

QList<LabelComponent> LabelDesignerProvider::_getDefaultDesignComponents() {
    // The ids are fixed def_ names, so every new template carries the same ids, each distinct
    // within one template. Unlike the barcode preset, which uses AUTO, this barcode is EAN13, and
    // the design adds date headers and saleTime, which have no quick-add preset.
    return {
        text("def_store", 100, 15, "{{storeName}}", "2"),
        text("def_product", 20, 50, "{{productName}}", "2"),
        text("def_code", 400, 50, "{{productCode}}", "1"),
        text("def_hdr_p", 20, 85, "PriceKSH/{{unit}}", "1"),
        text("def_hdr_w", 180, 85, "NetWT{{unit}}", "1"),
        text("def_hdr_t", 380, 85, "Total KSH", "1"),
        text("def_val_p", 20, 110, "{{unitPrice}}", "2"),
        text("def_val_w", 180, 110, "{{weight}}", "2"),
        text("def_val_t", 380, 110, "{{totalPrice}}", "2"),
        make(QStringLiteral("def_barcode"), LabelComponentType::barcode, 140, 145, "{{barcode}}", barcodeProps("EAN13")),
        text("def_dt_s", 20, 235, "Sale Date", "1"),
        text("def_dt_t", 180, 235, "Sale Time", "1"),
        text("def_dt_h", 360, 235, "Shelf Date", "1"),
        text("def_val_ds", 20, 255, "{{saleDate}}", "1"),
        text("def_val_dt", 180, 255, "{{saleTime}}", "1"),
        text("def_val_dh", 360, 255, "{{shelfDate}}", "1"),
        text("def_footer", 100, 285, "{{footerName}}", "2"),
    };
}

// The fallback after the switch covers a value outside the listed types and gives an empty object.
Json LabelDesignerProvider::_getDefaultProperties(LabelComponentType type) {
    switch (type) {
        case LabelComponentType::text: return textProps("2");
        case LabelComponentType::barcode: return barcodeProps("AUTO");
        case LabelComponentType::line: return Json{{"width", 200}, {"height", 2}};
        case LabelComponentType::rectangle: return Json{{"xEnd", 100}, {"yEnd", 100}, {"thickness", 2}};
        case LabelComponentType::qrCode: return Json{{"width", 4}};
    }
    return Json::object();
}

std::optional<LabelComponent> LabelDesignerProvider::preset(const QString& key) {
    // Searched in order; for the barcode entry, the font field holds the barcode type.
    for (const auto& p : kPresets) {
        if (key != QLatin1String(p.key)) continue;
        Json props = p.type == LabelComponentType::barcode ? barcodeProps(p.font) : textProps(p.font);
        return make(newId(), p.type, p.x, p.y, p.data, std::move(props));
    }
    return std::nullopt;
}
