/*
 * Builds the sheet that creates or edits one item: a scrolling column of fields, switches and a
 * recipe section, with a fixed CANCEL/SAVE row beneath it, plus a separate dialog for picking one
 * recipe component. ItemFormState holds the values. Switches and the category box write into it at
 * once, while text fields are copied into it only after save() has validated them all.
 * refreshSwitches() derives visibility from the switch state, rebuilds the component rows from
 * state_.components and re-checks the save button. Saving runs as a detached coroutine guarded by
 * QPointer; its outcome either closes the dialog with the new id or re-enables the buttons with a
 * message.
 */
#include "screens/backoffice/item_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "providers/shell/virtual_keyboard_provider.h"
#include "platform/image_picker.h"
#include "providers/store/inventory_provider.h"
#include "support/async.h"
#include "support/number_text.h"
#include "support/picture_size.h"
#include "widgets/app_alert.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text_field.h"
#include "widgets/back_office_style.h"
#include "widgets/camera_scanner_sheet.h"
#include "widgets/message_bar.h"
#include "widgets/item_search_delegate.h"
#include "widgets/search_field_limit.h"

namespace {
// Closing takes the on-screen keyboard of its fields with it; it stayed over the page.
void closeDialog(QWidget* content) {
    VirtualKeyboardProvider::instance().hide();
    // Only content inside an AppDialog closes anything; elsewhere the call just hides the
    // keyboard.
    if (auto* d = AppDialog::of(content)) d->done();
}
}  // namespace

namespace {

// One process-wide scanner hook, kept in a function-local static so it is built on first use. It
// stays an empty function until setCameraScanner supplies one.
ItemForm::CameraScanner& cameraScanner() {
    static ItemForm::CameraScanner scanner;
    return scanner;
}

// The default that runScan falls back to when the hook is empty.
void openTerminalCamera(QWidget* context, std::function<void(const QString&)> onCode) {
    CameraScannerSheet::open(context, std::move(onCode));
}

// Bold label at the given point size, 14 unless stated; used for the form title, the recipe
// heading and the dialog titles.
QLabel* heading(const QString& text, QWidget* parent, int size = 14) {
    auto* label = new QLabel(text, parent);
    Look::setFont(label, size, true);
    return label;
}

QCheckBox* switchBox(const QString& text, const QString& subtitle, QWidget* parent) {
    // A subtitle goes on a second line of the same text, e.g. "Sellable on POS\nVisible on Sales
    // UI"; an empty subtitle leaves the title alone.
    auto* box = new QCheckBox(subtitle.isEmpty() ? text : text + QStringLiteral("\n") + subtitle, parent);
    box->setCursor(Qt::PointingHandCursor);
    Look::setKind(box, QStringLiteral("switch"));
    return box;
}

using NumberCheck = std::optional<QString> (*)(const QString&);

// Decimal-keyboard field whose typed value follows `rule`, money by default. withPrefix=false
// drops the "KSh " prefix, as for points per unit. `check` is a plain function pointer, so only
// captureless validators such as the ItemFormState statics fit.
AppTextFormField* numberField(const QString& label, const QString& text, QWidget* parent, NumberCheck check,
                              const NumberRule& rule = TypedNumber::money, bool withPrefix = true) {
    AppTextFormFieldParams p;
    p.initialValue = text;
    p.decoration.labelText = label;
    if (withPrefix) p.decoration.prefixText = QStringLiteral("KSh ");
    p.keyboardType = TextInputType::numberWithOptions(false, true);
    p.virtualKeyboardType = KeyboardType::numeric;
    p.number = rule;
    p.validator = check;
    return new AppTextFormField(p, parent);
}

}  // namespace

// Replaces the shared hook for every scan started afterwards, in any form; an empty function sends
// runScan back to the terminal camera.
void ItemForm::setCameraScanner(CameraScanner scanner) { cameraScanner() = std::move(scanner); }

ItemForm::ItemForm(InventoryProvider& store, const std::optional<Item>& item, QWidget* parent)
    : QWidget(parent), store_(store), state_(item, store.categories()) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* title = heading(item ? QStringLiteral("Edit Item") : QStringLiteral("Add Item"), this, 20);
    title->setContentsMargins(24, 18, 24, 8);
    outer->addWidget(title);

    // Only the middle scrolls. The title and the button row are added to `outer`, outside the
    // scroll area, so they stay in view when the sheet is shorter than its fields.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 8, 24, 8);
    column->setSpacing(10);
    scroll->setWidget(body);
    // Stretch 1 hands all spare height to the scrolling fields.
    outer->addWidget(scroll, 1);

    // Photo
    photo_ = new QPushButton(body);
    photo_->setFixedSize(120, 120);
    photo_->setCursor(Qt::PointingHandCursor);
    Look::setKind(photo_, QStringLiteral("dashed"));
    connect(photo_, &QPushButton::clicked, this, &ItemForm::pickImage);
    column->addWidget(photo_, 0, Qt::AlignHCenter);
    // With no image path this shows the add-photo placeholder; an edited item with a path shows
    // its picture at once.
    showPhoto();

    // Code and barcode
    codeRow_ = new QHBoxLayout;
    codeRow_->setSpacing(12);
    {
        refresh_ = new QToolButton;
        UiKit::setIcon(refresh_, [](const ColourRoles& r) { return BoIcons::icon(BoIcon::refresh, r.primaryText); });
        refresh_->setToolTip(QStringLiteral("Auto-generate Code"));
        refresh_->setAutoRaise(true);
        refresh_->setCursor(Qt::PointingHandCursor);
        connect(refresh_, &QToolButton::clicked, this, &ItemForm::generateCode);
        AppTextFormFieldParams p;
        p.initialValue = state_.code;
        p.decoration.labelText = QStringLiteral("Code");
        p.decoration.hintText = QStringLiteral("Enter code or refresh");
        // The refresh button rides inside the code field; clicking it runs generateCode, which
        // overwrites whatever was typed.
        p.decoration.suffixIcon = refresh_;
        p.validator = [](const QString& t) { return ItemFormState::validateCode(t); };
        code_ = new AppTextFormField(p, body);
        generating_ = new QLabel(QStringLiteral("…"), body);
        generating_->hide();
        codeRow_->addWidget(code_, 1);
        codeRow_->addWidget(generating_);
    }
    column->addLayout(codeRow_);
    // Appended to codeRow_ after the code field, so the barcode sits to its right; the same
    // routine rebuilds it whenever Weighted toggles.
    buildBarcodeField();

    AppTextFormFieldParams np;
    np.initialValue = state_.name;
    np.decoration.labelText = QStringLiteral("Name");
    np.validator = [](const QString& t) { return ItemFormState::validateName(t); };
    name_ = new AppTextFormField(np, body);
    column->addWidget(name_);

    auto* prices = new QHBoxLayout;
    prices->setSpacing(12);
    // Prices stay text in state_ and are checked only by the static validators, run from save().
    cost_ = numberField(QStringLiteral("Cost Price"), state_.costText, body, &ItemFormState::validateCost);
    // Object names let these fields be found with findChild.
    cost_->setObjectName(QStringLiteral("costField"));
    price_ = numberField(QStringLiteral("Selling Price"), state_.priceText, body, &ItemFormState::validatePrice);
    price_->setObjectName(QStringLiteral("priceField"));
    prices->addWidget(cost_);
    prices->addWidget(price_);
    column->addLayout(prices);
    offer_ = numberField(QStringLiteral("Offer Price (Optional)"), state_.offerPriceText, body,
                         &ItemFormState::validateOfferPrice);
    offer_->setObjectName(QStringLiteral("offerField"));
    column->addWidget(offer_);

    column->addWidget(new QLabel(QStringLiteral("Category"), body));
    category_ = new QComboBox(body);
    category_->setMinimumHeight(40);
    // activated fires only on a user choice, so refilling the box never overwrites
    // state_.categoryId. The item data is the category id, 0 for a category without one.
    connect(category_, &QComboBox::activated, this, [this](int index) {
        state_.categoryId = category_->itemData(index).toLongLong();
        // A category error left by a failed save goes away as soon as a choice is made.
        categoryError_->hide();
    });
    column->addWidget(category_);
    categoryError_ = new QLabel(body);
    Look::setKind(categoryError_, QStringLiteral("danger"));
    Look::setFont(categoryError_, 12);
    categoryError_->hide();
    column->addWidget(categoryError_);
    refreshCategories();
    // Categories added or deleted while the form is open refill the box, keeping the current
    // choice when it still exists.
    connect(&store_, &InventoryProvider::changed, this, &ItemForm::refreshCategories);

    // Switches in two columns
    auto* switches = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    weighted_ = switchBox(QStringLiteral("Weighted (Kg)"), {}, body);
    service_ = switchBox(QStringLiteral("Service (No Stock)"), {}, body);
    understock_ = switchBox(QStringLiteral("Allow Understock"), {}, body);
    pos_ = switchBox(QStringLiteral("Sellable on POS"), QStringLiteral("Visible on Sales UI"), body);
    autoBuild_ = switchBox(QStringLiteral("Auto-Build"), QStringLiteral("On Understock"), body);
    points_ = switchBox(QStringLiteral("Grant Points"), {}, body);
    // Three switches per column; the stretches below keep both columns top-aligned.
    for (auto* b : {weighted_, service_, understock_}) left->addWidget(b);
    for (auto* b : {pos_, autoBuild_, points_}) right->addWidget(b);
    left->addStretch(1);
    right->addStretch(1);
    switches->addLayout(left, 1);
    switches->addLayout(right, 1);
    column->addLayout(switches);
    // Checked states are set before the toggled handlers are connected, so loading the item
    // triggers none of them.
    weighted_->setChecked(state_.isWeighted);
    service_->setChecked(state_.isService);
    understock_->setChecked(state_.allowUnderstock);
    pos_->setChecked(state_.isPosItem);
    autoBuild_->setChecked(state_.autoBuildEnabled);
    points_->setChecked(state_.grantPoints);
    connect(weighted_, &QCheckBox::toggled, this, [this](bool on) {
        // Focus is dropped before the barcode field it may sit in is replaced.
        if (QWidget* focused = focusWidget()) focused->clearFocus();
        // The typed barcode goes into state_ as well, so the rebuilt field starts from it.
        state_.barcode = barcode_->text();
        state_.isWeighted = on;
        buildBarcodeField();
    });
    // Service hides the Auto-Build switch and the recipe section through refreshSwitches.
    connect(service_, &QCheckBox::toggled, this, [this](bool on) {
        state_.isService = on;
        refreshSwitches();
    });
    // Understock and POS change no other widget, so they only write state.
    connect(understock_, &QCheckBox::toggled, this, [this](bool on) { state_.allowUnderstock = on; });
    connect(pos_, &QCheckBox::toggled, this, [this](bool on) { state_.isPosItem = on; });
    // Auto-Build and Grant Points change what is visible, and refreshSwitches also re-checks
    // whether saving is allowed.
    connect(autoBuild_, &QCheckBox::toggled, this, [this](bool on) {
        state_.autoBuildEnabled = on;
        refreshSwitches();
    });
    connect(points_, &QCheckBox::toggled, this, [this](bool on) {
        state_.grantPoints = on;
        refreshSwitches();
    });

    // Components
    components_ = new QWidget(body);
    auto* comp = new QVBoxLayout(components_);
    comp->setContentsMargins(0, 8, 0, 8);
    comp->addWidget(UiKit::divider(components_));
    auto* header = new QHBoxLayout;
    auto* headText = new QVBoxLayout;
    headText->addWidget(heading(QStringLiteral("Auto-Build Components (Recipe)"), components_));
    bomLabel_ = new QLabel(components_);
    Look::setKind(bomLabel_, QStringLiteral("success"));
    Look::setFont(bomLabel_, 0, true);
    headText->addWidget(bomLabel_);
    header->addLayout(headText, 1);
    auto* addComponent = BoStyle::button(QStringLiteral("ADD COMPONENT"), QStringLiteral("text"), components_, BoIcon::add);
    connect(addComponent, &QPushButton::clicked, this, &ItemForm::openComponentDialog);
    header->addWidget(addComponent, 0, Qt::AlignTop);
    comp->addLayout(header);
    // Emptied and refilled by rebuildComponents every time the components change.
    componentRows_ = new QVBoxLayout;
    comp->addLayout(componentRows_);
    // Visible only while the calculated BOM cost is positive.
    useCost_ = BoStyle::button(QStringLiteral("Use Calculated Cost Price"), QStringLiteral("outlined"), components_,
                               BoIcon::calculate);
    connect(useCost_, &QPushButton::clicked, this, &ItemForm::useCalculatedCost);
    comp->addWidget(useCost_);
    column->addWidget(components_);

    // Quantity rule and no currency prefix. The field is visible and validated only while Grant
    // Points is on, but its text is always copied into state on save.
    pointsPerUnit_ = numberField(QStringLiteral("Points per unit"), state_.pointsText, body,
                                 &ItemFormState::validatePoints, TypedNumber::quantity, false);
    pointsPerUnit_->setObjectName(QStringLiteral("pointsField"));
    column->addWidget(pointsPerUnit_);
    column->addStretch(1);

    // Buttons
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(24, 12, 24, 18);
    buttons->setSpacing(12);
    // Both buttons live in `outer`, below the scroll area, so they never scroll away.
    cancel_ = BoStyle::button(QStringLiteral("CANCEL"), QStringLiteral("neutral-outlined"), this);
    save_ = BoStyle::button(QStringLiteral("SAVE ITEM"), QStringLiteral("primary"), this);
    cancel_->setMinimumHeight(44);
    save_->setMinimumHeight(44);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        closeDialog(this);
    });
    connect(save_, &QPushButton::clicked, this, &ItemForm::save);
    buttons->addWidget(cancel_, 1);
    buttons->addWidget(save_, 1);
    outer->addLayout(buttons);

    // New items get a code generated; existing ones load their recipe through the store, looked up
    // by item id.
    if (state_.isNew()) {
        // After the first frame, so the sheet shows at once.
        QTimer::singleShot(0, this, &ItemForm::generateCode);
    } else {
        state_.loadComponents([this](qint64 id) { return store_.getItemComponents(id); });
    }
    // Runs once every widget exists: sets the first visibility, builds the component rows and sets
    // the save button.
    refreshSwitches();
}

void ItemForm::buildBarcodeField() {
    // Made anew whenever "Weighted" changes, so that its keyboard follows.
    QWidget* parent = code_->parentWidget();
    // On the first call barcode_ is still null, so the text comes from state; later the old
    // field's text carries over.
    const QString text = barcode_ ? barcode_->text() : state_.barcode;
    if (barcode_) {
        codeRow_->removeWidget(barcode_);
        // deleteLater destroys the field once control returns to the event loop; scan_ is cleared
        // so it never names the old field's button.
        barcode_->deleteLater();
        scan_ = nullptr;
    }
    AppTextFormFieldParams p;
    p.initialValue = text;
    p.decoration.labelText = QStringLiteral("Barcode");
    p.decoration.hintText = state_.isWeighted ? QStringLiteral("7 digits for scale") : QStringLiteral("Enter barcode");
    p.virtualKeyboardType = state_.isWeighted ? KeyboardType::numeric : KeyboardType::alphanumeric;
    const bool weighted = state_.isWeighted;
    // `weighted` is captured by value, so each field validates for the mode it was built in; that
    // is why a toggle rebuilds the field rather than editing it.
    p.validator = [weighted](const QString& t) { return ItemFormState::validateBarcode(t, weighted); };
    // A scan button exists only when the settings pick the camera scanner; otherwise scan_ stays
    // null and scanButton() returns null.
    if (store_.settings().barcodeScannerType == BarcodeScannerType::camera) {
        scan_ = new QPushButton;
        UiKit::setIcon(scan_, [](const ColourRoles& r) { return BoIcons::icon(BoIcon::qrScanner, r.primaryText); });
        scan_->setFlat(true);
        scan_->setToolTip(QStringLiteral("Scan barcode"));
        connect(scan_, &QPushButton::clicked, this, &ItemForm::runScan);
        p.decoration.suffixIcon = scan_;
    }
    barcode_ = new AppTextFormField(p, parent);
    // Added at the end of codeRow_, after the code field and the hidden "…" label.
    codeRow_->addWidget(barcode_, 1);
}

void ItemForm::runScan() {
    // The sheet beeps and closes at the first code read.
    QPointer<ItemForm> self(this);
    // A hook set through setCameraScanner wins; otherwise the terminal camera sheet opens.
    const CameraScanner open = cameraScanner() ? cameraScanner() : CameraScanner(openTerminalCamera);
    open(this, [self](const QString& code) {
        // The code may arrive after the form has closed; the QPointer then drops it. Setting the
        // text through the controller fills the field as if typed.
        if (self) self->barcode_->controller()->setText(code);
    });
}

void ItemForm::showPhoto() {
    // No path: the placeholder icon, with the leading newline putting "Add Photo" under it.
    if (!state_.imagePath) {
        photo_->setIcon(BoIcons::icon(BoIcon::addPhoto, Look::roles().muted, 36));
        photo_->setIconSize(QSize(36, 36));
        photo_->setText(QStringLiteral("\nAdd Photo"));
        return;
    }
    photo_->setText(QString());
    // Read at 240×240, about twice the square shown, before the crop below.
    QImage image = PictureSize::read(*state_.imagePath, QSize(240, 240));
    if (!image.isNull()) {
        // The square's middle, as the thumbnails show it.
        image = image.scaled(116, 116, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        image = image.copy((image.width() - 116) / 2, (image.height() - 116) / 2, 116, 116);
    }
    // A path that cannot be read shows a broken-image icon rather than an empty button.
    if (image.isNull()) {
        photo_->setIcon(BoIcons::icon(BoIcon::brokenImage, Look::roles().muted, 40));
        photo_->setIconSize(QSize(40, 40));
    } else {
        photo_->setIcon(QIcon(QPixmap::fromImage(image)));
        photo_->setIconSize(QSize(116, 116));
    }
}

void ItemForm::refreshCategories() {
    QPointer<ItemForm> self(this);
    // Signals are blocked so clearing and refilling fire no index changes while the list is
    // rebuilt.
    category_->blockSignals(true);
    category_->clear();
    // Stays −1 when the chosen id is not among the categories, leaving the box empty.
    int current = -1;
    for (const auto& c : store_.categories()) {
        category_->addItem(c.name, QVariant::fromValue(c.id.value_or(0)));
        if (c.id == state_.categoryId) current = category_->count() - 1;
    }
    // A category that no longer exists shows nothing.
    category_->setCurrentIndex(current);
    category_->blockSignals(false);
}

void ItemForm::refreshSwitches() {
    // A service keeps no stock, so it is never auto-built: the switch and the recipe section both
    // hide.
    autoBuild_->setVisible(!state_.isService);
    components_->setVisible(state_.autoBuildEnabled && !state_.isService);
    pointsPerUnit_->setVisible(state_.grantPoints);
    // The recipe rows and the BOM cost are recomputed on every switch change.
    rebuildComponents();
    refreshSaveButton();
}

void ItemForm::refreshSaveButton() {
    // Save needs both no save in flight and state_.canSave(); Cancel is disabled during a save so
    // the dialog cannot close under it.
    save_->setEnabled(!isSaving_ && state_.canSave());
    cancel_->setEnabled(!isSaving_);
    save_->setText(isSaving_ ? QStringLiteral("Saving…") : QStringLiteral("SAVE ITEM"));
}

void ItemForm::rebuildComponents() {
    // takeAt(0) until null empties the layout; deleting the QLayoutItem frees only the item, so
    // each widget is deleted separately.
    while (auto* item = componentRows_->takeAt(0)) {
        // Hidden now: a row may be the sender of the click that rebuilt them, so it goes later.
        if (item->widget()) {
            item->widget()->hide();
            item->widget()->deleteLater();
        }
        delete item;
    }
    // The BOM cost is derived from the components and the store's items; a cost of 0 or less hides
    // both the label and the use-cost button.
    const double cost = state_.bomCost([this](qint64 id) { return store_.findItemById(id); });
    bomLabel_->setVisible(cost > 0);
    bomLabel_->setText(QStringLiteral("Calculated BOM Cost: KSh ") + toFixed(cost, 2));
    useCost_->setVisible(cost > 0);
    // An empty recipe shows one italic note instead of rows.
    if (state_.components.isEmpty()) {
        auto* none = new QLabel(QStringLiteral("No components defined. This item will not auto-build."), components_);
        Look::setKind(none, QStringLiteral("muted"));
        QFont italic = none->font();
        italic.setItalic(true);
        none->setFont(italic);
        componentRows_->addWidget(none);
        return;
    }
    for (int i = 0; i < state_.components.size(); ++i) {
        const auto& c = state_.components[i];
        auto* row = new QWidget(components_);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 2, 0, 2);
        // The name falls back to "Item #<id>" when componentName is empty, and is escaped because
        // the label renders rich text.
        auto* text = new QLabel(QStringLiteral("<b>%1</b><br><span style='color:%3'>Ratio: %2</span>")
                                    .arg(c.componentName.value_or(QStringLiteral("Item #%1").arg(c.componentItemId)).toHtmlEscaped(),
                                         numberText(c.ratio), Look::roles().muted.name()),
                                row);
        text->setTextFormat(Qt::RichText);  // the name is escaped
        h->addWidget(text, 1);
        auto* remove = new QToolButton(row);
        remove->setIcon(BoIcons::icon(BoIcon::del, Look::roles().danger));
        remove->setAutoRaise(true);
        remove->setCursor(Qt::PointingHandCursor);
        // i is captured by value. The bound check guards an index past the end; after a removal
        // the rows are rebuilt, so every row gets its new index.
        connect(remove, &QToolButton::clicked, this, [this, i] {
            if (i < state_.components.size()) state_.components.removeAt(i);
            rebuildComponents();
        });
        h->addWidget(remove);
        componentRows_->addWidget(row);
    }
}

void ItemForm::generateCode() {
    // The refresh button is disabled while the store is asked for the next code.
    isGeneratingCode_ = true;
    refresh_->setEnabled(false);
    try {
        const QString code = store_.getNextCode();
        // Overwrites any code already typed.
        code_->controller()->setText(code);
    } catch (const std::exception& e) {
        // On failure the code field keeps what it had and the message shows in an info bar.
        MessageBar::info(this, QStringLiteral("Error generating code: ") + QString::fromUtf8(e.what()));
    }
    isGeneratingCode_ = false;
    refresh_->setEnabled(true);
}

// Started detached, so the click handler returns at once while the picker is open.
void ItemForm::pickImage() { startDetached(runPickImage()); }

QCoro::Task<> ItemForm::runPickImage() {
    QPointer<ItemForm> self(this);
    const auto path = co_await ImagePicker::instance().pickImage(this);
    // The form may have closed while the picker was up; a cancelled pick leaves the photo as it
    // was.
    if (!self || !path) co_return;
    state_.imagePath = *path;
    showPhoto();
}

void ItemForm::useCalculatedCost() {
    const double cost = state_.bomCost([this](qint64 id) { return store_.findItemById(id); });
    // The same two-decimal text goes into the field and into state_.costText, so both agree before
    // save copies the field.
    cost_->controller()->setText(toFixed(cost, 2));
    state_.costText = toFixed(cost, 2);
    AppAlert::showToast(this, QStringLiteral("Cost price updated to KSh ") + toFixed(cost, 2));
}

void ItemForm::openComponentDialog() {
    // The filter gets a copy of state_ taken now, so items offered as components are judged
    // against the recipe as it stood when the dialog opened.
    auto* picker = new ComponentPickerDialog(store_, [state = state_](const Item& item) { return state.offersAsComponent(item); });
    AppDialogOptions options;
    options.maxWidth = 400;
    AppDialog* dialog = AppDialog::show(this, picker, options);
    QPointer<ItemForm> self(this);
    // `added` comes from the ADD button. If addComponent refuses, the dialog stays open; on
    // success the rows rebuild and the dialog closes.
    connect(picker, &ComponentPickerDialog::added, this, [this, dialog](const Item& item, const QString& ratio) {
        if (!state_.addComponent(item, ratio)) return;  // the picker shows why
        rebuildComponents();
        dialog->done();
    });
}

void ItemForm::save() {
    // Guards a second click while a save runs, and any save that state_ itself forbids.
    if (isSaving_ || !state_.canSave()) return;
    // Each validate() sits left of `&& valid`, so every field is checked and shows its error even
    // after an earlier one failed; written the other way round, short-circuiting would skip the
    // rest.
    bool valid = code_->validate();
    valid = barcode_->validate() && valid;
    valid = name_->validate() && valid;
    for (auto* field : {cost_, price_, offer_}) valid = field->validate() && valid;
    if (state_.grantPoints) valid = pointsPerUnit_->validate() && valid;
    // The category is checked against the store's list as it is now, and its error shows under the
    // box.
    const auto categoryError = ItemFormState::validateCategory(state_.categoryId, store_.categories());
    categoryError_->setText(categoryError.value_or(QString()));
    categoryError_->setVisible(categoryError.has_value());
    // Nothing is copied into state unless every field and the category passed.
    if (!valid || categoryError) return;
    state_.code = code_->text();
    state_.barcode = barcode_->text();
    state_.name = name_->text();
    state_.costText = cost_->text();
    state_.priceText = price_->text();
    state_.offerPriceText = offer_->text();
    state_.pointsText = pointsPerUnit_->text();
    // Set before the coroutine starts, so a click during the save returns at the top of save().
    isSaving_ = true;
    refreshSaveButton();
    startDetached(runSave(), QStringLiteral("Item save:"));
}

QCoro::Task<> ItemForm::runSave() {
    QPointer<ItemForm> self(this);
    const auto outcome = co_await ItemFormState::save(store_, state_);
    // The form may be gone by the time the store answers.
    if (!self) co_return;
    switch (outcome.kind) {
    case ItemFormState::SaveOutcome::saved:
        // The dialog closes with the saved id as its result, 0 when none came back.
        if (auto* d = AppDialog::of(this)) d->done(QVariant::fromValue(outcome.id.value_or(0)));
        co_return;
    // A duplicate code keeps the form open and shows the store's message in its own small dialog.
    case ItemFormState::SaveOutcome::duplicateCode: {
        isSaving_ = false;
        refreshSaveButton();
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(24, 20, 24, 16);
        column->addWidget(heading(QStringLiteral("Duplicate Code"), content, 18));
        auto* text = new QLabel(outcome.message, content);
        text->setWordWrap(true);
        column->addWidget(text);
        auto* ok = BoStyle::button(QStringLiteral("OK"), QStringLiteral("text"), content);
        column->addWidget(ok, 0, Qt::AlignRight);
        AppDialog* dialog = AppDialog::show(this, content, AppDialogOptions{.maxWidth = 420});
        // Connected with `content` as context, so the connection goes when that dialog's content
        // does.
        connect(ok, &QPushButton::clicked, content, [dialog] { dialog->done(); });
        co_return;
    }
    case ItemFormState::SaveOutcome::duplicateBarcode:
    // A duplicate barcode or any other failure re-enables the form and shows the message in an
    // error bar.
    case ItemFormState::SaveOutcome::failed:
        isSaving_ = false;
        refreshSaveButton();
        MessageBar::error(this, outcome.message);
        co_return;
    }
}

// ---- ComponentPickerDialog ----

ComponentPickerDialog::ComponentPickerDialog(InventoryProvider& store, ItemPickerSearch::Keep keep, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->addWidget(heading(QStringLiteral("Add Recipe Component"), this, 18));
    AppTextFormFieldParams sp;
    sp.decoration.hintText = QStringLiteral("Search components...");
    sp.decoration.prefixIcon = BoIcons::icon(BoIcon::search, Look::roles().muted);
    // Each keystroke sets the model's query; results come back through the search's reset signal.
    sp.onChanged = [this](const QString& t) { model_->setQuery(t); };
    search_ = new AppTextFormField(sp, this);
    limitSearchField(search_);
    column->addWidget(search_);
    auto* error = makeSearchErrorLabel(this);
    column->addWidget(error);
    // The search offers only the store's items that `keep` lets through; the model wraps it for
    // the list.
    model_ = new ItemSearchModel(new ItemPickerSearch(store, std::move(keep), this), this);
    // On every reset the search error is shown or hidden and the empty label, list and chosen row
    // are updated.
    connect(model_->search(), &ItemPickerSearch::reset, this, [this, error] {
        showSearchError(error, model_->search()->error());
        showRows();
    });
    list_ = new QListView(this);
    list_->setModel(model_);
    list_->setFixedHeight(200);
    Look::setKind(list_, QStringLiteral("list"));
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& i) { choose(i.row()); });
    column->addWidget(list_);
    empty_ = new QLabel(QStringLiteral("No matching items found"), this);
    empty_->setAlignment(Qt::AlignCenter);
    Look::setKind(empty_, QStringLiteral("muted"));
    column->addWidget(empty_);
    AppTextFormFieldParams rp;
    // The ratio starts at 1.0: the amount of this component used per unit built.
    rp.initialValue = QStringLiteral("1.0");
    rp.decoration.labelText = QStringLiteral("Usage Ratio");
    rp.decoration.hintText = QStringLiteral("Amount needed for 1 unit");
    rp.keyboardType = TextInputType::numberWithOptions(false, true);
    rp.virtualKeyboardType = KeyboardType::numeric;
    rp.number = TypedNumber::quantity;
    rp.validator = &ItemFormState::validateRatio;
    ratio_ = new AppTextFormField(rp, this);
    ratio_->setObjectName(QStringLiteral("ratioField"));
    column->addWidget(ratio_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = BoStyle::button(QStringLiteral("CANCEL"), QStringLiteral("neutral-text"), this);
    add_ = BoStyle::button(QStringLiteral("ADD"), QStringLiteral("primary"), this);
    // ADD stays disabled until choose() picks a row.
    add_->setEnabled(false);
    connect(cancel, &QPushButton::clicked, this, [this] {
        closeDialog(this);
    });
    connect(add_, &QPushButton::clicked, this, [this] {
        // Nothing is emitted without a chosen item or with an invalid ratio; the form closes the
        // dialog only when it accepts the component.
        if (chosen_ && ratio_->validate()) emit added(*chosen_, ratio_->text());
    });
    buttons->addWidget(cancel);
    buttons->addWidget(add_);
    column->addLayout(buttons);
    showRows();
}

void ComponentPickerDialog::showRows() {
    // With no rows the "No matching items found" label replaces the list.
    const bool none = model_->rowCount() == 0;
    empty_->setVisible(none);
    list_->setVisible(!none);
    // A chosen item is highlighted again only if the new results contain it; it stays chosen even
    // when they do not.
    if (!chosen_) return;
    for (int row = 0; row < model_->rowCount(); ++row)
        if (model_->itemAt(row).id == chosen_->id) list_->setCurrentIndex(model_->index(row, 0));
}

void ComponentPickerDialog::choose(int row) {
    // Out-of-range rows are ignored, keeping any earlier choice.
    if (row < 0 || row >= model_->rowCount()) return;
    chosen_ = model_->itemAt(row);
    add_->setEnabled(true);
    // The model marks the chosen id, so the mark follows the item across searches.
    model_->setMarked(chosen_->id);
    list_->setCurrentIndex(model_->index(row, 0));
}
