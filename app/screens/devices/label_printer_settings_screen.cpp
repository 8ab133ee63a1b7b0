/*
 * Builds the label printer settings page: a header with a status line and pill, and a tab bar that
 * switches a stacked configuration page and diagnostics page, each inside a scroll area. The
 * constructor fills the text fields once from the provider's label config. After that, every chip
 * click, template choice or dimension edit writes into printers_.labelConfig and hands the whole
 * config to updateLabelConfig. refresh then repaints chips, the visible interface block, device
 * cards and the hardware map from provider state. refresh runs on printer and inventory changes,
 * and loadTemplates runs on designer changes and once after the first show.
 */
#include "screens/devices/label_printer_settings_screen.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include "providers/devices/label_designer_provider.h"
#include "providers/devices/label_printer_settings_rules.h"
#include "providers/devices/printer_test_provider.h"
#include "providers/shell/theme_provider.h"
#include "providers/store/inventory_provider.h"
#include "services/database/database_service.h"
#include "support/async.h"
#include "widgets/look.h"
#include "widgets/shell_icons.h"
#include "widgets/typed_number_validator.h"

using namespace deviceparts;

namespace {

// Function-local static shared by every settings screen in the process; it starts empty, so
// storedTemplates reads the database until setTemplateLister installs a function.
LabelPrinterSettingsScreen::TemplateLister& templateLister() {
    static LabelPrinterSettingsScreen::TemplateLister lister;
    return lister;
}

// Returns (id text, name) pairs, with an integer id of 7 becoming "7". Rows whose "id" is missing
// or not an integer are skipped. Exceptions from the lister or the database are not caught here;
// loadTemplates catches them.
QList<std::pair<QString, QString>> storedTemplates() {
    if (const auto& lister = templateLister()) return lister();
    QList<std::pair<QString, QString>> list;
    for (const Json& row : DatabaseService::instance().getLabelTemplates()) {
        const auto id = row.find("id");
        if (id == row.end() || !id->is_number_integer()) continue;
        list.append({QString::number(id->get<qint64>()), jsonText(row, "name")});
    }
    return list;
}

// Chips keep their size hint and gather on the left because the trailing stretch takes the spare
// width.
QWidget* chipRow(QWidget* parent, QList<ChoiceChip*> chips) {
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    for (auto* c : chips) h->addWidget(c);
    h->addStretch(1);
    return row;
}

// widgetResizable makes the content follow the viewport width, so the page only scrolls vertically
// once it is taller than the area.
QScrollArea* scrolling(QWidget* content) {
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(content);
    Look::setKind(area, QStringLiteral("transparent"));
    return area;
}

// Takes items from the front until the layout is empty. For each one it deletes the item's widget,
// which is null for spacers, and then the layout item itself.
void clearLayout(QVBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

}  // namespace

// The new lister is first used at the next loadTemplates; an empty function restores the database
// read for all screens.
void LabelPrinterSettingsScreen::setTemplateLister(TemplateLister lister) { templateLister() = std::move(lister); }

LabelPrinterSettingsScreen::LabelPrinterSettingsScreen(QWidget* parent)
    : LabelPrinterSettingsScreen(PrinterTestProvider::instance(), parent) {}

// build must come first because it creates the fields that the following lines fill.
LabelPrinterSettingsScreen::LabelPrinterSettingsScreen(PrinterTestProvider& printers, QWidget* parent)
    : QWidget(parent), printers_(printers) {
    build();
    // The fields take the saved values once; later notifications never rewrite them.
    const PrinterConfig& c = printers_.labelConfig;
    // An empty saved address shows a default address instead. The IP field is never saved on edit;
    // the network link button reads its text when clicked.
    ip_.edit->setText(c.address.isEmpty() ? QStringLiteral("192.168.1.100") : c.address);
    port_.edit->setText(QString::number(c.port));
    width_.edit->setText(labelpage::decimalText(c.labelWidth));
    height_.edit->setText(labelpage::decimalText(c.labelHeight));
    dpi_.edit->setText(QString::number(c.dpi));
    offset_.edit->setText(labelpage::decimalText(c.verticalOffset));
    // Inventory changes matter because the current cashier decides whether chips and fields are
    // enabled.
    connect(&printers_, &PrinterTestProvider::changed, this, &LabelPrinterSettingsScreen::refresh);
    connect(&InventoryProvider::instance(), &InventoryProvider::changed, this, &LabelPrinterSettingsScreen::refresh);
    // A template saved, deleted or imported in the designer re-reads the list for the template
    // combo.
    connect(&LabelDesignerProvider::instance(), &LabelDesignerProvider::changed, this,
            &LabelPrinterSettingsScreen::loadTemplates);
    // At this point templates_ is still empty, so the combo holds only the built-in entry until
    // the first show loads templates.
    refresh();
}

// The stack's page order matches the tab order: index 0 is configuration and index 1 is
// diagnostics. This lets currentChanged drive setCurrentIndex directly.
void LabelPrinterSettingsScreen::build() {
    outer_ = new QVBoxLayout(this);
    outer_->setContentsMargins(margin_, 16, margin_, 0);
    outer_->setSpacing(8);

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    auto* title = new QLabel(QStringLiteral("Label Printer"), this);
    QFont tf = title->font();
    tf.setPointSizeF(18);
    tf.setBold(true);
    title->setFont(tf);
    statusLine_ = new QLabel(this);
    titles->addWidget(title);
    titles->addWidget(statusLine_);
    header->addLayout(titles, 1);
    pill_ = new StatusPill(this);
    header->addWidget(pill_, 0, Qt::AlignVCenter);
    outer_->addLayout(header);

    tabs_ = new QTabBar(this);
    tabs_->addTab(QStringLiteral("CONFIGURATION"));
    tabs_->addTab(QStringLiteral("DIAGNOSTICS"));
    outer_->addWidget(innerTabRow(tabs_, this));

    pages_ = new QStackedWidget(this);
    pages_->addWidget(scrolling(buildConfiguration()));
    pages_->addWidget(scrolling(buildDiagnostics()));
    outer_->addWidget(pages_, 1);
    connect(tabs_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);
}

// Every chip handler sets one field of labelConfig and then pushes the whole config. Each chip is
// also stored with its value as an int, so refresh can check the chip that matches the current
// config.
QWidget* LabelPrinterSettingsScreen::buildConfiguration() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 8, 24);
    v->setSpacing(8);

    v->addWidget(sectionHeader(QStringLiteral("COMMUNICATION INTERFACE"), page));
    QList<ChoiceChip*> chips;
    for (PrinterType type : {PrinterType::network, PrinterType::serial, PrinterType::windows}) {
        auto* chip = new ChoiceChip(displayLabel(type), page);
        connect(chip, &QPushButton::clicked, this, [this, type] {
            printers_.labelConfig.type = type;
            printers_.updateLabelConfig(printers_.labelConfig);
        });
        typeChips_.append({int(type), chip});
        chips.append(chip);
    }
    v->addWidget(chipRow(page, chips));

    v->addWidget(sectionHeader(QStringLiteral("PRINTER PROTOCOL"), page));
    chips.clear();
    for (PrinterProtocol p : {PrinterProtocol::escPos, PrinterProtocol::tspl, PrinterProtocol::cpcl, PrinterProtocol::zpl}) {
        auto* chip = new ChoiceChip(displayLabel(p), page);
        connect(chip, &QPushButton::clicked, this, [this, p] {
            printers_.labelConfig.protocol = p;
            printers_.updateLabelConfig(printers_.labelConfig);
        });
        protocolChips_.append({int(p), chip});
        chips.append(chip);
    }
    auto* protocolRow = new QWidget(page);
    auto* grid = new QGridLayout(protocolRow);
    grid->setContentsMargins(0, 0, 0, 0);
    // Two columns: chips 0 and 1 fill the first row, chips 2 and 3 the second.
    for (int i = 0; i < chips.size(); ++i) grid->addWidget(chips[i], i / 2, i % 2);
    v->addWidget(protocolRow);

    v->addWidget(sectionHeader(QStringLiteral("LABEL TEMPLATE"), page));
    templateList_ = new QComboBox(page);
    // A field of the sheet: it greys out with the others when the cashier may not edit.
    Look::setKind(templateList_, QStringLiteral("field"));
    templateList_->setPlaceholderText(QStringLiteral("Select Label Template"));
    templateList_->setMinimumHeight(38);
    // activated fires only for a choice made by the user, not for the setCurrentIndex in refresh.
    // The built-in entry carries a null QVariant, which clears selectedLabelTemplateId; any other
    // entry stores its id text.
    connect(templateList_, &QComboBox::activated, this, [this](int index) {
        const QVariant id = templateList_->itemData(index);
        printers_.labelConfig.selectedLabelTemplateId =
            id.isNull() ? std::nullopt : std::optional<QString>(id.toString());
        printers_.updateLabelConfig(printers_.labelConfig);
    });
    v->addWidget(templateList_);
    noTemplates_ = new QLabel(QStringLiteral("No custom templates found. Create one in the Designer."), page);
    Look::setFont(noTemplates_, 11);
    Look::setKind(noTemplates_, QStringLiteral("muted"));
    v->addWidget(noTemplates_);

    v->addWidget(sectionHeader(QStringLiteral("HARDWARE SPECIFICATIONS"), page));
    paperChip_ = new ChoiceChip(displayLabel(PrinterPaperSize::label60x40), page);
    connect(paperChip_, &QPushButton::clicked, this, [this] {
        printers_.labelConfig.paperSize = PrinterPaperSize::label60x40;
        printers_.updateLabelConfig(printers_.labelConfig);
    });
    v->addWidget(chipRow(page, {paperChip_}));

    // The whole dimensions group is shown only for the TSPL protocol, as refresh decides.
    dimensions_ = new QWidget(page);
    auto* dv = new QVBoxLayout(dimensions_);
    dv->setContentsMargins(0, 0, 0, 0);
    dv->addWidget(sectionHeader(QStringLiteral("LABEL DIMENSIONS (MM) & DPI"), dimensions_));
    auto* dimRow = new QHBoxLayout;
    width_ = captionedField(QStringLiteral("WIDTH (MM)"), QStringLiteral("60"), dimensions_);
    height_ = captionedField(QStringLiteral("HEIGHT (MM)"), QStringLiteral("40"), dimensions_);
    dpi_ = captionedField(QStringLiteral("DPI"), QStringLiteral("203"), dimensions_);
    offset_ = captionedField(QStringLiteral("OFFSET (MM)"), QStringLiteral("0"), dimensions_);
    // which runs 0 to 3 in the same order as rules and as the index saveDimension expects: width,
    // height, DPI, offset.
    int which = 0;
    const NumberRule rules[] = {labelpage::kSizeRule, labelpage::kSizeRule, labelpage::kDpiRule, labelpage::kOffsetRule};
    for (auto* f : {&width_, &height_, &dpi_, &offset_}) {
        dimRow->addWidget(f->box, 1);
        f->edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        f->edit->setValidator(new TypedNumberValidator(rules[which], f->edit));
        // textEdited rather than textChanged, so the setText calls in the constructor save
        // nothing. which is captured by value, so each field keeps its own index.
        connect(f->edit, &QLineEdit::textEdited, this, [this, which](const QString& text) { saveDimension(text, which); });
        ++which;
    }
    dv->addLayout(dimRow);
    v->addWidget(dimensions_);

    // Appends an inner list to the block's layout and returns it for refreshDevices to clear and
    // refill. The cast relies on newBlock having given the block a QVBoxLayout.
    const auto cardList = [&](QWidget* block) {
        auto* list = new QVBoxLayout;
        list->setSpacing(8);
        static_cast<QVBoxLayout*>(block->layout())->addLayout(list);
        return list;
    };
    // Blocks are appended to the page in the order they are created, and refresh shows at most the
    // one matching the interface type.
    const auto newBlock = [&] {
        auto* block = new QWidget(page);
        auto* bv = new QVBoxLayout(block);
        bv->setContentsMargins(0, 0, 0, 0);
        bv->setSpacing(8);
        v->addWidget(block);
        return block;
    };
    // The scan function is called on each click, and its task goes to startDetached with an error
    // prefix. The button is kept in scanButtons_ so refresh can show the busy state.
    const auto scanButton = [&](QWidget* block, const QString& label, std::function<QCoro::Task<>()> scan) {
        auto* b = new ActionButton(label, block);
        connect(b, &QPushButton::clicked, this, [scan] { startDetached(scan(), QStringLiteral("Scan failed:")); });
        block->layout()->addWidget(b);
        scanButtons_.append(b);
    };

    bluetoothBlock_ = newBlock();
    bluetoothBlock_->layout()->addWidget(sectionHeader(QStringLiteral("AVAILABLE BLUETOOTH NODES"), bluetoothBlock_));
    scanButton(bluetoothBlock_, QStringLiteral("SCAN FOR DEVICES"), [this] { return printers_.scanBluetoothPrinters(); });
    bluetoothCards_ = cardList(bluetoothBlock_);

    networkBlock_ = newBlock();
    networkBlock_->layout()->addWidget(sectionHeader(QStringLiteral("TCP/IP CONFIGURATION"), networkBlock_));
    auto* netRow = new QHBoxLayout;
    ip_ = captionedField(QStringLiteral("IP ADDRESS"), QStringLiteral("192.168.1.100"), networkBlock_);
    port_ = captionedField(QStringLiteral("PORT"), QStringLiteral("9100"), networkBlock_);
    ip_.edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    port_.edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Only the port gets a validator; the IP field accepts any text.
    port_.edit->setValidator(new TypedNumberValidator(printersettings::kPortRule, port_.edit));
    netRow->addWidget(ip_.box, 3);
    netRow->addWidget(port_.box, 1);
    static_cast<QVBoxLayout*>(networkBlock_->layout())->addLayout(netRow);
    networkLink_ = new ActionButton(QStringLiteral("ESTABLISH NETWORK LINK"), networkBlock_);
    connect(networkLink_, &QPushButton::clicked, this, [this] {
        startDetached(printers_.connectNetworkPrinter(ip_.edit->text(), labelpage::networkPort(port_.edit->text()), true),
                      QStringLiteral("Label printer link failed:"));
    });
    networkBlock_->layout()->addWidget(networkLink_);

    // Used for both the USB and serial blocks, so baudChips_ holds two chips per rate and refresh
    // checks both.
    const auto baudRow = [&](QWidget* block) {
        block->layout()->addWidget(sectionHeader(QStringLiteral("BAUD RATE"), block));
        QList<ChoiceChip*> row;
        for (int rate : labelpage::kBaudRates) {
            auto* chip = new ChoiceChip(QString::number(rate), block);
            connect(chip, &QPushButton::clicked, this, [this, rate] {
                printers_.labelConfig.baudRate = rate;
                printers_.updateLabelConfig(printers_.labelConfig);
            });
            baudChips_.append({rate, chip});
            row.append(chip);
        }
        block->layout()->addWidget(chipRow(block, row));
    };

    usbBlock_ = newBlock();
    usbBlock_->layout()->addWidget(sectionHeader(QStringLiteral("IDENTIFICATION METHOD"), usbBlock_));
    chips.clear();
    for (UsbIdentificationMethod m : {UsbIdentificationMethod::vidPid, UsbIdentificationMethod::path,
                                      UsbIdentificationMethod::serialNumber, UsbIdentificationMethod::name}) {
        auto* chip = new ChoiceChip(valueName(m), usbBlock_);
        connect(chip, &QPushButton::clicked, this, [this, m] {
            printers_.labelConfig.usbIdMethod = m;
            printers_.updateLabelConfig(printers_.labelConfig);
        });
        usbMethodChips_.append({int(m), chip});
        chips.append(chip);
    }
    usbBlock_->layout()->addWidget(chipRow(usbBlock_, chips));
    baudRow(usbBlock_);
    usbBlock_->layout()->addWidget(sectionHeader(QStringLiteral("USB INTERFACE NODES"), usbBlock_));
    scanButton(usbBlock_, QStringLiteral("SCAN USB BUS"), [this] { return printers_.scanUsbPrinters(); });
    usbCards_ = cardList(usbBlock_);

    serialBlock_ = newBlock();
    baudRow(serialBlock_);
    serialBlock_->layout()->addWidget(sectionHeader(QStringLiteral("SERIAL BUS PORTS"), serialBlock_));
    scanButton(serialBlock_, QStringLiteral("SCAN PORTS"), [this] { return printers_.scanSerialPorts(); });
    serialCards_ = cardList(serialBlock_);

    windowsBlock_ = newBlock();
    windowsBlock_->layout()->addWidget(sectionHeader(QStringLiteral("WINDOWS SYSTEM PRINTERS"), windowsBlock_));
    scanButton(windowsBlock_, QStringLiteral("SCAN SYSTEM PRINTERS"), [this] { return printers_.scanWindowsPrinters(); });
    windowsCards_ = cardList(windowsBlock_);

    // Shown only when labelpage::showsReset allows it for the current rights, config and
    // connection.
    reset_ = UiKit::button(QStringLiteral("RESET CONFIGURATION"), QStringLiteral("danger-text"), page);
    Look::setFont(reset_, 0, true, 1);
    connect(reset_, &QPushButton::clicked, this,
            [this] { startDetached(printers_.forgetDevice(true), QStringLiteral("Label printer reset failed:")); });
    v->addWidget(reset_, 0, Qt::AlignHCenter);
    v->addStretch(1);
    return page;
}

// Holds the designer button, the test page and hardware map actions, the mapping card and a fixed
// checklist. refresh enables the print actions and repaints the card.
QWidget* LabelPrinterSettingsScreen::buildDiagnostics() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 8, 24);
    v->setSpacing(8);
    v->addWidget(sectionHeader(QStringLiteral("DIAGNOSTIC TOOLS"), page));
    openDesigner_ = new ActionButton(QStringLiteral("OPEN LABEL DESIGNER"), page);
    connect(openDesigner_, &QPushButton::clicked, this, &LabelPrinterSettingsScreen::openLabelDesigner);
    testPage_ = new ActionButton(QStringLiteral("GENERATE LABEL TEST PAGE"), page);
    // The store name is read when the button is clicked, not when the page is built.
    connect(testPage_, &QPushButton::clicked, this, [this] {
        startDetached(printers_.testPrint(InventoryProvider::instance().settings().storeName, true),
                      QStringLiteral("Label test page failed:"));
    });
    v->addWidget(openDesigner_);
    v->addWidget(testPage_);

    v->addWidget(sectionHeader(QStringLiteral("HARDWARE MAPPING"), page));
    mapCard_ = new QFrame(page);
    mapCard_->setObjectName(QStringLiteral("mapCard"));
    auto* mv = new QVBoxLayout(mapCard_);
    mv->setContentsMargins(16, 14, 16, 14);
    mapHeading_ = new QLabel(mapCard_);
    QFont hf = mapHeading_->font();
    hf.setBold(true);
    mapHeading_->setFont(hf);
    auto* icon = new QLabel(mapCard_);
    // Repaints the icon on each theme change so its colour follows the current primary text role.
    UiKit::onThemeChange(icon, [icon] { icon->setPixmap(ShellIcons::pixmap(ShellIcon::print, Look::roles().primaryText, 20)); });
    auto* headingRow = new QHBoxLayout;
    headingRow->addWidget(icon);
    headingRow->addWidget(mapHeading_, 1);
    mv->addLayout(headingRow);
    auto* rule = new QFrame(mapCard_);
    rule->setFrameShape(QFrame::HLine);
    Look::setKind(rule, QStringLiteral("rule"));
    mv->addWidget(rule);
    mapRows_ = new MapRows(140, mapCard_);
    mv->addWidget(mapRows_);
    v->addWidget(mapCard_);
    printMap_ = new ActionButton(QStringLiteral("PRINT HARDWARE MAP"), page);
    connect(printMap_, &QPushButton::clicked, this,
            [this] { startDetached(printers_.printHardwareMap(true), QStringLiteral("Hardware map failed:")); });
    v->addWidget(printMap_);

    v->addWidget(sectionHeader(QStringLiteral("VALIDATION CHECKLIST"), page));
    // Static lines with no link to printer state.
    for (const char* line : {"Raster formatting and font scaling", "Label alignment (TSPL Commands)",
                             "Gap detection and sensor calibration", "Bus response and latency check"}) {
        auto* row = new QLabel(QStringLiteral("✓  ") + QString::fromUtf8(line), page);
        row->setContentsMargins(0, 4, 0, 4);
        v->addWidget(row);
    }
    v->addStretch(1);
    return page;
}

// Text that does not read as a number under the field's rule returns early, so half-typed input
// leaves the config as it was. Index 2 reads under the DPI rule and is stored as int. Otherwise
// index 0, 1 or 3 selects labelWidth, labelHeight or verticalOffset through the nested
// conditional, with index 3 read under the offset rule. Each readable keystroke pushes the config.
void LabelPrinterSettingsScreen::saveDimension(const QString& text, int which) {
    // A text on its way to a number (".", "-", empty) saves nothing yet.
    if (which == 2) {
        const auto dpi = TypedNumber::read(text, labelpage::kDpiRule);
        if (!dpi) return;
        printers_.labelConfig.dpi = static_cast<int>(*dpi);
    } else {
        const auto value = TypedNumber::read(text, which == 3 ? labelpage::kOffsetRule : labelpage::kSizeRule);
        if (!value) return;
        (which == 0 ? printers_.labelConfig.labelWidth
                    : which == 1 ? printers_.labelConfig.labelHeight : printers_.labelConfig.verticalOffset) = *value;
    }
    printers_.updateLabelConfig(printers_.labelConfig);
}

// Derives every widget's state again from the provider and inventory on each call, so it can run
// after any notification.
void LabelPrinterSettingsScreen::refresh() {
    const PrinterConfig& c = printers_.labelConfig;
    const bool canEdit = devicepages::canEdit(InventoryProvider::instance().currentCashier());
    const bool connected = printers_.isLabelConnected;
    const bool connecting = printers_.isLabelConnecting;

    setTextIfChanged(statusLine_, labelpage::headerLine(connected, connecting));
    Look::setKind(statusLine_, connected ? QStringLiteral("success") : QStringLiteral("muted"));
    pill_->setState(connected, connecting, printers_.errorMessage.has_value(), labelpage::statusWord(connected, connecting),
                    printers_.labelStatusMessage);

    // Each chip is checked when its stored value equals the config's and is enabled only for a
    // cashier who may edit.
    for (auto& [type, chip] : typeChips_) chip->setState(int(c.type) == type, canEdit);
    for (auto& [p, chip] : protocolChips_) chip->setState(int(c.protocol) == p, canEdit);
    paperChip_->setState(c.paperSize == PrinterPaperSize::label60x40, canEdit);
    for (auto& [m, chip] : usbMethodChips_) chip->setState(int(c.usbIdMethod) == m, canEdit);
    for (auto& [rate, chip] : baudChips_) chip->setState(c.baudRate == rate, canEdit);

    // The template list: rebuilt only when the templates change, so an open list stays put.
    QList<std::optional<QString>> ids;
    for (const auto& tpl : templates_) ids.append(tpl.first);
    // The combo always holds the built-in entry plus one per template. A count mismatch rebuilds
    // it with signals blocked; a matching count updates texts and ids in place, so an open popup
    // is not reset.
    if (templateList_->count() != templates_.size() + 1) {
        const QSignalBlocker block(templateList_);
        templateList_->clear();
        templateList_->addItem(QStringLiteral("Default Built-in"), QVariant());
        for (const auto& [id, name] : templates_) templateList_->addItem(name, id);
    } else {
        // Offset by one because index 0 is the built-in entry.
        for (int i = 0; i < templates_.size(); ++i) {
            templateList_->setItemText(i + 1, templates_[i].second);
            templateList_->setItemData(i + 1, templates_[i].first);
        }
    }
    // When templateChoice finds nothing, -1 clears the current item so the placeholder shows. The
    // blocker keeps this programmatic change from emitting index signals.
    const int choice = labelpage::templateChoice(c.selectedLabelTemplateId, ids).value_or(-1);
    if (templateList_->currentIndex() != choice) {
        const QSignalBlocker block(templateList_);
        templateList_->setCurrentIndex(choice);
    }
    templateList_->setEnabled(canEdit);
    noTemplates_->setVisible(templates_.isEmpty());

    dimensions_->setVisible(c.protocol == PrinterProtocol::tspl);
    // Fields stay visible and only switch editability with the cashier's rights.
    for (auto* f : {&width_, &height_, &dpi_, &offset_, &ip_, &port_}) setFieldEditable(f->edit, canEdit);

    // Only the block whose type matches the configured interface is shown.
    bluetoothBlock_->setVisible(c.type == PrinterType::bluetooth);
    networkBlock_->setVisible(c.type == PrinterType::network);
    usbBlock_->setVisible(c.type == PrinterType::usb);
    serialBlock_->setVisible(c.type == PrinterType::serial);
    windowsBlock_->setVisible(c.type == PrinterType::windows);
    networkLink_->setEnabled(canEdit);
    // isScanning is one flag for all interfaces, so a running scan marks every scan button busy
    // and disables them all.
    for (auto* b : scanButtons_) {
        b->setBusy(printers_.isScanning, QStringLiteral("SCANNING..."));
        b->setEnabled(canEdit && !printers_.isScanning);
    }
    refreshDevices(canEdit);
    reset_->setVisible(labelpage::showsReset(canEdit, c, connected));

    // Printing needs a live connection and no label job in progress. While one prints, both
    // buttons show busy and are disabled.
    const bool ready = connected && !printers_.isLabelPrinting;
    testPage_->setEnabled(ready);
    printMap_->setEnabled(ready);
    testPage_->setBusy(printers_.isLabelPrinting);
    printMap_->setBusy(printers_.isLabelPrinting);
    setTextIfChanged(mapHeading_, labelpage::mapHeading(connected, printers_.connectedLabelPrinterName));
    Look::setKind(mapCard_, connected ? QStringLiteral("wash-primary") : QStringLiteral("outlined-card"));
    mapRows_->setRows(labelpage::mapRows(c));
}

// Builds one list of entries per interface, each with a key that identifies the device: address
// plus name, the USB record's JSON, the port name, or the printer name. A list whose keys equal
// the ones already shown is left alone, so cards are recreated only when the set or order of
// devices changes.
void LabelPrinterSettingsScreen::refreshDevices(bool canEdit) {
    struct Entry {
        QString key, title, subtitle;
        std::function<QCoro::Task<bool>()> link;
    };
    const PrinterConfig& c = printers_.labelConfig;
    // Index 0 is Bluetooth, 1 USB, 2 serial and 3 Windows, matching the order of layouts below.
    QList<Entry> lists[4];
    for (const auto& d : printers_.bluetoothDevices)
        lists[0].append({d.address + d.name, labelpage::bluetoothTitle(d.name), d.address,
                         [this, d] { return printers_.connectBluetoothPrinter(d, true); }});
    for (const auto& d : printers_.usbDevices)
        lists[1].append({qstr(d.dump()), labelpage::usbTitle(d), labelpage::usbSubtitle(d),
                         [this, d] { return printers_.connectUsbPrinter(d, true); }});
    for (const auto& p : printers_.serialPorts)
        lists[2].append({p, p, QStringLiteral("Baud: ") + QString::number(c.baudRate),
                         [this, p] { return printers_.connectSerialPrinter(p, true); }});
    for (const auto& n : printers_.windowsPrinters)
        lists[3].append({n, n, QStringLiteral("System Spooler / Driver"),
                         [this, n] { return printers_.connectWindowsPrinter(n, true); }});
    QVBoxLayout* layouts[4] = {bluetoothCards_, usbCards_, serialCards_, windowsCards_};
    for (int i = 0; i < 4; ++i) {
        QStringList keys;
        for (const auto& e : lists[i]) keys.append(e.key);
        if (keys == shownDeviceKeys_[i]) continue;
        shownDeviceKeys_[i] = keys;
        // Cards leave cards_ before clearLayout deletes them, so cards_ never points at deleted
        // widgets.
        for (int k = 0; k < layouts[i]->count(); ++k)
            cards_.removeAll(static_cast<DeviceCard*>(layouts[i]->itemAt(k)->widget()));
        clearLayout(layouts[i]);
        for (const auto& e : lists[i]) {
            auto* card = new DeviceCard(e.title, e.subtitle);
            // The link function is copied into the handler, so it outlives this call's entry
            // lists.
            connect(card->connectButton(), &QPushButton::clicked, this,
                    [link = e.link] { startDetached(link(), QStringLiteral("Label printer link failed:")); });
            layouts[i]->addWidget(card);
            cards_.append(card);
        }
    }
    // Serial subtitles are rewritten on every call because a baud rate change leaves the port keys
    // equal and the cards would not be rebuilt.
    for (int k = 0; k < serialCards_->count(); ++k)
        static_cast<DeviceCard*>(serialCards_->itemAt(k)->widget())->setSubtitle(QStringLiteral("Baud: ") + QString::number(c.baudRate));
    // Every card, rebuilt or kept, gets the current connecting state and edit rights.
    for (auto* card : cards_) card->setState(printers_.isLabelConnecting, canEdit);
}

// If reading fails, templates_ keeps its previous list, and refresh runs in both cases.
void LabelPrinterSettingsScreen::loadTemplates() {
    try {
        templates_ = storedTemplates();
    } catch (const std::exception& e) {
        qDebug().noquote() << "Label templates could not be read:" << errorText(e);  // keeps the previous list
    }
    refresh();
}

// Only the first show requests templates. The zero-delay timer defers the read until after the
// show has been handled. Using this as the context drops the call if the screen is destroyed
// first, and self is checked again.
void LabelPrinterSettingsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (templatesRequested_) return;
    templatesRequested_ = true;
    QPointer<LabelPrinterSettingsScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->loadTemplates();
    });
}

// The side margin depends on the width, so it is recomputed and reapplied to the outer layout on
// each resize.
void LabelPrinterSettingsScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    margin_ = devicepages::sideMargin(width());
    outer_->setContentsMargins(margin_, 16, margin_, 0);
}
