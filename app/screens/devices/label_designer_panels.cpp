/*
 * Builds the designer's side panels: a properties form for the selected component, a template
 * settings form, and editors for the weighted and PCS barcode rules. Every panel reads from and
 * writes to the shared LabelDesignerProvider, and its sync() copies the provider's current state
 * back into the widgets. CachedFields sits between the text fields and a shared FieldCache, so a
 * field's text comes from that cache's resolution of the user's typing against the model's value.
 * Edits that the panels reject are held per field and reported through a sink once editing of that
 * field finishes. Forms and rule cards are rebuilt only when the shape of the data changes;
 * otherwise only their values are refreshed.
 */
#include "screens/devices/label_designer_panels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/enums.h"
#include "providers/devices/label_designer_provider.h"
#include "support/number_text.h"
#include "widgets/look.h"
#include "widgets/ui_kit.h"

using namespace LabelDesignerRules;

namespace {


// Remembers that the user has been in a field (its cursor is then the user's).
class FocusWatch : public QObject {
public:
    // Runs the callback on each focus-in of the watched object, typically a line edit it is
    // parented to.
    FocusWatch(QObject* parent, std::function<void()> onFocus) : QObject(parent), onFocus_(std::move(onFocus)) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::FocusIn) onFocus_();
        // Passes the event on to the base filter, so the field still receives its focus-in.
        return QObject::eventFilter(o, e);
    }

private:
    std::function<void()> onFocus_;
};

// A label with its font given before its kind: the sheet keeps the font it first finds.
QLabel* textLabel(const QString& text, const QString& kind, QWidget* parent, int pixelSize, bool bold) {
    auto* l = new QLabel(parent);
    // Plain text keeps any markup in the caption from being rendered.
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    Look::setFont(l, pixelSize, bold);
    Look::setKind(l, kind);
    return l;
}

// Small muted caption used above fields.
QLabel* caption(const QString& text, QWidget* parent) { return textLabel(text, QStringLiteral("muted"), parent, 11, false); }

// A panel's title: bold, in the body colour.
QLabel* title(const QString& text, QWidget* parent, int pixelSize = 14) {
    return textLabel(text, QStringLiteral("body"), parent, pixelSize, true);
}

// Stacks a caption over a field in an unspaced column; the returned box is what gets placed in
// layouts.
QWidget* labelled(const QString& text, QWidget* field, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    col->addWidget(caption(text, box));
    col->addWidget(field);
    return box;
}

// Each item stores its value as item data, and the display text falls back to the value when
// `shown` is shorter than `values`.
QComboBox* choiceBox(const QStringList& values, const QStringList& shown, const QString& current, QWidget* parent) {
    auto* c = new QComboBox(parent);
    Look::setKind(c, QStringLiteral("field"));
    for (int i = 0; i < values.size(); ++i) c->addItem(shown.value(i, values[i]), values[i]);
    c->setCurrentIndex(values.indexOf(current));  // a value outside the list shows no choice
    return c;
}

// Turns a property into the text a choice box stores as item data. Strings come back as they are,
// integers as decimal text (rotation 90 gives "90"), other numbers through numberText, and a
// missing key or null gives the fallback. Any other JSON kind gives "?", which matches no item, so
// the box shows no choice.
QString jsonChoice(const Json& props, const char* key, const QString& fallback) {
    if (!props.is_object()) return fallback;
    const auto it = props.find(key);
    if (it == props.end() || it->is_null()) return fallback;
    if (it->is_string()) return qstr(it->get<std::string>());
    if (it->is_number_integer()) return QString::number(it->get<qint64>());
    if (it->is_number()) return numberText(it->get<double>());
    return QStringLiteral("?");
}

// The upper-case name shown in the form's "Edit …" title.
const char* typeName(LabelComponentType t) {
    switch (t) {
        case LabelComponentType::text: return "TEXT";
        case LabelComponentType::barcode: return "BARCODE";
        case LabelComponentType::line: return "LINE";
        case LabelComponentType::rectangle: return "RECTANGLE";
        case LabelComponentType::qrCode: return "QRCODE";
    }
    // Reached only for a value outside the five listed types; the title then ends at "Edit ".
    return "";
}

// A pointing-hand button at least 36 pixels tall, used for the panel's action buttons.
QPushButton* filledButton(const QString& text, const QString& kind, QWidget* parent) {
    auto* b = UiKit::button(text, kind, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(36);
    return b;
}

}  // namespace


// ---- Cached fields ----

QLineEdit* CachedFields::make(const QString& key, const QString& label, QWidget* parent,
                              std::function<void(const QString&)> onEdit) {
    // The key doubles as the object name, so a field can be found by it; the label is both the
    // placeholder and the accessible name.
    auto* e = new QLineEdit(parent);
    Look::setKind(e, QStringLiteral("field"));
    e->setObjectName(key);
    e->setPlaceholderText(label);
    e->setAccessibleName(label);
    // The watcher is parented to the field, so it is deleted with it; each focus tells the cache
    // the user has been in this key.
    e->installEventFilter(new FocusWatch(e, [this, key] { cache_.focused(key); }));
    // textEdited fires only for the user's own typing, not for setText in show(), so model
    // refreshes never loop back into edits.
    QObject::connect(e, &QLineEdit::textEdited, e, [this, key, onEdit](const QString& text) {
        cache_.typed(key, text);
        // A new keystroke clears any earlier refusal for this field, so only the reason still
        // standing at the end of editing is reported.
        refused_.remove(key);
        // editing_ names the field for the length of onEdit, so refuse() calls made inside it land
        // on this key.
        editing_ = key;
        onEdit(text);
        editing_.clear();
    });
    // On finishing (Return or focus loss) a pending refusal is reported once through the sink and
    // then dropped.
    QObject::connect(e, &QLineEdit::editingFinished, e, [this, key] {
        const auto it = refused_.find(key);
        if (it == refused_.end()) return;
        const QString reason = *it;
        refused_.erase(it);
        if (sink_) sink_(reason);
    });
    fields_.insert(key, e);
    return e;
}

// Outside a keystroke handler editing_ is empty and the reason is dropped; a refusal raised from a
// choice box or button is therefore never reported.
void CachedFields::refuse(const QString& reason) {
    if (!editing_.isEmpty()) refused_.insert(editing_, reason);
}

// The cache chooses between the model text and what the user typed. The text is replaced only when
// it differs, which leaves the cursor and selection alone while values agree; an unknown key
// changes nothing.
void CachedFields::show(const QString& key, const QString& modelText) {
    QLineEdit* e = fields_.value(key);
    const QString text = cache_.resolve(key, modelText);
    if (e && e->text() != text) e->setText(text);
}

// ---- Properties ----

LabelPropertiesPanel::LabelPropertiesPanel(LabelDesignerProvider& designer, FieldCache& cache, std::function<int()> dpi,
                                           QWidget* parent)
    : QWidget(parent), designer_(designer), fields_(cache), dpi_(std::move(dpi)) {
    // Refusals from this panel's fields become the panel's refused signal.
    fields_.onRefused([this](const QString& reason) { emit refused(reason); });
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    // Page 0 is the "select a component" hint and page 1 the scrolling form; rebuild() switches
    // between them.
    stack_ = new QStackedWidget(this);
    auto* empty = UiKit::label(QStringLiteral("Select a component to edit its properties"), QStringLiteral("muted"), stack_);
    empty->setAlignment(Qt::AlignCenter);
    empty->setWordWrap(true);
    empty->setContentsMargins(16, 16, 16, 16);
    stack_->addWidget(empty);
    auto* scroll = new QScrollArea(stack_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* host = new QWidget(scroll);
    for (QWidget* w : {static_cast<QWidget*>(scroll), host}) Look::setKind(w, QStringLiteral("surface"));
    // rebuild() adds each new form to this layout.
    formHost_ = new QVBoxLayout(host);
    formHost_->setContentsMargins(12, 12, 12, 12);
    scroll->setWidget(host);
    stack_->addWidget(scroll);
    col->addWidget(stack_);
    // Builds the first form, or the hint when nothing is selected.
    sync();
}

// Null when no choice of that name is on the current form.
QComboBox* LabelPropertiesPanel::choice(const QString& name) const { return choices_.value(name); }

// Finds a button of the current form by its exact text, such as "Duplicate"; null when there is no
// form or no match.
QPushButton* LabelPropertiesPanel::button(const QString& text) const {
    if (!form_) return nullptr;
    for (auto* b : form_->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

// Edits a copy of the selected component and stores it only if it passes the bounds check. Nothing
// happens without a selection. Without a selected template the change is stored unchecked.
void LabelPropertiesPanel::edit(const std::function<void(LabelComponent&)>& change) {
    const auto& sel = designer_.selectedComponent();
    if (!sel) return;
    LabelComponent c = *sel;
    change(c);
    if (const auto& tpl = designer_.selectedTemplate()) {
        // Without a dpi source the check uses 203 dots per inch.
        const int dpi = dpi_ ? dpi_() : 203;
        const auto error = componentError(c, tpl->widthMm, tpl->heightMm, dpi);
        // A component already out of bounds (an old stored template) stays editable.
        if (error && error != componentError(*sel, tpl->widthMm, tpl->heightMm, dpi)) {
            // Inside a keystroke the reason is held for the field and the model keeps its old
            // value.
            fields_.refuse(*error);
            return;
        }
    }
    designer_.updateComponent(c);
}

// Sets one key of the component's properties through edit(), so the same bounds check applies.
void LabelPropertiesPanel::setProperty(const char* key, const Json& value) {
    edit([&](LabelComponent& c) {
        // Properties that are not an object are replaced by a fresh object holding just this key.
        Json props = c.properties.is_object() ? c.properties : Json::object();
        props[key] = value;
        c.properties = std::move(props);
    });
}

// Rebuilds the form only when its shape changes, then refreshes every value from the model.
void LabelPropertiesPanel::sync() {
    const auto& sel = designer_.selectedComponent();
    QString shape;
    // The shape is id, type and whether the data has a date placeholder. Typing in a field keeps
    // it the same, so the form and its focus survive; adding or removing a date placeholder
    // rebuilds the form to add or drop the Date/Time Format choice.
    if (sel)
        shape = sel->id + QLatin1Char('|') + QString::number(int(sel->type)) + QLatin1Char('|') +
                (hasDatePlaceholder(sel->data) ? QLatin1Char('d') : QLatin1Char('-'));
    if (shape != shape_) {
        shape_ = shape;
        rebuild();
    }
    if (!sel) return;
    const LabelComponent& c = *sel;
    const QString id = c.id;
    fields_.show(id + QStringLiteral("_data"), c.data);
    // Positions are shown as whole dots; a stored 12.7 shows as "12".
    fields_.show(id + QStringLiteral("_x"), QString::number(qint64(c.x)));
    fields_.show(id + QStringLiteral("_y"), QString::number(qint64(c.y)));
    const Json& p = c.properties;
    switch (c.type) {
        case LabelComponentType::text:
            // The defaults here match those used by the field handlers in rebuild(), so an unset
            // property shows the value an empty edit would store.
            fields_.show(id + QStringLiteral("_xMulti"), propertyText(p, "xMulti", QStringLiteral("1")));
            fields_.show(id + QStringLiteral("_yMulti"), propertyText(p, "yMulti", QStringLiteral("1")));
            break;
        case LabelComponentType::barcode: fields_.show(id + QStringLiteral("_bcHeight"), propertyText(p, "height", QStringLiteral("70"))); break;
        case LabelComponentType::line:
            // Lines and rectangles share the _wX2/_hY2 field keys but map them to different
            // properties: width/height for a line, xEnd/yEnd for a rectangle.
            fields_.show(id + QStringLiteral("_wX2"), propertyText(p, "width", QStringLiteral("200")));
            fields_.show(id + QStringLiteral("_hY2"), propertyText(p, "height", QStringLiteral("2")));
            break;
        case LabelComponentType::rectangle:
            fields_.show(id + QStringLiteral("_wX2"), propertyText(p, "xEnd", QStringLiteral("100")));
            fields_.show(id + QStringLiteral("_hY2"), propertyText(p, "yEnd", QStringLiteral("100")));
            break;
        case LabelComponentType::qrCode: break;
    }
    // findData gives -1 for a value not in the list, which clears the box; a choice absent from
    // this form is skipped.
    const auto pick = [&](const char* name, const QString& value) {
        if (auto* box = choices_.value(QString::fromLatin1(name))) box->setCurrentIndex(box->findData(value));
    };
    pick("Rotation", jsonChoice(p, "rotation", QStringLiteral("0")));
    // The date format falls back to a default derived from the component's data.
    pick("Date/Time Format", jsonChoice(p, "dateFormat", defaultDateFormat(c.data)));
    pick("TSPL Font", jsonChoice(p, "font", QStringLiteral("2")));
    pick("Barcode Type", jsonChoice(p, "type", QStringLiteral("AUTO")));
}

// Replaces the whole form for the current selection, forgetting the old fields and choices first
// so no key points at a deleted widget.
void LabelPropertiesPanel::rebuild() {
    if (form_) {
        form_->hide();
        form_->deleteLater();  // a choice of it may be the one reporting this change
        form_ = nullptr;
    }
    fields_.forget();
    choices_.clear();
    const auto& sel = designer_.selectedComponent();
    // With no selection the hint page shows and no form is built.
    stack_->setCurrentIndex(sel ? 1 : 0);
    if (!sel) return;
    const LabelComponent& c = *sel;
    const QString id = c.id;
    // Created without a parent; addWidget at the end places it in the scroll host.
    form_ = new QWidget;
    auto* col = new QVBoxLayout(form_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->addWidget(title(QStringLiteral("Edit ") + QString::fromLatin1(typeName(c.type)), form_), 1);
    auto* close = new QToolButton(form_);
    close->setObjectName(QStringLiteral("closeProperties"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(QStringLiteral("Close"));
    close->setAutoRaise(true);
    // Clearing the selection is the close action; the form itself changes on the next sync().
    connect(close, &QToolButton::clicked, this, [this] { designer_.selectComponent(std::nullopt); });
    header->addWidget(close);
    col->addLayout(header);
    col->addWidget(UiKit::divider(form_));

    auto* data = fields_.make(id + QStringLiteral("_data"), QStringLiteral("Content / Placeholder"), form_,
                              [this](const QString& t) { edit([&](LabelComponent& c) { c.data = t; }); });
    col->addWidget(labelled(QStringLiteral("Content / Placeholder"), data, form_));

    auto* xy = new QHBoxLayout;
    auto* x = fields_.make(id + QStringLiteral("_x"), QStringLiteral("X (Dots)"), form_, [this](const QString& t) {
        // Text that does not parse as a decimal (empty, or a lone "-") leaves the position
        // unchanged.
        if (const auto v = parseDecimal(t)) edit([&](LabelComponent& c) { c.x = *v; });
    });
    auto* y = fields_.make(id + QStringLiteral("_y"), QStringLiteral("Y (Dots)"), form_, [this](const QString& t) {
        if (const auto v = parseDecimal(t)) edit([&](LabelComponent& c) { c.y = *v; });
    });
    xy->addWidget(labelled(QStringLiteral("X (Dots)"), x, form_));
    xy->addWidget(labelled(QStringLiteral("Y (Dots)"), y, form_));
    col->addLayout(xy);

    // Adds a named choice box with no item selected; sync() later picks the stored value.
    // activated fires only for the user's picks, so sync() setting the index does not call onPick.
    const auto addChoice = [&](const QString& name, const QStringList& values, const QStringList& shown,
                               std::function<void(const QString&)> onPick) {
        auto* box = choiceBox(values, shown, QString(), form_);
        box->setObjectName(name);
        box->setAccessibleName(name);
        connect(box, &QComboBox::activated, this, [box, onPick](int i) {
            if (i >= 0) onPick(box->itemData(i).toString());
        });
        choices_.insert(name, box);
        col->addWidget(labelled(name, box, form_));
    };

    // Rotation is offered only for text and barcodes.
    if (c.type == LabelComponentType::text || c.type == LabelComponentType::barcode) {
        QStringList shown;
        for (const auto& r : rotationChoices()) shown << r + QStringLiteral("°");
        // The rotation is stored as a number, while the other choices are stored as strings.
        addChoice(QStringLiteral("Rotation"), rotationChoices(), shown,
                  [this](const QString& v) { setProperty("rotation", v.toInt()); });
    }
    if (hasDatePlaceholder(c.data))
        addChoice(QStringLiteral("Date/Time Format"), dateFormats(), dateFormats(),
                  [this](const QString& v) { setProperty("dateFormat", str(v)); });

    // Adds two side-by-side number fields whose keys are prefixed with the component id.
    const auto numberRow = [&](const QString& keyA, const QString& labelA, std::function<void(const QString&)> a,
                               const QString& keyB, const QString& labelB, std::function<void(const QString&)> b) {
        auto* row = new QHBoxLayout;
        row->addWidget(labelled(labelA, fields_.make(id + keyA, labelA, form_, std::move(a)), form_));
        row->addWidget(labelled(labelB, fields_.make(id + keyB, labelB, form_, std::move(b)), form_));
        col->addLayout(row);
    };
    switch (c.type) {
        case LabelComponentType::text: {
            QStringList shown;
            for (const auto& f : fontChoices()) shown << fontLabel(f);
            addChoice(QStringLiteral("TSPL Font"), fontChoices(), shown, [this](const QString& v) { setProperty("font", str(v)); });
            numberRow(QStringLiteral("_xMulti"), QStringLiteral("Width X"),
                      [this](const QString& t) { setProperty("xMulti", parseWholeOr(t, 1)); }, QStringLiteral("_yMulti"),
                      QStringLiteral("Height X"), [this](const QString& t) { setProperty("yMulti", parseWholeOr(t, 1)); });
            break;
        }
        case LabelComponentType::barcode: {
            addChoice(QStringLiteral("Barcode Type"), barcodeTypes(), barcodeTypes(),
                      [this](const QString& v) { setProperty("type", str(v)); });
            auto* h = fields_.make(id + QStringLiteral("_bcHeight"), QStringLiteral("Barcode Height"), form_,
                                   [this](const QString& t) { setProperty("height", parseWholeOr(t, 70)); });
            col->addWidget(labelled(QStringLiteral("Barcode Height"), h, form_));
            break;
        }
        case LabelComponentType::line:
            numberRow(QStringLiteral("_wX2"), QStringLiteral("Length"),
                      [this](const QString& t) { setProperty("width", parseWholeOr(t, 200)); }, QStringLiteral("_hY2"),
                      QStringLiteral("Thickness"), [this](const QString& t) { setProperty("height", parseWholeOr(t, 2)); });
            break;
        case LabelComponentType::rectangle:
            numberRow(QStringLiteral("_wX2"), QStringLiteral("Width (X2)"),
                      [this](const QString& t) { setProperty("xEnd", parseWholeOr(t, 100)); }, QStringLiteral("_hY2"),
                      QStringLiteral("Height (Y2)"), [this](const QString& t) { setProperty("yEnd", parseWholeOr(t, 100)); });
            break;
        case LabelComponentType::qrCode: break;
    }

    auto* actions = new QHBoxLayout;
    auto* dup = filledButton(QStringLiteral("Duplicate"), QStringLiteral("neutral"), form_);
    connect(dup, &QPushButton::clicked, this, [this] {
        // Duplicates whatever is selected at click time, not the component the form was built for.
        if (const auto& s = designer_.selectedComponent()) designer_.duplicateComponent(*s);
    });
    auto* remove = filledButton(QStringLiteral("Remove"), QStringLiteral("danger"), form_);
    connect(remove, &QPushButton::clicked, this, [this] {
        const auto& s = designer_.selectedComponent();
        if (!s) return;
        // The panel signals removed only after the provider has removed the component.
        designer_.removeComponent(s->id);
        emit removed();
    });
    actions->addWidget(dup);
    actions->addWidget(remove);
    col->addLayout(actions);

    // Pixel size 0 is passed to textLabel for this title.
    auto* nudgeTitle = title(QStringLiteral("Nudge (Fine Tune)"), form_, 0);
    nudgeTitle->setContentsMargins(0, 6, 0, 0);
    col->addWidget(nudgeTitle);
    auto* cross = new QGridLayout;
    cross->setSpacing(6);
    // Each arrow sits in a 3×3 grid around an empty centre, with the direction as a one-dot step,
    // such as (0, -1) for up.
    cross->addWidget(nudgeButton(QStringLiteral("▲"), 0, -1), 0, 1);
    cross->addWidget(nudgeButton(QStringLiteral("◀"), -1, 0), 1, 0);
    cross->addWidget(nudgeButton(QStringLiteral("▶"), 1, 0), 1, 2);
    cross->addWidget(nudgeButton(QStringLiteral("▼"), 0, 1), 2, 1);
    auto* crossRow = new QHBoxLayout;
    crossRow->addStretch();
    crossRow->addLayout(cross);
    crossRow->addStretch();
    col->addLayout(crossRow);
    col->addStretch();
    formHost_->addWidget(form_);
}

// A tap moves one dot, a long press ten.
QWidget* LabelPropertiesPanel::nudgeButton(const QString& glyph, double dx, double dy) {
    // Object names come from the step, so ▲ is "nudge0-1" and ▶ is "nudge10".
    auto* b = new QToolButton(form_);
    b->setText(glyph);
    b->setObjectName(QStringLiteral("nudge%1%2").arg(dx).arg(dy));
    b->setFixedSize(38, 38);
    Look::setKind(b, QStringLiteral("key"));
    // The single-shot timer separates a tap from a hold. Press starts it; after 500 ms it moves
    // ten dots once and flags the press as long. Release stops it and moves one dot only if that
    // flag is unset. Holding ▶ for 600 ms thus moves x by 10, and a quick tap by 1.
    auto* timer = new QTimer(b);
    timer->setSingleShot(true);
    timer->setInterval(500);
    // Shared by the three lambdas, so the release sees what the timeout did during the same press.
    auto longDone = std::make_shared<bool>(false);
    // Moves whatever is selected at the moment of the move.
    const auto move = [this](double mx, double my) {
        if (const auto& s = designer_.selectedComponent()) designer_.moveComponent(s->id, mx, my);
    };
    connect(b, &QToolButton::pressed, b, [timer, longDone] {
        *longDone = false;
        timer->start();
    });
    connect(timer, &QTimer::timeout, b, [=] {
        *longDone = true;
        move(dx * 10, dy * 10);
    });
    connect(b, &QToolButton::released, b, [=] {
        timer->stop();
        if (!*longDone) move(dx, dy);
    });
    return b;
}

// ---- Template settings ----

LabelTemplatePanel::LabelTemplatePanel(LabelDesignerProvider& designer, FieldCache& cache, QWidget* parent)
    : QWidget(parent), designer_(designer), fields_(cache) {
    // Refusals from these fields become the panel's refused signal.
    fields_.onRefused([this](const QString& reason) { emit refused(reason); });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    for (QWidget* w : {static_cast<QWidget*>(scroll), body}) Look::setKind(w, QStringLiteral("surface"));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(12, 12, 12, 12);
    col->setSpacing(10);
    col->addWidget(title(QStringLiteral("Template Settings"), body));
    col->addWidget(UiKit::divider(body));

    using S = LabelDesignerProvider::TemplateSettings;
    auto* name = fields_.make(QStringLiteral("tpl_name"), QStringLiteral("Template Name"), body,
                              [this](const QString& t) { designer_.updateTemplateSettings(S{t, {}, {}, {}}); });
    col->addWidget(labelled(QStringLiteral("Template Name"), name, body));
    auto* size = new QHBoxLayout;
    auto* w = fields_.make(QStringLiteral("tpl_width"), QStringLiteral("Width (mm)"), body, [this](const QString& t) {
        const auto v = parseDecimal(t);
        // Unparseable text, such as an empty field, is ignored rather than refused.
        if (!v) return;
        // A size that fails labelSideError is refused and held for the field; the template keeps
        // its old side.
        if (const auto error = labelSideError("width", *v)) fields_.refuse(*error);
        else designer_.updateTemplateSettings(S{{}, *v, {}, {}});
    });
    auto* h = fields_.make(QStringLiteral("tpl_height"), QStringLiteral("Height (mm)"), body, [this](const QString& t) {
        const auto v = parseDecimal(t);
        if (!v) return;
        if (const auto error = labelSideError("height", *v)) fields_.refuse(*error);
        else designer_.updateTemplateSettings(S{{}, {}, *v, {}});
    });
    size->addWidget(labelled(QStringLiteral("Width (mm)"), w, body));
    size->addWidget(labelled(QStringLiteral("Height (mm)"), h, body));
    swap_ = new QPushButton(QStringLiteral("⇄"), body);
    swap_->setObjectName(QStringLiteral("swapSize"));
    swap_->setToolTip(QStringLiteral("Swap width and height"));
    swap_->setFixedSize(36, 36);
    connect(swap_, &QPushButton::clicked, this, [this] {
        const auto& t = designer_.selectedTemplate();
        // Without a template the swap uses the same 60 × 40 defaults that sync() shows, producing
        // 40 × 60.
        const double width = t ? t->widthMm : 60, height = t ? t->heightMm : 40;
        designer_.updateTemplateSettings(S{{}, height, width, {}});
    });
    size->addWidget(swap_, 0, Qt::AlignBottom);
    col->addLayout(size);

    // Item data holds the direction as text ("1" or "0"), which sync() matches and the handler
    // turns back into an int.
    direction_ = choiceBox({QStringLiteral("1"), QStringLiteral("0")}, {QStringLiteral("Standard (1)"), QStringLiteral("Reverse (0)")},
                           QStringLiteral("1"), body);
    direction_->setObjectName(QStringLiteral("Print Direction"));
    connect(direction_, &QComboBox::activated, this, [this](int i) {
        if (i >= 0) designer_.updateTemplateSettings(S{{}, {}, {}, direction_->itemData(i).toInt()});
    });
    col->addWidget(labelled(QStringLiteral("Print Direction"), direction_, body));
    rotate_ = UiKit::button(QStringLiteral("⟳  Rotate Entire Design 90°"), QStringLiteral("outlined"), body);
    rotate_->setMinimumHeight(38);
    connect(rotate_, &QPushButton::clicked, this, [this] { designer_.rotateAllComponents(); });
    col->addWidget(rotate_);
    col->addStretch();
    scroll->setWidget(body);
    outer->addWidget(scroll);
    sync();
}

// Fills the fields from the selected template, or from the 60 × 40 mm defaults with direction 1
// when none is selected.
void LabelTemplatePanel::sync() {
    const auto& t = designer_.selectedTemplate();
    fields_.show(QStringLiteral("tpl_name"), t ? t->name : QString());
    fields_.show(QStringLiteral("tpl_width"), t ? decimalText(t->widthMm) : QStringLiteral("60"));
    fields_.show(QStringLiteral("tpl_height"), t ? decimalText(t->heightMm) : QStringLiteral("40"));
    direction_->setCurrentIndex(direction_->findData(QString::number(t ? t->direction : 1)));
}

// ---- Barcode rules ----

BarcodeRuleEditor::BarcodeRuleEditor(LabelDesignerProvider& designer, FieldCache& cache, QWidget* parent)
    : QWidget(parent), designer_(designer), fields_(cache) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 8);
    tabs_ = new QTabBar(this);
    tabs_->addTab(QStringLiteral("Weighted Items"));
    tabs_->addTab(QStringLiteral("PCS Items"));
    tabs_->setExpanding(true);
    tabs_->setDocumentMode(true);
    Look::setKind(tabs_, QStringLiteral("inner-tabs"));
    col->addWidget(tabs_);
    lists_ = new QStackedWidget(this);
    // Both lists are built the same way; the flag tells syncList and makeCard which rule each list
    // edits.
    for (RuleList* list : {&weighted_, &pcs_}) {
        list->weighted = list == &weighted_;
        auto* scroll = new QScrollArea(lists_);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        list->host = new QWidget(scroll);
        for (QWidget* w : {static_cast<QWidget*>(scroll), list->host}) Look::setKind(w, QStringLiteral("surface"));
        list->column = new QVBoxLayout(list->host);
        list->column->setContentsMargins(8, 8, 8, 8);
        list->column->setSpacing(8);
        // The trailing stretch keeps the cards at the top; syncList inserts card i at index i,
        // ahead of it.
        list->column->addStretch();
        scroll->setWidget(list->host);
        lists_->addWidget(scroll);
    }
    // Tab 0 shows the weighted list and tab 1 the PCS list, matching the order the scroll areas
    // were added.
    connect(tabs_, &QTabBar::currentChanged, lists_, &QStackedWidget::setCurrentIndex);
    col->addWidget(lists_, 1);
    save_ = filledButton(QStringLiteral("💾  Save Barcode Rules"), QStringLiteral("primary"), this);
    save_->setText(QStringLiteral("Save Barcode Rules"));
    connect(save_, &QPushButton::clicked, this, [this] { designer_.saveBarcodeRules(); });
    auto* saveRow = new QHBoxLayout;
    saveRow->setContentsMargins(8, 0, 8, 0);
    saveRow->addWidget(save_);
    col->addLayout(saveRow);
    sync();
}

// Enables or disables the save button.
void BarcodeRuleEditor::setCanSave(bool can) { save_->setEnabled(can); }

// Null when the index is outside the list's cards.
QWidget* BarcodeRuleEditor::card(bool weighted, int index) const { return (weighted ? weighted_ : pcs_).cards.value(index); }
int BarcodeRuleEditor::cardCount(bool weighted) const { return int((weighted ? weighted_ : pcs_).cards.size()); }

// Sends a changed segment to the rule that this list edits.
void BarcodeRuleEditor::apply(bool weighted, int index, const BarcodeSegment& s) {
    if (weighted)
        designer_.updateWeightedRuleSegment(index, s);
    else
        designer_.updatePcsRuleSegment(index, s);
}

void BarcodeRuleEditor::sync() {
    syncList(weighted_);
    syncList(pcs_);
}

// Cards are rebuilt only when the rule's segment types change, then every card's controls are
// refreshed from the rule.
void BarcodeRuleEditor::syncList(RuleList& list) {
    const BarcodeRule& rule = list.weighted ? designer_.weightedBarcodeRule() : designer_.pcsBarcodeRule();
    QString shape;
    // The shape is the segment type numbers run together; three segments of types 0, 2 and 1 give
    // "021", so adding, removing or retyping a segment rebuilds the cards.
    for (const auto& s : rule.segments) shape += QString::number(int(s.type));
    if (shape != list.shape) {
        list.shape = shape;
        for (QWidget* c : list.cards) {
            c->hide();
            c->deleteLater();  // its type choice may be reporting this change
        }
        list.cards.clear();
        for (int i = 0; i < rule.segments.size(); ++i) {
            QWidget* card = makeCard(list, i, rule.segments[i]);
            list.column->insertWidget(i, card);
            list.cards.append(card);
        }
    }
    // This must match the key that makeCard gives the value fields.
    const QString prefix = QStringLiteral("br_") + (list.weighted ? QStringLiteral("w") : QStringLiteral("p")) + QStringLiteral("_v_");
    // Bounded by both counts, so a rule and card list of different lengths never index past
    // either.
    for (int i = 0; i < rule.segments.size() && i < list.cards.size(); ++i) {
        const BarcodeSegment& s = rule.segments[i];
        QWidget* card = list.cards[i];
        // The type box's rows follow segmentTypes(), so the row is the type's position there; a
        // missing type gives -1 and clears the box.
        if (auto* type = card->findChild<QComboBox*>(QStringLiteral("type"))) type->setCurrentIndex(segmentTypes().indexOf(s.type));
        if (auto* digit = card->findChild<QComboBox*>(QStringLiteral("Digit"))) digit->setCurrentIndex(digit->findData(s.length));
        if (auto* dot = card->findChild<QComboBox*>(QStringLiteral("Dot"))) dot->setCurrentIndex(dot->findData(s.decimalPlaces));
        if (auto* check = card->findChild<QCheckBox*>(QStringLiteral("Check"))) check->setChecked(s.isCheck);
        // Only segment types with a value field have a cached field to show; an absent value shows
        // as empty.
        if (segmentFields(s.type).value) fields_.show(prefix + QString::number(i), s.value.value_or(QString()));
    }
}

// Builds one card whose controls depend on which fields segmentFields gives for the segment's
// type; rebuilding happens in syncList when that type changes.
QWidget* BarcodeRuleEditor::makeCard(RuleList& list, int index, const BarcodeSegment& s) {
    const bool weighted = list.weighted;
    auto* card = new QFrame(list.host);
    card->setObjectName(QStringLiteral("segmentCard"));
    Look::setKind(card, QStringLiteral("raised-card"));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(10, 8, 10, 8);
    col->setSpacing(6);
    const SegmentFields f = segmentFields(s.type);
    // The segment as stored now: each edit changes one field of it.
    const auto current = [this, weighted, index]() -> BarcodeSegment {
        const BarcodeRule& r = weighted ? designer_.weightedBarcodeRule() : designer_.pcsBarcodeRule();
        return r.segments.value(index);
    };

    auto* title = new QHBoxLayout;
    // Cards are numbered from 1 in their titles.
    title->addWidget(::title(QStringLiteral("Type %1").arg(index + 1), card, 11), 1);
    if (f.check) {
        title->addWidget(new QLabel(QStringLiteral("Check"), card));
        auto* check = new QCheckBox(card);
        check->setObjectName(QStringLiteral("Check"));
        // clicked fires only for the user's toggles, not for setChecked in syncList.
        connect(check, &QCheckBox::clicked, this,
                [=, this](bool on) { apply(weighted, index, withCheck(current(), on)); });
        title->addWidget(check);
    }
    col->addLayout(title);

    auto* row = new QHBoxLayout;
    QStringList typeNames;
    for (auto t : segmentTypes()) typeNames << segmentTypeName(t);
    auto* type = new QComboBox(card);
    Look::setKind(type, QStringLiteral("field"));
    type->setObjectName(QStringLiteral("type"));
    // Item data is the row number, which indexes segmentTypes() in the handler.
    for (int i = 0; i < segmentTypes().size(); ++i) type->addItem(typeNames[i], i);
    connect(type, &QComboBox::activated, this, [=, this](int i) {
        if (i < 0) return;
        apply(weighted, index, withType(current(), segmentTypes()[i]));
    });
    row->addWidget(type, 3);
    if (f.value) {
        // The key combines list and position, such as "br_w_v_0" for the first weighted segment,
        // so the cache keeps typing apart between lists.
        const QString key = QStringLiteral("br_") + (weighted ? QStringLiteral("w") : QStringLiteral("p")) +
                            QStringLiteral("_v_") + QString::number(index);
        auto* value = fields_.make(key, QStringLiteral("Value"), card,
                                   [=, this](const QString& t) { apply(weighted, index, withValue(current(), t)); });
        row->addWidget(value, 2);
    }
    // Adds a box offering 0 to max inclusive, with each number as item data so syncList can find
    // it with findData.
    const auto numbers = [&](const QString& name, int max, std::function<BarcodeSegment(BarcodeSegment, int)> with) {
        auto* box = new QComboBox(card);
        Look::setKind(box, QStringLiteral("field"));
        box->setObjectName(name);
        box->setToolTip(name);
        for (int i = 0; i <= max; ++i) box->addItem(QString::number(i), i);
        connect(box, &QComboBox::activated, this, [=, this](int i) {
            if (i >= 0) apply(weighted, index, with(current(), box->itemData(i).toInt()));
        });
        row->addWidget(box, 2);
    };
    if (f.digit) numbers(QStringLiteral("Digit"), kMaxDigits, withLength);
    if (f.dot) numbers(QStringLiteral("Dot"), kMaxDots, withDecimalPlaces);
    col->addLayout(row);
    return card;
}
