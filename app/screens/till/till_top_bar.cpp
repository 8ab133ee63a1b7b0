/*
 * Builds the till's top strip: a cashier block with avatar, store name and cashier line, a
 * ScalePanel in the middle, and sync and printer icons on the right. TillTopBar::refresh restyles
 * and refills all of it from the store settings, the cloud sync state, the printers and the window
 * size. It reruns whenever any of these, or the look, signals a change. Scale readings take the
 * lighter refreshScale path into ScalePanel::refresh, which rebuilds its ScaleChip row only when
 * the enabled slots change and otherwise pushes name, weight, tone and blink state into each chip.
 */
#include "screens/till/till_top_bar.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "providers/devices/printer_test_provider.h"
#include "providers/devices/scale_test_provider.h"
#include "providers/store/inventory_provider.h"
#include "providers/till/till_view_rules.h"
#include "screens/till/till_dialogs.h"
#include "services/cloud/cloud_service.h"
#include "screens/till/till_icons.h"
#include "support/async.h"
#include "support/number_text.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text_field.h"
#include "widgets/elided_label.h"
#include "widgets/look.h"

namespace {

// Changes a copy of the widget's font and writes it back, since font() returns a value and editing
// that copy alone would not reach the widget.
void styleFont(QWidget* w, double pt, bool bold) {
    QFont f = w->font();
    f.setPointSizeF(pt);
    f.setBold(bold);
    w->setFont(f);
}
// A status icon's colour, shaded where needed so it shows on what it stands on (3:1, as for icons).
QColor iconOn(const QColor& ink, const QColor& under) {
    // The ink is shaded against the background laid over the solid page colour, then given back
    // its own alpha, so a half-transparent ink stays half-transparent after shading.
    const QColor shade = ColourRole::readableOn(ink, {ColourRole::over(under, Look::roles().pageSolid)}, 3.0);
    return ColourRole::withAlpha(shade, ink.alphaF());
}

}  // namespace

// ---- Scale chip ----

ScaleChip::ScaleChip(int slot, QWidget* parent) : QWidget(parent), slot_(slot) {
    // The single-shot 500 ms timer detects a long press: a press starts it, a release stops it,
    // and if it fires first it sets the flag that stops the release from emitting a tap.
    setCursor(Qt::PointingHandCursor);
    press_ = new QTimer(this);
    press_->setSingleShot(true);
    press_->setInterval(500);
    connect(press_, &QTimer::timeout, this, [this] {
        longPressFired_ = true;
        emit longPressed(slot_);
    });
}

// Stores the texts and tone that paintEvent draws and sizes the chip 42 or 55 wide by 52 high. The
// animation is only created when blinking turns on and only deleted when it turns off, so repeated
// calls with blinking still true keep one running animation rather than restarting it.
void ScaleChip::setState(const QString& name, const QString& weight, Tone tone, bool blinking, bool narrow) {
    name_ = name;
    weight_ = weight;
    tone_ = tone;
    setFixedSize(narrow ? 42 : 55, 52);
    if (blinking && !blink_) {
        blink_ = new QVariantAnimation(this);
        // Opacity goes 0, then 1, then 0 over one second and loops forever (loop count -1). Each
        // value change repaints the chip, so the dot fades in and out.
        blink_->setKeyValueAt(0.0, 0.0);
        blink_->setKeyValueAt(0.5, 1.0);
        blink_->setKeyValueAt(1.0, 0.0);
        blink_->setDuration(1000);
        blink_->setLoopCount(-1);
        connect(blink_, &QVariantAnimation::valueChanged, this, [this] { update(); });
        blink_->start();
    } else if (!blinking && blink_) {
        delete blink_;
        blink_ = nullptr;
    }
    // Repaints every time, because the name, weight or tone may change even when the blink state
    // does not.
    update();
}

void ScaleChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Green for the scale in use, orange for one that is connected, plain otherwise.
    const ColourRoles& roles = Look::roles();
    // Idle uses the text colour at zero alpha, which means no fill. The two active tones use their
    // colour for both border and text, with a 12% tint of it behind.
    QColor border = roles.fieldBorder, fill = ColourRole::withAlpha(roles.text, 0), text = roles.text;
    if (tone_ == Tone::selected || tone_ == Tone::connected) {
        text = border = tone_ == Tone::selected ? roles.success : roles.warning;
        fill = ColourRole::withAlpha(text, 0.12);
    }
    // Insets the rectangle by one pixel so the 1.5-wide pen is not clipped at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(border, 1.5));
    p.setBrush(fill);
    p.drawRoundedRect(r, 4, 4);
    p.setPen(text);
    QFont f = font();
    f.setBold(true);
    f.setPointSizeF(7);
    p.setFont(f);
    // The name goes at the top in 7 pt bold. The weight goes at the bottom in 10 pt bold
    // monospace, so the digits keep their width as readings change.
    p.drawText(r.adjusted(2, 4, -2, 0), Qt::AlignHCenter | Qt::AlignTop, name_);
    QFont w(QStringLiteral("monospace"));
    w.setStyleHint(QFont::Monospace);
    w.setBold(true);
    w.setPointSizeF(10);
    p.setFont(w);
    p.drawText(r.adjusted(1, 0, -1, -5), Qt::AlignHCenter | Qt::AlignBottom, weight_);
    // The data dot is a 4 px circle near the top-right corner, and its opacity follows the blink
    // animation's current value.
    if (blink_) {
        p.setOpacity(blink_->currentValue().toDouble());
        p.setPen(Qt::NoPen);
        p.setBrush(roles.success);
        p.drawEllipse(QRectF(width() - 7, 3, 4, 4));
    }
}

void ScaleChip::mousePressEvent(QMouseEvent* event) {
    // Only the left button counts. The flag is cleared so that a long press from an earlier press
    // cannot suppress this tap.
    if (event->button() != Qt::LeftButton) return;
    longPressFired_ = false;
    press_->start();
}

void ScaleChip::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    press_->stop();
    // A tap needs the timer not to have fired and the release to land inside the chip, so dragging
    // off the chip cancels it. Example: release inside after 300 ms gives tapped; holding 600 ms
    // gives longPressed at 500 ms and no tapped on release.
    if (!longPressFired_ && rect().contains(event->position().toPoint())) emit tapped(slot_);
    longPressFired_ = false;
}

// ---- Top bar ----

TillTopBar::TillTopBar(InventoryProvider& store, ScaleTestProvider* scales, QWidget* parent)
    : QFrame(parent), store_(store), scales_(scales) {
    setObjectName(QStringLiteral("tillTopBar"));
    // One outer layout holds a single inner panel. Refresh switches that panel between a padded
    // card (scales on) and a transparent, unpadded style.
    auto* outer = new QHBoxLayout(this);
    panel_ = new QFrame(this);
    panel_->setObjectName(QStringLiteral("tillTopPanel"));
    outer->addWidget(panel_);
    auto* row = new QHBoxLayout(panel_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    cashierBlock_ = new QWidget(panel_);
    auto* cb = new QHBoxLayout(cashierBlock_);
    cb->setContentsMargins(0, 0, 0, 0);
    cb->setSpacing(10);
    avatar_ = new QLabel(cashierBlock_);
    avatar_->setFixedSize(36, 36);
    avatar_->setAlignment(Qt::AlignCenter);
    styleFont(avatar_, 13, true);
    Look::setKind(avatar_, QStringLiteral("avatar"));
    cb->addWidget(avatar_);
    auto* names = new QVBoxLayout();
    names->setSpacing(0);
    storeName_ = new ElidedLabel(cashierBlock_);
    storeName_->setObjectName(QStringLiteral("topBarStoreName"));
    cashier_ = new QLabel(cashierBlock_);
    cashier_->setObjectName(QStringLiteral("topBarCashier"));
    names->addWidget(storeName_);
    names->addWidget(cashier_);
    cb->addLayout(names);
    row->addWidget(cashierBlock_);
    // The stretches on both sides keep the scale panel centred between the cashier block and the
    // icons.
    row->addStretch(1);

    scalePanel_ = new ScalePanel(scales_, QStringLiteral("-----"), panel_);
    row->addWidget(scalePanel_, 0);
    row->addStretch(1);

    icons_ = new QWidget(panel_);
    auto* il = new QHBoxLayout(icons_);
    il->setContentsMargins(0, 0, 0, 0);
    il->setSpacing(8);
    sync_ = new QLabel(icons_);
    receipt_ = new QLabel(icons_);
    receipt_->setToolTip(QStringLiteral("Receipt printer"));
    label_ = new QLabel(icons_);
    label_->setToolTip(QStringLiteral("Label printer"));
    // The band's colour shows through the labels (the theme fills labels otherwise).
    Look::setKind(icons_, QStringLiteral("transparent"));
    cashierBlock_->setAttribute(Qt::WA_TranslucentBackground);
    il->addWidget(sync_);
    il->addWidget(receipt_);
    il->addWidget(label_);
    row->addWidget(icons_);

    // Store changes, sync state changes, printer changes (wired in setPrinters) and look changes
    // all rerun the full refresh.
    connect(&store_, &InventoryProvider::changed, this, &TillTopBar::refresh);
    connect(&CloudService::instance(), &CloudService::syncStateChanged, this, &TillTopBar::refresh);
    // Readings come many times a second: they redraw the weight and the chips alone.
    if (scales_) connect(scales_, &ScaleTestProvider::changed, this, &TillTopBar::refreshScale);
    styleFont(storeName_, 8, true);
    styleFont(cashier_, 12, true);
    Look::setKind(this, QStringLiteral("till-bar"));
    // A look change also repaints each chip, since chips read the colour roles only while
    // painting.
    connect(&Look::instance(), &Look::changed, this, [this] {
        refresh();
        for (auto* chip : scalePanel_->chips()) chip->update();
    });
    // The first fill uses the default 1280×800 size until setWindowSize is called.
    refresh();
}

// Keeps the size that refresh turns into the narrow and wide forms, and applies it at once.
void TillTopBar::setWindowSize(QSize size) {
    size_ = size;
    refresh();
}

void TillTopBar::refresh() {
    const ColourRoles& r = Look::roles();
    const bool scales = store_.settings().isScalesSystemEnabled;
    // Narrow means under 380 px wide; wide needs both sides over 600. Example: 1280×800 is wide
    // and not narrow, 800×500 is neither, and 360×640 is narrow only.
    const bool isNarrow = size_.width() < 380;
    const bool isWide = qMin(size_.width(), size_.height()) > 600;
    // With the scales the names sit on the panel's card, else on the theme colour of the bar.
    const QString textKind = scales ? QStringLiteral("body") : QStringLiteral("on-primary");
    const QColor under = scales ? r.dialog : r.primary;

    // With scales, the bar gets a card-styled panel whose padding grows in the wide form. Without
    // scales, the panel is transparent and unpadded, so its contents sit directly on the bar.
    if (scales) {
        layout()->setContentsMargins(isWide ? 16 : 10, isWide ? 10 : 8, isWide ? 16 : 10, isWide ? 10 : 8);
        Look::setKind(panel_, QStringLiteral("till-panel"));
        panel_->layout()->setContentsMargins(isWide ? 14 : 8, isWide ? 12 : 6, isWide ? 14 : 8, isWide ? 12 : 6);
    } else {
        layout()->setContentsMargins(isWide ? 16 : 10, 8, isWide ? 16 : 10, 8);
        Look::setKind(panel_, QStringLiteral("transparent"));
        panel_->layout()->setContentsMargins(0, 0, 0, 0);
    }

    const auto& cashier = store_.currentCashier();
    // The cashier block shows only in the wide form. The avatar shows only when there is a current
    // cashier, using the upper-cased first letter of the name, or U for an empty name.
    cashierBlock_->setVisible(isWide);
    avatar_->setVisible(cashier.has_value());
    if (cashier) avatar_->setText(cashier->name.isEmpty() ? QStringLiteral("U") : cashier->name.left(1).toUpper());
    storeName_->setText(till_view::storeNameLine(store_.settings().storeName));
    Look::setKind(storeName_, textKind);
    cashier_->setText(till_view::cashierLine(cashier ? std::optional<QString>(cashier->name) : std::nullopt));
    Look::setKind(cashier_, textKind);

    scalePanel_->setVisible(scales);
    scalePanel_->setNarrow(isNarrow);
    // Weight and unit point sizes are 32/12 wide, 18/6 narrow and 22/7 otherwise. They take effect
    // on the next ScalePanel::refresh, which refreshScale runs when scales are enabled.
    scalePanel_->setWeightSize(isWide ? 32 : (isNarrow ? 18 : 22), isWide ? 12 : (isNarrow ? 6 : 7));
    refreshScale();

    // The status icons hide only when scales are on and the window is not wide, which leaves room
    // for the scale panel.
    icons_->setVisible(!scales || isWide);
    const bool syncing = CloudService::instance().isSyncing();
    // Each icon is shaded for the colour it sits on: the dialog card with scales, the primary bar
    // without them.
    sync_->setPixmap(syncing ? TillIcons::pixmap(TillIcon::sync, iconOn(r.warning, under), 14)
                             : TillIcons::pixmap(TillIcon::cloudDone, iconOn(r.success, under), 14));
    sync_->setToolTip(syncing ? QStringLiteral("Syncing") : QStringLiteral("Synced"));
    const bool labelMode = store_.settings().labelPrintingMode;
    // Without a printer provider, both printers are drawn as not linked.
    const bool receiptLinked = printers_ && printers_->isReceiptConnected();
    const bool labelLinked = printers_ && printers_->isLabelConnected;
    // An unlinked printer is drawn at half alpha, in the danger colour for the receipt printer and
    // the muted colour for the label printer, before iconOn shades it.
    receipt_->setPixmap(TillIcons::pixmap(
        TillIcon::receipt, receiptLinked ? iconOn(r.success, under) : iconOn(ColourRole::withAlpha(r.danger, 0.5), under), 14));
    label_->setPixmap(TillIcons::pixmap(
        TillIcon::label, labelLinked ? iconOn(r.info, under) : iconOn(ColourRole::withAlpha(r.muted, 0.5), under), 14));
    // Each label's opacity effect is created once and reused on later refreshes. The printer the
    // current mode does not use is dimmed to 0.3: the receipt printer in label printing mode, the
    // label printer otherwise.
    auto* receiptFx = qobject_cast<QGraphicsOpacityEffect*>(receipt_->graphicsEffect());
    if (!receiptFx) receipt_->setGraphicsEffect(receiptFx = new QGraphicsOpacityEffect(receipt_));
    receiptFx->setOpacity(labelMode ? 0.3 : 1.0);
    auto* labelFx = qobject_cast<QGraphicsOpacityEffect*>(label_->graphicsEffect());
    if (!labelFx) label_->setGraphicsEffect(labelFx = new QGraphicsOpacityEffect(label_));
    labelFx->setOpacity(labelMode ? 1.0 : 0.3);
}

void TillTopBar::setPrinters(PrinterTestProvider* printers) {
    // Removes every connection from the old provider to this bar before linking the new one, so a
    // replaced provider no longer triggers refresh.
    if (printers_) disconnect(printers_, nullptr, this, nullptr);
    printers_ = printers;
    if (printers_) connect(printers_, &PrinterTestProvider::changed, this, &TillTopBar::refresh);
    refresh();
}

void TillTopBar::refreshScale() {
    // Skipped while the scales system is off, since the panel is hidden then, even though readings
    // keep arriving.
    if (store_.settings().isScalesSystemEnabled) scalePanel_->refresh();
}

// These accessors pass straight through to the scale panel's own widgets.
QList<ScaleChip*> TillTopBar::scaleChips() const { return scalePanel_->chips(); }
QPushButton* TillTopBar::zeroButton() const { return scalePanel_->zeroButton(); }
QPushButton* TillTopBar::tareButton() const { return scalePanel_->tareButton(); }
QLabel* TillTopBar::netWeightCaption() const { return scalePanel_->caption(); }
QLabel* TillTopBar::netWeight() const { return scalePanel_->netWeight(); }
void TillTopBar::showRenameDialog(int slot) { scalePanel_->showRenameDialog(slot); }

// ---- Scale panel ----

ScalePanel::ScalePanel(ScaleTestProvider* scales, QString noReading, QWidget* parent)
    : QWidget(parent), scales_(scales), noReading_(std::move(noReading)) {
    // Left to right: the chip row, ZERO, TARE, then the caption stacked over the net weight.
    auto* sp = new QHBoxLayout(this);
    sp->setContentsMargins(0, 0, 0, 0);
    sp->setSpacing(4);
    chipRow_ = new QWidget(this);
    auto* chips = new QHBoxLayout(chipRow_);
    chips->setContentsMargins(4, 0, 4, 0);
    chips->setSpacing(4);
    sp->addWidget(chipRow_);
    zero_ = new QPushButton(QStringLiteral("ZERO"), this);
    Look::setKind(zero_, QStringLiteral("weigh-bar-neutral"));
    tare_ = new QPushButton(QStringLiteral("TARE"), this);
    Look::setKind(tare_, QStringLiteral("weigh-bar-warning"));
    zero_->setObjectName(QStringLiteral("topBarZero"));
    tare_->setObjectName(QStringLiteral("topBarTare"));
    // Without a scales provider the buttons are disabled. The click handlers check again because
    // scales_ is a QPointer that becomes null if the provider is destroyed.
    zero_->setEnabled(scales_ != nullptr);
    tare_->setEnabled(scales_ != nullptr);
    connect(zero_, &QPushButton::clicked, this, [this] {
        // The zero or tare task goes to startDetached with a failure prefix, so the click handler
        // does not wait on the scale.
        if (scales_) startDetached(scales_->zero(), QStringLiteral("Zero failed:"));
    });
    connect(tare_, &QPushButton::clicked, this, [this] {
        if (scales_) startDetached(scales_->tare(), QStringLiteral("Tare failed:"));
    });
    sp->addWidget(zero_);
    sp->addWidget(tare_);
    auto* weightCol = new QVBoxLayout();
    weightCol->setSpacing(0);
    netCaption_ = new QLabel(QStringLiteral("NET WEIGHT"), this);
    styleFont(netCaption_, 7, true);
    Look::setKind(netCaption_, QStringLiteral("muted"));
    net_ = new QLabel(this);
    net_->setTextFormat(Qt::RichText);  // our own markup around the digits
    net_->setObjectName(QStringLiteral("topBarNetWeight"));
    Look::setKind(net_, QStringLiteral("body"));
    weightCol->addWidget(netCaption_);
    weightCol->addWidget(net_);
    sp->addSpacing(8);
    sp->addLayout(weightCol);
    // These defaults match the in-between form that refresh picks when the window is neither
    // narrow nor wide.
    setWeightSize(22, 7);
}

void ScalePanel::setNarrow(bool narrow) {
    // The 7-character name cut applies on the next refresh, which reads narrow_.
    narrow_ = narrow;
    zero_->setText(narrow ? QStringLiteral("Z") : QStringLiteral("ZERO"));
    tare_->setText(narrow ? QStringLiteral("T") : QStringLiteral("TARE"));
    netCaption_->setVisible(!narrow);
}

void ScalePanel::setWeightSize(int weightPt, int unitPt) {
    // The sizes are kept as dynamic properties on the net label and only show once refresh next
    // rebuilds its rich text.
    net_->setProperty("weightPointSize", weightPt);
    net_->setProperty("unitPointSize", unitPt);
}

void ScalePanel::refresh() {
    // The selected scale's weight shows, at that scale's decimals, only while its data flows;
    // otherwise the noReading text shows.
    const QString digits = scales_ && scales_->isDataFlowing() ? toFixed(scales_->netWeight(), scales_->decimals())
                                                               : noReading_;
    net_->setText(QStringLiteral("<span style='font-family: monospace; font-size: %1pt; font-weight: bold;'>%3</span>"
                                 "<span style='font-size: %2pt;'> kg</span>")
                      .arg(net_->property("weightPointSize").toInt())
                      .arg(net_->property("unitPointSize").toInt())
                      .arg(digits));

    // Collects the indices of enabled slots, in the provider's order.
    QList<int> enabled;
    if (scales_)
        for (const auto& slot : scales_->connections())
            if (slot.config.isEnabled) enabled << slot.index;
    QList<int> shown;
    for (auto* chip : chips_) shown << chip->slot();
    // The row is rebuilt only when the enabled slots differ from the shown chips, including their
    // order. Otherwise the existing chips are just updated, which keeps their blink animations and
    // any press in progress.
    if (shown != enabled) {
        auto* row = chipRow_->layout();
        // Taking item 0 until none is left removes every item, chips and the old divider alike,
        // and deletes both each widget and its layout item.
        while (auto* item = row->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        chips_.clear();
        for (int index : enabled) {
            auto* chip = new ScaleChip(index, chipRow_);
            connect(chip, &ScaleChip::tapped, this, [this](int slot) {
                if (scales_) scales_->setSelectedScaleIndex(slot);
            });
            connect(chip, &ScaleChip::longPressed, this, &ScalePanel::showRenameDialog);
            row->addWidget(chip);
            chips_ << chip;
        }
        // A 1×50 divider after the chips separates them from the buttons; no divider is added when
        // there are no chips.
        if (!enabled.isEmpty()) {
            auto* divider = new QFrame(chipRow_);
            divider->setFixedSize(1, 50);
            Look::setKind(divider, QStringLiteral("divider"));
            row->addWidget(divider);
        }
    }
    chipRow_->setVisible(!enabled.isEmpty());
    for (auto* chip : chips_) {
        const ScaleConnection& slot = scales_->scale(chip->slot());
        QString name = slot.config.name.toUpper();
        // Names are upper-cased. In the narrow form, a name of 8 or more characters keeps its
        // first 7 plus an ellipsis, e.g. KITCHENSCALE becomes KITCHEN...
        if (narrow_ && name.size() >= 8) name = name.left(7) + QStringLiteral("...");
        // The selected slot takes the selected tone even when it is disconnected. Otherwise a
        // connected slot gets the connected tone and any other slot is idle.
        const auto tone = slot.index == scales_->selectedScaleIndex() ? ScaleChip::Tone::selected
                          : slot.isConnected                        ? ScaleChip::Tone::connected
                                                                    : ScaleChip::Tone::idle;
        const QString weight = slot.isDataFlowing ? toFixed(slot.netWeight(), slot.decimals) : noReading_;
        // The dot blinks only while the slot is both connected and receiving data.
        chip->setState(name, weight, tone, slot.isConnected && slot.isDataFlowing, narrow_);
    }
}

void ScalePanel::showRenameDialog(int slot) {
    // Only slots 0 to 2 can be renamed, and only while a scales provider exists. The title numbers
    // them from 1.
    if (!scales_ || slot < 0 || slot > 2) return;
    auto* frame = new TillDialogFrame(QStringLiteral("Rename Scale %1").arg(slot + 1));
    // The field starts with the current name. The controller is parented to the frame, so it goes
    // with the dialog.
    auto* name = new TextEditingController(scales_->scale(slot).config.name, frame);
    AppTextFieldParams p;
    p.controller = name;
    p.decoration.labelText = QStringLiteral("Scale Name");
    p.autofocus = true;
    auto* field = new AppTextField(p, frame);
    field->setObjectName(QStringLiteral("scaleNameField"));
    frame->body()->addWidget(field);
    auto* cancel = frame->addButton(QStringLiteral("CANCEL"), false);
    auto* rename = frame->addButton(QStringLiteral("RENAME"), true);
    rename->setObjectName(QStringLiteral("scaleRenameConfirm"));
    // The handlers reach the frame through a QPointer and use it as their context object, so they
    // are dropped along with it.
    QPointer<TillDialogFrame> f(frame);
    connect(cancel, &QPushButton::clicked, frame, [f] { AppDialog::of(f)->done(); });
    connect(rename, &QPushButton::clicked, frame, [this, f, name, slot] {
        const QString text = name->text();
        // An empty name, or a provider that has gone since the dialog opened, leaves the dialog
        // open and changes nothing.
        if (text.isEmpty() || !scales_) return;
        scales_->setScaleName(slot, text);
        AppDialog::of(f)->done(true);
    });
    AppDialogOptions options;
    // The dialog can be dismissed by tapping outside it, and it is at most 400 wide.
    options.barrierDismissible = true;
    options.maxWidth = 400;
    AppDialog::show(this, frame, options);
}
