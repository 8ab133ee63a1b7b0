/*
 * Builds the scale page once in build(), then keeps it in step with the scale service through
 * refresh(). refresh() runs when the scale service or the inventory service signals a change, when
 * the tab changes, after a slot is picked and after an import; each time it re-reads every value.
 * Buttons, slot cards, port cards and the config tab's requests start coroutines on the scale
 * service without awaiting them. The longer flows (handshake, forget, export, import) show
 * AppDialog dialogs and re-check a QPointer to the screen after each await, because the screen can
 * be destroyed while a flow is suspended. The file dialogs and the handshake hold time are
 * process-wide statics that the static setters replace for every screen.
 */
#include "screens/devices/scale_test_screen.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStringDecoder>
#include <QTabBar>
#include <QVBoxLayout>
#include <QCoro/QCoroTimer>

#include "providers/devices/printer_test_provider.h"
#include "providers/devices/scale_settings_rules.h"
#include "providers/devices/scale_test_provider.h"
#include "providers/shell/theme_provider.h"
#include "providers/store/inventory_provider.h"
#include "screens/devices/scale_config_tab.h"
#include "support/async.h"
#include "support/worker.h"
#include "widgets/app_alert.h"
#include "widgets/app_dialog.h"
#include "widgets/look.h"
#include "widgets/shell_icons.h"

using namespace deviceparts;

// One slot of the selector: its number, its weight or "OFF", and its on/off switch.
class ScaleSlotCard : public QFrame {
public:
    // Lays out the title and weight in a column on the left, with the enabled switch on the right;
    // index 0 is titled "SLOT 1".
    ScaleSlotCard(int index, QWidget* parent) : QFrame(parent), index_(index) {
        setObjectName(QStringLiteral("slotCard"));
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 12, 12, 12);
        auto* texts = new QVBoxLayout;
        title_ = new QLabel(QStringLiteral("SLOT ") + QString::number(index + 1), this);
        QFont f = title_->font();
        f.setBold(true);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
        f.setPointSizeF(9);
        title_->setFont(f);
        weight_ = new QLabel(this);
        QFont wf = weight_->font();
        wf.setBold(true);
        wf.setPointSizeF(14);
        weight_->setFont(wf);
        texts->addWidget(title_);
        texts->addWidget(weight_);
        row->addLayout(texts, 1);
        switch_ = new QCheckBox(this);
        switch_->setCursor(Qt::PointingHandCursor);
        row->addWidget(switch_);
    }
    QCheckBox* enabledSwitch() const { return switch_; }
    QString weightText() const { return weight_->text(); }
    std::function<void()> onTap;

    // The weight label is muted while the slot is disconnected, whatever the selection; a
    // connected slot is primary when selected and success otherwise. The switch is set under a
    // QSignalBlocker so that syncing it does not emit toggled, which would call setScaleEnabled
    // back into the service through the screen's connection.
    void refresh(const ScaleConnection& slot, bool selected) {
        setTextIfChanged(weight_, scalepage::slotWeight(slot));
        Look::setKind(title_, selected ? QStringLiteral("primary") : QStringLiteral("muted"));
        Look::setKind(weight_, !slot.isConnected ? QStringLiteral("muted")
                               : selected        ? QStringLiteral("primary")
                                                 : QStringLiteral("success"));
        Look::setKind(this, selected ? QStringLiteral("wash-primary") : QStringLiteral("outlined-card"));
        // Only touches the switch when it differs, so an unchanged refresh does no work on it.
        if (switch_->isChecked() != slot.config.isEnabled) {
            const QSignalBlocker block(switch_);
            switch_->setChecked(slot.config.isEnabled);
        }
    }

protected:
    // Fires only for a left-button release that ends inside the card, so pressing and then
    // dragging off the card cancels the tap. onTap may be unset, so it is checked first.
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->pos()) && onTap) onTap();
    }

private:
    int index_;
    QLabel* title_;
    QLabel* weight_;
    QCheckBox* switch_;
};

namespace {

// This function-local static is built on first use and shared by all screens. An empty save or
// open member makes the flows fall back to the built-in QFileDialog helpers below.
ScaleTestScreen::FilePicker& filePicker() {
    static ScaleTestScreen::FilePicker picker;
    return picker;
}
// Defaults to 800 ms for every screen until setHandshakeHoldMs changes it.
int& handshakeHoldMs() {
    static int ms = 800;
    return ms;
}

// Uses Qt's own dialog, not the native one. exec() runs a local event loop, so the coroutine is
// not suspended while the dialog is open. Returns nullopt when the dialog is cancelled or nothing
// is selected; otherwise it returns the first selected file.
QCoro::Task<std::optional<QString>> dialogSave(QWidget* context, QString title, QString suggested) {
    QFileDialog dialog(context, title);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.selectFile(suggested);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) co_return std::nullopt;
    co_return dialog.selectedFiles().first();
}

// ExistingFile mode only accepts a file that already exists; a cancel or an empty selection yields
// nullopt.
QCoro::Task<std::optional<QString>> dialogOpen(QWidget* context) {
    QFileDialog dialog(context);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) co_return std::nullopt;
    co_return dialog.selectedFiles().first();
}

// Gives every dialog action the same minimum height of 36.
QPushButton* dialogButton(const QString& text, const QString& kind, QWidget* parent) {
    QPushButton* b = UiKit::button(text, kind, parent);
    b->setMinimumHeight(36);
    return b;
}

// Title, text and two actions; true only for the confirming one.
QCoro::Task<bool> confirm(QWidget* context, QString title, QString text, QString action) {
    // Cancel closes the dialog with false and the action button closes it with true.
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(24, 20, 24, 12);
    auto* heading = new QLabel(title, content);
    QFont f = heading->font();
    f.setBold(true);
    f.setPointSizeF(13);
    heading->setFont(f);
    auto* body = new QLabel(text, content);
    body->setWordWrap(true);
    v->addWidget(heading);
    v->addWidget(body);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancel = dialogButton(QStringLiteral("CANCEL"), QStringLiteral("neutral-text"), content);
    auto* go = dialogButton(action, QStringLiteral("danger-text"), content);
    // The button is the connection's context, so the lambda is dropped when the button is
    // destroyed. AppDialog::of finds the dialog that holds the button.
    QObject::connect(cancel, &QPushButton::clicked, cancel, [cancel] { AppDialog::of(cancel)->done(false); });
    QObject::connect(go, &QPushButton::clicked, go, [go] { AppDialog::of(go)->done(true); });
    actions->addWidget(cancel);
    actions->addWidget(go);
    v->addLayout(actions);
    const QVariant result = co_await AppDialog::exec(context, content);
    // A result that is not valid, for example when the dialog is closed without pressing either
    // button, counts as declined.
    co_return result.isValid() && result.toBool();
}

}  // namespace

// The new picker is used by every later export and import on every screen.
void ScaleTestScreen::setFilePicker(FilePicker picker) { filePicker() = std::move(picker); }
void ScaleTestScreen::setHandshakeHoldMs(int ms) { handshakeHoldMs() = ms; }

// Uses the application-wide scale and printer services.
ScaleTestScreen::ScaleTestScreen(QWidget* parent)
    : ScaleTestScreen(ScaleTestProvider::instance(), PrinterTestProvider::instance(), parent) {}

ScaleTestScreen::ScaleTestScreen(ScaleTestProvider& scales, PrinterTestProvider& printers, QWidget* parent)
    : QWidget(parent), scales_(scales), printers_(printers) {
    // build() has to run before the connections and the first refresh(), because refresh()
    // dereferences the widgets that build() creates.
    build();
    connect(&scales_, &ScaleTestProvider::changed, this, &ScaleTestScreen::refresh);
    connect(&InventoryProvider::instance(), &InventoryProvider::changed, this, &ScaleTestScreen::refresh);
    refresh();
}

// Puts the whole page in a resizable scroll area. content_ keeps its side margins so that
// resizeEvent can change them later.
void ScaleTestScreen::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* area = new QScrollArea(this);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget;
    area->setWidget(page);
    Look::setKind(area, QStringLiteral("transparent"));
    outer->addWidget(area);
    content_ = new QVBoxLayout(page);
    // margin_ stays at its initial value (24) until the first resizeEvent recomputes it from the
    // width.
    content_->setContentsMargins(margin_, 16, margin_, 24);
    content_->setSpacing(12);

    // Header.
    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    auto* title = new QLabel(QStringLiteral("Scale Integration"), page);
    QFont tf = title->font();
    tf.setPointSizeF(18);
    tf.setBold(true);
    title->setFont(tf);
    headerLine_ = new QLabel(page);
    Look::setKind(headerLine_, QStringLiteral("muted"));
    titles->addWidget(title);
    titles->addWidget(headerLine_);
    header->addLayout(titles, 1);
    zero_ = new ActionButton(QStringLiteral("ZERO"), page);
    tare_ = new ActionButton(QStringLiteral("TARE"), page);
    zero_->setMinimumWidth(96);
    tare_->setMinimumWidth(96);
    // Starts the service's zero (or tare) coroutine and returns at once; the result shows up
    // through the service's change notifications.
    connect(zero_, &QPushButton::clicked, this, [this] { startDetached(scales_.zero(), QStringLiteral("Zero failed:")); });
    connect(tare_, &QPushButton::clicked, this, [this] { startDetached(scales_.tare(), QStringLiteral("Tare failed:")); });
    header->addWidget(zero_);
    header->addWidget(tare_);
    content_->addLayout(header);

    // Slot selector.
    auto* slotRow = new QHBoxLayout;
    // Three cards, one per entry of slots_.
    for (int i = 0; i < 3; ++i) {
        auto* card = new ScaleSlotCard(i, page);
        // Tapping a card selects its slot. The switch instead enables or disables slot i whatever
        // the selected slot is.
        card->onTap = [this, i] { selectSlot(i); };
        // Only user clicks reach this handler, because refresh() blocks the switch's signals while
        // syncing it.
        connect(card->enabledSwitch(), &QCheckBox::toggled, this, [this, i](bool on) { scales_.setScaleEnabled(i, on); });
        slots_[i] = card;
        slotRow->addWidget(card, 1);
    }
    content_->addLayout(slotRow);

    // Live weight.
    auto* live = new QFrame(page);
    live->setObjectName(QStringLiteral("liveWeight"));
    Look::setKind(live, QStringLiteral("wash-primary"));
    auto* lh = new QHBoxLayout(live);
    lh->setContentsMargins(24, 16, 24, 16);
    weight_ = new QLabel(live);
    QFont wf = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    wf.setPointSizeF(34);
    wf.setBold(true);
    weight_->setFont(wf);
    Look::setKind(weight_, QStringLiteral("primary"));
    auto* kg = new QLabel(QStringLiteral("KG"), live);
    QFont kf = kg->font();
    kf.setPointSizeF(14);
    kf.setBold(true);
    kg->setFont(kf);
    Look::setKind(kg, QStringLiteral("primary"));
    lh->addWidget(weight_);
    lh->addWidget(kg, 0, Qt::AlignBottom);
    lh->addStretch(1);
    stableIcon_ = new QLabel(live);
    stableText_ = new QLabel(live);
    QFont sf = stableText_->font();
    sf.setBold(true);
    sf.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    stableText_->setFont(sf);
    lh->addWidget(stableIcon_);
    lh->addWidget(stableText_);
    content_->addWidget(live);

    // Tabs.
    tabs_ = new QTabBar(page);
    tabs_->addTab(QStringLiteral("SERIAL"));
    tabs_->addTab(QStringLiteral("CONFIG"));
    content_->addWidget(innerTabRow(tabs_, page));

    serial_ = new QWidget(page);
    auto* sv = new QVBoxLayout(serial_);
    sv->setContentsMargins(0, 0, 0, 0);
    sv->addWidget(sectionHeader(QStringLiteral("WINDOWS SERIAL PORT SCAN"), serial_));
    scan_ = new ActionButton(QStringLiteral("REFRESH COM PORTS"), serial_);
    connect(scan_, &QPushButton::clicked, this,
            [this] { startDetached(scales_.scanUartPorts(), QStringLiteral("Port scan failed:")); });
    sv->addWidget(scan_);
    portList_ = new QVBoxLayout;
    portList_->setSpacing(8);
    sv->addLayout(portList_);
    content_->addWidget(serial_);

    config_ = new ScaleConfigTab(scales_, page);
    config_->hide();
    content_->addWidget(config_);
    connect(config_, &ScaleConfigTab::forgetRequested, this, [this] { startDetached(_forget()); });
    connect(config_, &ScaleConfigTab::exportRequested, this, [this] { startDetached(_handleExport()); });
    connect(config_, &ScaleConfigTab::importRequested, this, [this] { startDetached(_handleImport()); });
    // Visibility is switched before refresh(), because refresh() only updates the config tab while
    // it is visible.
    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
        serial_->setVisible(index == 0);
        config_->setVisible(index == 1);
        refresh();
    });

    // Bus log.
    auto* console = new QFrame(page);
    console->setObjectName(QStringLiteral("busLog"));
    console->setFixedHeight(180);
    Look::setKind(console, QStringLiteral("outlined-card"));
    auto* cv = new QVBoxLayout(console);
    cv->setContentsMargins(12, 6, 12, 8);
    auto* strip = new QHBoxLayout;
    auto* logTitle = new QLabel(QStringLiteral("BUS LOGS"), console);
    Look::setFont(logTitle, 10, true, 1);
    purge_ = UiKit::button(QStringLiteral("PURGE"), QStringLiteral("text"), console);
    // Clears the service's log; the console empties once refresh() sees an empty receivedData().
    connect(purge_, &QPushButton::clicked, this, [this] { scales_.clearReceivedData(); });
    strip->addWidget(logTitle);
    strip->addStretch(1);
    strip->addWidget(purge_);
    cv->addLayout(strip);
    log_ = new QPlainTextEdit(console);
    log_->setReadOnly(true);
    log_->setFrameShape(QFrame::NoFrame);
    // NoWrap keeps each log entry on a single line.
    log_->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(9);
    log_->setFont(mono);
    Look::setKind(log_, QStringLiteral("transparent"));
    cv->addWidget(log_);
    content_->addWidget(console);
    content_->addStretch(1);
}

// The service is updated first, so that updateControllers() reads the newly selected slot. The
// fields are refilled here explicitly because the config tab's refresh() never rewrites field
// texts.
void ScaleTestScreen::selectSlot(int index) {
    scales_.setSelectedScaleIndex(index);
    config_->clearProfile();
    config_->updateControllers();
    refresh();
}

QString ScaleTestScreen::headerText() const { return headerLine_->text(); }
QString ScaleTestScreen::slotWeightText(int index) const { return slots_.at(index)->weightText(); }

// The cashier's editing right decides whether the scan button, the port cards and the config tab
// can be used.
void ScaleTestScreen::refresh() {
    const bool canEdit = devicepages::canEdit(InventoryProvider::instance().currentCashier());
    const ScaleConnection& selected = scales_.selected();
    setTextIfChanged(headerLine_, scalepage::headerLine(scales_.selectedScaleIndex(), selected.isConnected,
                                                        selected.connectedDeviceName));
    // Only the card whose index equals the service's selected index is drawn as selected.
    for (int i = 0; i < 3; ++i) slots_[i]->refresh(scales_.scale(i), i == scales_.selectedScaleIndex());
    setTextIfChanged(weight_, scalepage::liveWeight(scales_.netWeight()));
    const bool stable = scales_.isStable();
    setTextIfChanged(stableText_, stable ? QStringLiteral("STABLE") : QStringLiteral("SCANNING"));
    setTextIfChanged(stableIcon_, stable ? QStringLiteral("✔") : QStringLiteral("○"));
    // A stable weight shows green.
    for (QLabel* l : {stableText_, stableIcon_}) Look::setKind(l, stable ? QStringLiteral("success") : QStringLiteral("muted"));
    // The scan button is disabled while a scan is running, and also whenever the cashier may not
    // edit.
    scan_->setBusy(scales_.isScanningUart(), QStringLiteral("SCANNING..."));
    scan_->setEnabled(canEdit && !scales_.isScanningUart());
    refreshPorts(canEdit);
    // isVisibleTo(this) judges visibility relative to the screen, so it still works when the
    // screen itself is not shown. A hidden config tab catches up when the tab switch calls
    // refresh().
    if (config_->isVisibleTo(this)) config_->refresh(canEdit);

    const QStringList entries = scales_.receivedData();
    // The log text is only reset when the entries change, so unrelated refreshes leave the
    // console's scroll position and selection alone.
    if (entries != shownLog_) {
        shownLog_ = entries;
        log_->setPlainText(entries.join(QLatin1Char('\n')));
    }
}

// The port cards are rebuilt only when the list of port names changes. Their state is updated on
// every call.
void ScaleTestScreen::refreshPorts(bool canEdit) {
    if (scales_.uartPorts() != shownPorts_) {
        shownPorts_ = scales_.uartPorts();
        // takeAt(0) empties the layout item by item; each widget is deleted, then its layout item.
        while (QLayoutItem* item = portList_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        portCards_.clear();
        for (const QString& port : shownPorts_) {
            auto* card = new DeviceCard(port, QStringLiteral("Windows Win32 Serial Bridge"));
            // The port is captured by value, so each card connects to the port it was built for
            // even after the list changes.
            connect(card->connectButton(), &QPushButton::clicked, this, [this, port] { startDetached(_connectWithFeedback(port)); });
            portList_->addWidget(card);
            portCards_.append(card);
        }
    }
    // Every card gets the same state: while any connection is in progress, all cards reflect it.
    for (auto* card : portCards_) card->setState(scales_.isConnecting(), canEdit);
}

void ScaleTestScreen::snack(const QString& text) { AppAlert::showSnackBar(this, text); }

// Shows a handshake dialog that cannot be dismissed, with a spinner and the service's live
// connection status, while the connect runs. On success the dialog stays open for the hold time
// and then closes. On failure it closes at once and a failure box is awaited until dismissed.
QCoro::Task<> ScaleTestScreen::_connectWithFeedback(QString port) {
    // Re-checked after each await, since the screen may be deleted while the connect is pending.
    QPointer<ScaleTestScreen> self(this);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("handshake"));
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(32, 28, 32, 28);
    v->setSpacing(14);
    auto* spin = new Spinner(36, content);

    v->addWidget(spin, 0, Qt::AlignHCenter);
    auto* title = new QLabel(QStringLiteral("Hardware Handshake"), content);
    QFont f = title->font();
    f.setBold(true);
    f.setPointSizeF(13);
    title->setFont(f);
    v->addWidget(title, 0, Qt::AlignHCenter);
    auto* status = new QLabel(content);
    status->setObjectName(QStringLiteral("handshakeStatus"));
    status->setAlignment(Qt::AlignCenter);
    status->setWordWrap(true);
    Look::setKind(status, QStringLiteral("primary"));
    v->addWidget(status);
    // The status label reads "Initializing..." until the service reports a connection status.
    const auto follow = [this, status] {
        setTextIfChanged(status, scales_.connectionStatus().value_or(QStringLiteral("Initializing...")));
    };
    follow();
    // The label is the connection's context, so the updates stop when the dialog's content is
    // destroyed.
    connect(&scales_, &ScaleTestProvider::changed, status, follow);
    AppDialogOptions options;
    options.barrierDismissible = false;
    options.maxWidth = 360;
    // Held as a QPointer because the dialog may already be gone by the time the connect finishes.
    QPointer<AppDialog> dialog = AppDialog::show(this, content, options);

    std::optional<QString> failure;
    // Any exception becomes the failure text; no failure text means the connect succeeded.
    try {
        co_await scales_.connectWindowsSerialScale(port);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    // If the screen is gone, neither the hold nor the failure box is shown.
    if (!self) co_return;
    if (!failure) {
        // Keeps the success state visible for handshakeHoldMs() (800 ms by default) before closing
        // the dialog.
        co_await QCoro::sleepFor(std::chrono::milliseconds(handshakeHoldMs()));
        if (dialog) dialog->done();
        co_return;
    }
    if (dialog) dialog->done();

    auto* box = new QWidget;
    auto* bv = new QVBoxLayout(box);
    bv->setContentsMargins(24, 20, 24, 12);
    auto* heading = new QLabel(QStringLiteral("⛔  Scale Connection Failed"), box);
    QFont hf = heading->font();
    hf.setBold(true);
    hf.setPointSizeF(13);
    heading->setFont(hf);
    Look::setKind(heading, QStringLiteral("danger"));
    auto* text = new QLabel(scalepage::failureText(*failure), box);
    text->setObjectName(QStringLiteral("failureText"));
    text->setWordWrap(true);
    QFont tf = text->font();
    tf.setBold(true);
    text->setFont(tf);
    auto* ok = dialogButton(QStringLiteral("OK"), QStringLiteral("text"), box);
    connect(ok, &QPushButton::clicked, ok, [ok] { AppDialog::of(ok)->done(); });
    bv->addWidget(heading);
    bv->addWidget(text);
    bv->addWidget(ok, 0, Qt::AlignRight);
    // Awaited so that the flow ends only once the user closes the failure box.
    co_await AppDialog::exec(this, box);
}

// Nothing happens unless the user confirms. The snack is only shown if the screen survived the
// awaited forgetDevice().
QCoro::Task<> ScaleTestScreen::_forget() {
    QPointer<ScaleTestScreen> self(this);
    if (!co_await confirm(this, QStringLiteral("Forget Connection?"),
                          QStringLiteral("This will clear the saved hardware profile and disconnect the current scale."),
                          QStringLiteral("FORGET")))
        co_return;
    if (!self) co_return;
    co_await scales_.forgetDevice();
    if (self) snack(QStringLiteral("Device profile cleared"));
}

QCoro::Task<> ScaleTestScreen::_handleExport() {
    QPointer<ScaleTestScreen> self(this);
    // The suggested identifier is built from the current time, and the user can edit it.
    const QString suggested = scalepage::exportDefaultName(QDateTime::currentMSecsSinceEpoch());
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(24, 20, 24, 12);
    auto* heading = new QLabel(QStringLiteral("Export System Profile"), content);
    QFont f = heading->font();
    f.setBold(true);
    f.setPointSizeF(13);
    heading->setFont(f);
    v->addWidget(heading);
    auto* caption = new QLabel(QStringLiteral("Profile Identifier"), content);
    v->addWidget(caption);
    auto* row = new QHBoxLayout;
    auto* name = new QLineEdit(suggested, content);
    name->setObjectName(QStringLiteral("profileIdentifier"));
    name->setMinimumWidth(300);
    Look::setKind(name, QStringLiteral("field"));
    row->addWidget(name, 1);
    row->addWidget(new QLabel(QStringLiteral(".json"), content));
    v->addLayout(row);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancel = dialogButton(QStringLiteral("CANCEL"), QStringLiteral("neutral-text"), content);
    auto* go = dialogButton(QStringLiteral("EXPORT"), QStringLiteral("text"), content);
    connect(cancel, &QPushButton::clicked, cancel, [cancel] { AppDialog::of(cancel)->done(); });
    // EXPORT closes the dialog with the typed name. CANCEL closes it with no value, which gives an
    // invalid result.
    connect(go, &QPushButton::clicked, go, [go, name] { AppDialog::of(go)->done(name->text()); });
    actions->addWidget(cancel);
    actions->addWidget(go);
    v->addLayout(actions);
    const QVariant result = co_await AppDialog::exec(this, content);
    // A cancel, an empty name or a destroyed screen all end the export before anything is read.
    if (!self || !result.isValid() || result.toString().isEmpty()) co_return;
    const QString chosenName = result.toString();

    QString profile;
    try {
        // A failure to read the profile is only written to the debug log; the user sees no snack
        // for it.
        profile = co_await scales_.exportPeripheralsConfig();
    } catch (const std::exception& e) {
        qDebug().noquote() << "Export read failed:" << errorText(e);
        co_return;
    }
    try {
        const auto& picker = filePicker();
        std::optional<QString> path;
        // The chosen name gets ".json" appended, so "scales" is offered as "scales.json".
        if (picker.save) path = co_await picker.save(this, QStringLiteral("Destination Selection"), chosenName + QStringLiteral(".json"));
        else path = co_await dialogSave(this, QStringLiteral("Destination Selection"), chosenName + QStringLiteral(".json"));
        if (!path || !self) co_return;
        QFile file(*path);
        // A failure to open the file, or a short write, is thrown with the file's error string.
        // The catch below turns it into a snack.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw AppError(file.errorString());
        const QByteArray bytes = profile.toUtf8();
        // write() returns the number of bytes written, or -1; any count other than the full size
        // counts as a failure.
        if (file.write(bytes) != bytes.size()) throw AppError(file.errorString());
        file.close();
        snack(QStringLiteral("Profile saved: ") + *path);
    } catch (const std::exception& e) {
        if (self) snack(QStringLiteral("Export failed: ") + errorText(e));
    }
}

// Picks a file, reads and decodes it on a worker, and asks for confirmation before overwriting. It
// then imports into the scale service, reconnects the printers, refills the config fields and
// refreshes. Any thrown error ends the import with a snack, as long as the screen still exists.
QCoro::Task<> ScaleTestScreen::_handleImport() {
    QPointer<ScaleTestScreen> self(this);
    try {
        const auto& picker = filePicker();
        std::optional<QString> path;
        if (picker.open) path = co_await picker.open(this);
        else path = co_await dialogOpen(this);
        if (!path || !self) co_return;
        // Read on a worker, and only when small enough to be a peripherals file.
        auto read = [file = *path] {
            QFile f(file);
            if (!f.open(QIODevice::ReadOnly)) throw AppError(QStringLiteral("FileSystemException: ") + f.errorString());
            // The size is checked before reading, and again on what was actually read. Reading at
            // most limit+1 bytes exposes a file that grew past the limit between the two checks.
            if (f.size() > ScaleTestProvider::kMaxPeripheralsFileBytes) throw AppError(QStringLiteral("File too large"));
            const QByteArray bytes = f.read(ScaleTestProvider::kMaxPeripheralsFileBytes + 1);
            if (bytes.size() > ScaleTestProvider::kMaxPeripheralsFileBytes) throw AppError(QStringLiteral("File too large"));
            // hasError() after decode() reports any invalid UTF-8 sequence in the bytes.
            auto decoder = QStringDecoder(QStringDecoder::Utf8);
            QString decoded = decoder.decode(bytes);
            if (decoder.hasError()) throw AppError(QStringLiteral("FormatException: Invalid UTF-8 byte"));
            return decoded;
        };
        QCoro::Task<QString> reading = runOnWorker(std::move(read));
        const QString text = co_await std::move(reading);
        if (!self) co_return;
        // The file is read and decoded before asking, so an unreadable or oversized file fails
        // without a prompt.
        if (!co_await confirm(this, QStringLiteral("Overwrite Confirmation"),
                              QStringLiteral("Importing this profile will replace all current hardware and peripheral "
                                             "configurations. Continue?"),
                              QStringLiteral("IMPORT")))
            co_return;
        if (!self) co_return;
        // The printers are reloaded after the import, because the imported profile covers all
        // peripherals and not just the scales.
        co_await scales_.importPeripheralsConfig(text);
        if (!self) co_return;
        co_await printers_.refreshConfigAndReconnect();
        if (!self) co_return;
        // Fields have to be refilled explicitly, because refresh() leaves field texts untouched.
        config_->updateControllers();
        refresh();
        snack(QStringLiteral("System profile synchronized successfully"));
    } catch (const std::exception& e) {
        if (self) snack(QStringLiteral("Synchronization failed: ") + errorText(e));
    }
}

// The side margins follow the page width; margin_ keeps the current value for contentMargin().
void ScaleTestScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    margin_ = devicepages::sideMargin(width());
    content_->setContentsMargins(margin_, 16, margin_, 24);
}
