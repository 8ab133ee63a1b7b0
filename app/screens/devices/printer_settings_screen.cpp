/*
 * Builds the receipt printer page as a scrolling column with a header, a two-tab bar and two tab
 * bodies, then keeps every widget in step with the printer service and the store through one
 * refresh pass. The widgets are made once by build and its helpers. refresh runs at construction
 * and on each changed notification from either provider, and it restyles only what differs. Chip,
 * switch and button clicks never edit widgets directly: they call the service, or changeConfig,
 * and the notification that follows redraws the page. StatusPill and HardwareMapCard are local
 * widgets that refresh feeds with values worked out by the printersettings rules.
 */
#include "screens/devices/printer_settings_screen.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTabBar>
#include <QVBoxLayout>
#include <tuple>

#include "providers/devices/printer_settings_rules.h"
#include "providers/devices/printer_test_provider.h"
#include "providers/store/inventory_provider.h"
#include "screens/devices/device_page_parts.h"
#include "screens/devices/printer_settings_widgets.h"
#include "support/async.h"
#include "widgets/app_text_field.h"
#include "widgets/look.h"

namespace ps = printersettings;

namespace {

// The platform's fixed-width system font, used for the address, the port and the map card's values
// so that digits line up.
QFont monoFont() { return QFontDatabase::systemFont(QFontDatabase::FixedFont); }

// Wraps chips into rows of the available width.
class ChipRow : public QWidget {
public:
    // Chips sit in one horizontal row with no outer margin and 8 pixels between them. add appends
    // a chip, and finish closes the row with a stretch so the chips stay packed to the left;
    // anything added after finish lands to the right of that stretch.
    explicit ChipRow(QWidget* parent = nullptr) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
    }
    void add(QWidget* chip) { static_cast<QHBoxLayout*>(layout())->addWidget(chip); }
    void finish() { static_cast<QHBoxLayout*>(layout())->addStretch(1); }
};

}  // namespace

// The status pill: a spinner or a dot, the status word and, while linking, the service's message.
class StatusPill : public QFrame {
public:
    // Holds a spinner and a dot (setState shows exactly one of them), a bold letter-spaced status
    // word and a message label. setState sets all of them on every call, so it can be called over
    // and over with fresh service values.
    explicit StatusPill(QWidget* parent) : QFrame(parent) {
        setObjectName(QStringLiteral("statusPill"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 6, 14, 6);
        row->setSpacing(8);
        spinner_ = new Spinner(12, this);
        dot_ = new deviceparts::StatusDot(this);
        word_ = new QLabel(this);
        QFont bold = word_->font();
        bold.setBold(true);
        bold.setLetterSpacing(QFont::AbsoluteSpacing, 1);
        word_->setFont(bold);
        message_ = new QLabel(this);
        Look::setKind(message_, QStringLiteral("primary"));
        row->addWidget(spinner_);
        row->addWidget(dot_);
        row->addWidget(word_);
        row->addWidget(message_);
    }
    // The spinner replaces the dot while connecting. The message shows only while connecting and
    // only when it is non-empty, so an old service message disappears once linking ends. The dot
    // is on when connected, else failed when an error is set, else off. Example: connected=false,
    // connecting=false, failed=true gives a failed dot, no message and the pill-danger style.
    void setState(bool connected, bool connecting, bool failed, const std::optional<QString>& message) {
        spinner_->setVisible(connecting);
        dot_->setVisible(!connecting);
        word_->setText(ps::statusWord(connected, connecting));
        const QString msg = connecting ? message.value_or(QString()) : QString();
        message_->setText(msg);
        message_->setVisible(!msg.isEmpty());
        dot_->setState(connected ? deviceparts::StatusDot::on
                       : failed  ? deviceparts::StatusDot::failed
                                 : deviceparts::StatusDot::off);
        Look::setKind(this, failed && !connecting ? QStringLiteral("pill-danger") : QStringLiteral("pill"));
    }

private:
    Spinner* spinner_;
    deviceparts::StatusDot* dot_;
    QLabel* word_;
    QLabel* message_;
};

// The saved configuration at a glance.
class HardwareMapCard : public QFrame {
public:
    // A header row with the printer symbol and a bold heading sits above a two-column grid whose
    // value column takes the spare width. The grid starts empty and showConfig fills it.
    explicit HardwareMapCard(QWidget* parent) : QFrame(parent) {
        setObjectName(QStringLiteral("mapCard"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 14, 16, 14);
        column->setSpacing(10);
        auto* head = new QHBoxLayout;
        icon_ = new QLabel(this);
        heading_ = new QLabel(this);
        QFont bold = heading_->font();
        bold.setBold(true);
        heading_->setFont(bold);
        head->addWidget(icon_);
        head->addWidget(heading_, 1);
        column->addLayout(head);
        rows_ = new QGridLayout;
        rows_->setHorizontalSpacing(16);
        rows_->setVerticalSpacing(6);
        rows_->setColumnStretch(1, 1);
        column->addLayout(rows_);
        // The printer's symbol is drawn in the card's colour: again after a theme switch.
        connect(&Look::instance(), &Look::changed, this, [this] { drawIcon(); });
    }
    // Does as little as each call allows, since refresh calls it on every notification. The
    // heading is set only when it changes. The symbol and the card style are redone when the type
    // or the connected flag changes, and also on the first call, because type_ starts empty. The
    // grid is rebuilt only when the rows differ, element by element, from the last ones shown.
    void showConfig(const PrinterConfig& c, bool connected, const QString& heading, const QList<ps::MapRow>& rows) {
        if (heading_->text() != heading) heading_->setText(heading);
        if (!type_ || *type_ != c.type || connected_ != connected) {
            type_ = c.type;
            connected_ = connected;
            drawIcon();
            Look::setKind(this, connected ? QStringLiteral("wash-primary") : QStringLiteral("outlined-card"));
        }
        if (rows == shown_) return;
        shown_ = rows;
        // Empties the grid before refilling it; each taken item's widget and the item itself are
        // deleted, so old labels do not pile up under the new ones.
        while (QLayoutItem* item = rows_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        // Row r puts the muted caption in column 0 and the selectable, right-aligned monospaced
        // value in column 1.
        int r = 0;
        for (const ps::MapRow& row : rows) {
            auto* caption = new QLabel(row.caption, this);
            Look::setKind(caption, QStringLiteral("muted"));
            auto* value = new QLabel(row.value, this);
            value->setFont(monoFont());
            value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
            rows_->addWidget(caption, r, 0);
            rows_->addWidget(value, r, 1);
            ++r;
        }
    }
    // "CAPTION=value" lines, for reading the card back.
    QStringList texts() const {
        // Built from the rows last passed to showConfig rather than from the labels; it is an
        // empty list until the first showConfig.
        QStringList out;
        for (const auto& row : shown_) out << row.caption + QLatin1Char('=') + row.value;
        return out;
    }

private:
    // Does nothing until a type is known. USB, Bluetooth and network each get their own symbol,
    // and every other type falls back to the print symbol. The colour is the primary text role
    // when connected, else the muted role, read at call time so a theme change repaints with the
    // current roles.
    void drawIcon() {
        if (!type_) return;
        const DeviceIcon icon = *type_ == PrinterType::usb         ? DeviceIcon::usb
                                : *type_ == PrinterType::bluetooth ? DeviceIcon::bluetooth
                                : *type_ == PrinterType::network   ? DeviceIcon::lan
                                                                   : DeviceIcon::print;
        icon_->setPixmap(DeviceIcons::pixmap(icon, connected_ ? Look::roles().primaryText : Look::roles().muted, 20));
    }

    QLabel* icon_;
    QLabel* heading_;
    QGridLayout* rows_;
    std::optional<PrinterType> type_;
    bool connected_ = false;
    QList<ps::MapRow> shown_;
};

// The widgets of one connection type's section. Only the types that need them fill baudChips,
// usbChips, scan and cards; for the rest these stay empty or null, and refresh checks them before
// use. scanText keeps the scan button's idle label so it can be put back after SCANNING...
struct PrinterSettingsScreen::TypeBlock {
    PrinterType type;
    QWidget* widget = nullptr;
    QList<std::pair<int, ChoiceChip*>> baudChips;
    QList<std::pair<UsbIdentificationMethod, ChoiceChip*>> usbChips;
    ActionButton* scan = nullptr;
    QString scanText;
    DeviceCardList* cards = nullptr;
};

// Uses the shared printer service and store instances.
PrinterSettingsScreen::PrinterSettingsScreen(QWidget* parent)
    : PrinterSettingsScreen(PrinterTestProvider::instance(), InventoryProvider::instance(), parent) {}

// The widgets are built before the first refresh because refresh writes into all of them. The two
// changed connections then keep the page in step with later changes in the service and the store.
PrinterSettingsScreen::PrinterSettingsScreen(PrinterTestProvider& printer, InventoryProvider& store, QWidget* parent)
    : QWidget(parent), printer_(printer), store_(store) {
    build();
    refresh();
    connect(&printer_, &PrinterTestProvider::changed, this, &PrinterSettingsScreen::refresh);
    connect(&store_, &InventoryProvider::changed, this, &PrinterSettingsScreen::refresh);
}

// Deletes the TypeBlock records, which are not QObjects; their widgets were reparented into the
// configuration tab and are freed with it.
PrinterSettingsScreen::~PrinterSettingsScreen() { qDeleteAll(blocks_); }

int PrinterSettingsScreen::currentTab() const { return tabs_->currentIndex(); }
void PrinterSettingsScreen::setCurrentTab(int index) { tabs_->setCurrentIndex(index); }

// Everything sits inside a resizable, frameless scroll area. Its content widget column_ carries
// the padded layout, and resizeEvent later changes only that layout's side margins.
void PrinterSettingsScreen::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll_);
    column_ = new QWidget;
    column_->setObjectName(QStringLiteral("printerSettingsColumn"));
    scroll_->setWidget(column_);
    auto* column = new QVBoxLayout(column_);
    column->setContentsMargins(24, 20, 24, 32);
    column->setSpacing(6);

    // Header: title, link line and the status pill.
    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* title = new QLabel(QStringLiteral("Receipt Printer"), column_);
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    title->setFont(big);
    headerLine_ = new QLabel(column_);
    titles->addWidget(title);
    titles->addWidget(headerLine_);
    header->addLayout(titles, 1);
    pill_ = new StatusPill(column_);
    header->addWidget(pill_, 0, Qt::AlignVCenter);
    column->addLayout(header);
    column->addSpacing(10);

    // Tab order matters: index 0 must be CONFIGURATION and index 1 DIAGNOSTICS, to match the
    // visibility switch below.
    tabs_ = new QTabBar(column_);
    tabs_->addTab(QStringLiteral("CONFIGURATION"));
    tabs_->addTab(QStringLiteral("DIAGNOSTICS"));
    column->addWidget(deviceparts::innerTabRow(tabs_, column_));
    column->addSpacing(6);

    // Both tab bodies live in the same column and only one is visible at a time. The bar starts at
    // index 0, so the diagnostics tab starts hidden to match.
    configTab_ = buildConfigurationTab();
    diagnosticsTab_ = buildDiagnosticsTab();
    column->addWidget(configTab_);
    column->addWidget(diagnosticsTab_);
    column->addStretch(1);
    diagnosticsTab_->hide();
    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
        configTab_->setVisible(index == 0);
        diagnosticsTab_->setVisible(index == 1);
    });
}

QWidget* PrinterSettingsScreen::buildConfigurationTab() {
    auto* tab = new QWidget(column_);
    auto* column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    column->addWidget(sectionHeading(QStringLiteral("COMMUNICATION INTERFACE"), tab));
    auto* types = new ChipRow(tab);
    // Each chip keeps its enum value in its lambda and writes it through changeConfig. typeChips_
    // keys the chips by int(t) so that refresh can match them against int(c.type).
    for (PrinterType t : ps::connectionChoices()) {
        auto* chip = new ChoiceChip(displayLabel(t), types);
        connect(chip, &QPushButton::clicked, this, [this, t] { changeConfig([t](PrinterConfig& c) { c.type = t; }); });
        typeChips_.insert(int(t), chip);
        types->add(chip);
    }
    types->finish();
    column->addWidget(types);

    column->addWidget(sectionHeading(QStringLiteral("HARDWARE SPECIFICATIONS"), tab));
    auto* papers = new ChipRow(tab);
    // Same pattern for the paper sizes, keyed by int(s) in paperChips_.
    for (PrinterPaperSize s : ps::paperChoices()) {
        auto* chip = new ChoiceChip(displayLabel(s), papers);
        connect(chip, &QPushButton::clicked, this, [this, s] { changeConfig([s](PrinterConfig& c) { c.paperSize = s; }); });
        paperChips_.insert(int(s), chip);
        papers->add(chip);
    }
    papers->finish();
    column->addWidget(papers);

    // The fields are made once: they keep what was typed while the page lives.
    ipField_ = new AppTextField({.decoration = {.labelText = QStringLiteral("IP ADDRESS"),
                                                .hintText = QStringLiteral("192.168.1.100")},
                                 .keyboardType = TextInputType{TextInputType::url},
                                 .font = monoFont()},
                                tab);
    // Seeded from the configuration by ps::initialIpText, at construction only.
    ipField_->controller()->setText(ps::initialIpText(printer_.config));
    portField_ = new AppTextField({.decoration = {.labelText = QStringLiteral("PORT"), .hintText = QStringLiteral("9100")},
                                   .keyboardType = TextInputType::numberWithOptions(),
                                   .number = ps::kPortRule,
                                   .font = monoFont()},
                                  tab);
    // Shows the configured port in decimal; the typed text is read back through ps::portOf only
    // when the link button is pressed.
    portField_->controller()->setText(QString::number(printer_.config.port));

    // Builds one block per listed type, in this order. The internal type has no block, so every
    // block is hidden while it is configured. This must run after the IP and port fields exist,
    // because the network block lays them out.
    for (PrinterType t : {PrinterType::bluetooth, PrinterType::network, PrinterType::usb, PrinterType::serial,
                          PrinterType::windows}) {
        TypeBlock* block = buildTypeBlock(t);
        // buildTypeBlock makes the widget with no parent; parenting it to the tab here makes the
        // tab own and free it.
        block->widget->setParent(tab);
        column->addWidget(block->widget);
        blocks_.append(block);
    }

    column->addWidget(sectionHeading(QStringLiteral("ADDITIONAL SETTINGS"), tab));
    auto* card = new QFrame(tab);
    card->setObjectName(QStringLiteral("optionsCard"));
    Look::setKind(card, QStringLiteral("outlined-card"));
    auto* options = new QVBoxLayout(card);
    options->setContentsMargins(16, 6, 16, 6);
    options->setSpacing(0);
    // out is a reference to the member pointer, so the new switch is stored in graphicBarcodes_ or
    // powerOnPrint_. The lambda captures card and options by reference and is called only inside
    // this function.
    auto addSwitch = [&](const QString& title, const QString& subtitle, ToggleSwitch*& out,
                         std::function<void(PrinterConfig&, bool)> apply) {
        auto* row = new QWidget(card);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 10, 0, 10);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* t = new QLabel(title, row);
        QFont bold = t->font();
        bold.setBold(true);
        t->setFont(bold);
        auto* s = new QLabel(subtitle, row);
        s->setWordWrap(true);
        Look::setKind(s, QStringLiteral("muted"));
        texts->addWidget(t);
        texts->addWidget(s);
        line->addLayout(texts, 1);
        out = new ToggleSwitch(row);
        line->addWidget(out);
        // Each toggle sends the new state through changeConfig; apply is copied into the
        // connection so that it outlives this function.
        connect(out, &QAbstractButton::toggled, this, [this, apply](bool on) {
            changeConfig([&](PrinterConfig& c) { apply(c, on); });
        });
        options->addWidget(row);
    };
    addSwitch(QStringLiteral("Use Graphic Barcodes"),
              QStringLiteral("Enable if barcodes appear as text or garbled symbols on your printer"), graphicBarcodes_,
              [](PrinterConfig& c, bool on) { c.useGraphicBarcode = on; });
    auto* rule = new QFrame(card);
    rule->setFrameShape(QFrame::HLine);
    Look::setKind(rule, QStringLiteral("rule"));
    options->addWidget(rule);
    addSwitch(QStringLiteral("Enable Power-on Print"),
              QStringLiteral("Prints a small status slip automatically when the app starts"), powerOnPrint_,
              [](PrinterConfig& c, bool on) { c.enablePowerOnPrint = on; });
    column->addWidget(card);

    // Asks the service to forget the device; refresh decides whether the button is visible.
    reset_ = UiKit::button(QStringLiteral("RESET CONFIGURATION"), QStringLiteral("danger-text"), tab);
    UiKit::setIcon(reset_, [](const ColourRoles& r) { return DeviceIcons::icon(DeviceIcon::del, r.danger); });
    connect(reset_, &QPushButton::clicked, this,
            [this] { startDetached(printer_.forgetDevice(), QStringLiteral("Printer reset failed:")); });
    column->addSpacing(8);
    column->addWidget(reset_, 0, Qt::AlignHCenter);
    return tab;
}

PrinterSettingsScreen::TypeBlock* PrinterSettingsScreen::buildTypeBlock(PrinterType type) {
    // The widget starts with no parent so the caller decides where it lives; each type then adds
    // its own set of sections.
    auto* block = new TypeBlock{type};
    block->widget = new QWidget;
    auto* column = new QVBoxLayout(block->widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    // Shared by the USB and serial blocks. Each chip calls setBaudRate on the service directly
    // instead of going through changeConfig.
    auto addBaudChips = [&] {
        column->addWidget(sectionHeading(QStringLiteral("BAUD RATE"), block->widget));
        auto* row = new ChipRow(block->widget);
        for (int rate : ps::baudRates()) {
            auto* chip = new ChoiceChip(QString::number(rate), row);
            connect(chip, &QPushButton::clicked, this, [this, rate] { printer_.setBaudRate(rate); });
            block->baudChips.append({rate, chip});
            row->add(chip);
        }
        row->finish();
        column->addWidget(row);
    };
    // Adds a heading, a scan button and an empty card list. Only blocks that call this get scan
    // and cards, and refresh later fills the list with the devices found.
    auto addScan = [&](const QString& heading, const QString& text, DeviceIcon icon, std::function<void()> scan) {
        column->addWidget(sectionHeading(heading, block->widget));
        block->scanText = text;
        block->scan = new ActionButton(text, icon, block->widget);
        connect(block->scan, &QPushButton::clicked, this, std::move(scan));
        column->addWidget(block->scan);
        block->cards = new DeviceCardList(block->widget);
        column->addWidget(block->cards);
    };

    switch (type) {
    case PrinterType::bluetooth:
        addScan(QStringLiteral("AVAILABLE BLUETOOTH NODES"), QStringLiteral("SCAN FOR DEVICES"), DeviceIcon::bluetoothSearch,
                [this] { startDetached(printer_.scanBluetoothPrinters(), QStringLiteral("Bluetooth scan failed:")); });
        break;
    case PrinterType::network: {
        // The network block reuses the page's single IP and port fields instead of making its own,
        // and it has no scan button or card list.
        column->addWidget(sectionHeading(QStringLiteral("TCP/IP CONFIGURATION"), block->widget));
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(ipField_, 3);
        row->addWidget(portField_, 1);
        column->addLayout(row);
        column->addSpacing(4);
        networkLink_ = new ActionButton(QStringLiteral("ESTABLISH NETWORK LINK"), DeviceIcon::lan, block->widget);
        connect(networkLink_, &QPushButton::clicked, this, [this] {
            // Reads both fields at click time: the IP text as typed, and the port parsed by
            // ps::portOf.
            const int port = ps::portOf(portField_->text());
            startDetached(printer_.connectNetworkPrinter(ipField_->text(), port), QStringLiteral("Network link failed:"));
        });
        column->addWidget(networkLink_);
        break;
    }
    case PrinterType::usb: {
        column->addWidget(sectionHeading(QStringLiteral("IDENTIFICATION METHOD"), block->widget));
        auto* row = new ChipRow(block->widget);
        // The identification chips call setUsbIdMethod directly; the block then adds baud chips
        // and a bus scan.
        for (UsbIdentificationMethod m : ps::usbIdChoices()) {
            auto* chip = new ChoiceChip(valueName(m), row);
            connect(chip, &QPushButton::clicked, this, [this, m] { printer_.setUsbIdMethod(m); });
            block->usbChips.append({m, chip});
            row->add(chip);
        }
        row->finish();
        column->addWidget(row);
        addBaudChips();
        addScan(QStringLiteral("USB INTERFACE NODES"), QStringLiteral("SCAN USB BUS"), DeviceIcon::usb,
                [this] { startDetached(printer_.scanUsbPrinters(), QStringLiteral("USB scan failed:")); });
        break;
    }
    case PrinterType::serial:
        addBaudChips();
        addScan(QStringLiteral("SERIAL BUS PORTS"), QStringLiteral("SCAN PORTS"), DeviceIcon::cable,
                [this] { startDetached(printer_.scanSerialPorts(), QStringLiteral("Serial scan failed:")); });
        break;
    case PrinterType::windows:
        addScan(QStringLiteral("WINDOWS SYSTEM PRINTERS"), QStringLiteral("SCAN SYSTEM PRINTERS"), DeviceIcon::search,
                [this] { startDetached(printer_.scanWindowsPrinters(), QStringLiteral("Printer scan failed:")); });
        break;
    case PrinterType::internal: break;
    }
    return block;
}

// Two print actions, the hardware map card and a fixed checklist. refresh enables the print
// buttons only while the printer is connected and idle, whatever the cashier's edit rights.
QWidget* PrinterSettingsScreen::buildDiagnosticsTab() {
    auto* tab = new QWidget(column_);
    auto* column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(sectionHeading(QStringLiteral("DIAGNOSTIC TOOLS"), tab));
    testPage_ = new ActionButton(QStringLiteral("GENERATE SYSTEM TEST PAGE"), DeviceIcon::print, tab);
    connect(testPage_, &QPushButton::clicked, this, [this] {
        // The test page carries the store name, read from the store's settings at click time.
        startDetached(printer_.testPrint(store_.settings().storeName), QStringLiteral("Test print failed:"));
    });
    mockup_ = new ActionButton(QStringLiteral("PRINT MOCKUP TRANSACTION"), DeviceIcon::receipt, tab);
    connect(mockup_, &QPushButton::clicked, this,
            [this] { startDetached(printer_.printSampleReceipt(), QStringLiteral("Sample receipt failed:")); });
    column->addWidget(testPage_);
    column->addWidget(mockup_);

    column->addWidget(sectionHeading(QStringLiteral("HARDWARE MAPPING"), tab));
    mapCard_ = new HardwareMapCard(tab);
    column->addWidget(mapCard_);
    hardwareMap_ = new ActionButton(QStringLiteral("PRINT HARDWARE MAP"), DeviceIcon::map, tab);
    connect(hardwareMap_, &QPushButton::clicked, this,
            [this] { startDetached(printer_.printHardwareMap(), QStringLiteral("Hardware map print failed:")); });
    column->addWidget(hardwareMap_);

    column->addWidget(sectionHeading(QStringLiteral("VALIDATION CHECKLIST"), tab));
    // Fixed checklist rows, each with a check symbol in the success colour that is repainted on
    // every theme change.
    for (const char* text : {"Raster formatting and font scaling", "Multi-column alignment (Receipt Mockup)",
                             "Mechanical cutter and paper-end detection", "Bus response and latency check"}) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* icon = new QLabel(tab);
        UiKit::onThemeChange(icon, [icon] { icon->setPixmap(DeviceIcons::pixmap(DeviceIcon::check, Look::roles().success, 18)); });
        row->addWidget(icon);
        row->addWidget(new QLabel(QString::fromLatin1(text), tab), 1);
        column->addLayout(row);
    }
    return tab;
}

// Lets the caller edit the service's configuration in place, then passes that same object to
// updateConfig, so fields the change does not touch are saved as they were. The change must run
// before the save, or the old values would be stored.
void PrinterSettingsScreen::changeConfig(const std::function<void(PrinterConfig&)>& change) {
    // The chips and switches change the configuration the service holds and save it whole.
    change(printer_.config);
    printer_.updateConfig(printer_.config);
}

// Brings every widget into line with the service and the store in one pass. edit comes from the
// current cashier through ps::canEdit and gates each configuration control, while the diagnostics
// depend only on the link and print state. Most steps compare before setting to avoid needless
// restyling.
void PrinterSettingsScreen::refresh() {
    const PrinterTestProvider& p = printer_;
    const PrinterConfig& c = p.config;
    const bool edit = ps::canEdit(store_.currentCashier());

    const QString line = ps::headerLine(p.isConnected, p.isConnecting);
    // The text and the style change together, and only when the line differs.
    if (headerLine_->text() != line) {
        headerLine_->setText(line);
        Look::setKind(headerLine_, p.isConnected ? QStringLiteral("success") : QStringLiteral("muted"));
    }
    // Any errorMessage counts as a failure; the status message is passed on and shows only while
    // connecting.
    pill_->setState(p.isConnected, p.isConnecting, p.errorMessage.has_value(), p.statusMessage);

    for (auto it = typeChips_.cbegin(); it != typeChips_.cend(); ++it) it.value()->setState(int(c.type) == it.key(), edit);
    for (auto it = paperChips_.cbegin(); it != paperChips_.cend(); ++it)
        it.value()->setState(int(c.paperSize) == it.key(), edit);

    for (TypeBlock* block : blocks_) {
        const bool shown = block->type == c.type;
        // Uses isVisibleTo(configTab_) rather than isVisible, because the tab itself is hidden
        // while diagnostics is open and every block would then look hidden.
        if (block->widget->isVisibleTo(configTab_) != shown) block->widget->setVisible(shown);
        for (const auto& [rate, chip] : block->baudChips) chip->setState(c.baudRate == rate, edit);
        for (const auto& [method, chip] : block->usbChips) chip->setState(c.usbIdMethod == method, edit);
        // All scan buttons share the single isScanning flag. Any scan disables every block's
        // button and relabels it SCANNING..., and the stored scanText comes back when scanning
        // ends.
        if (block->scan)
            block->scan->setState(edit && !p.isScanning, p.isScanning,
                                  p.isScanning ? QStringLiteral("SCANNING...") : block->scanText);
        // The network block has no card list and stops here.
        if (!block->cards) continue;
        // The entries are rebuilt from the service's current lists on every pass. Each one
        // captures its device, port or name by value, so a later click links exactly that one.
        QList<DeviceCardList::Entry> entries;
        switch (block->type) {
        case PrinterType::bluetooth:
            for (const BluetoothDevice& d : p.bluetoothDevices)
                entries.append({ps::bluetoothTitle(d), d.address, [this, d] {
                                    startDetached(printer_.connectBluetoothPrinter(d), QStringLiteral("Link failed:"));
                                }});
            break;
        case PrinterType::usb:
            for (const Json& d : p.usbDevices)
                entries.append({ps::usbTitle(d), ps::usbSubtitle(d), [this, d] {
                                    startDetached(printer_.connectUsbPrinter(d), QStringLiteral("Link failed:"));
                                }});
            break;
        case PrinterType::serial:
            for (const QString& port : p.serialPorts)
                entries.append({port, ps::serialSubtitle(c), [this, port] {
                                    startDetached(printer_.connectSerialPrinter(port), QStringLiteral("Link failed:"));
                                }});
            break;
        case PrinterType::windows:
            for (const QString& name : p.windowsPrinters)
                entries.append({name, QStringLiteral("System Spooler / Driver"), [this, name] {
                                    startDetached(printer_.connectWindowsPrinter(name), QStringLiteral("Link failed:"));
                                }});
            break;
        default: break;
        }
        // Without edit rights the cards are disabled; isConnecting is passed so the list can
        // reflect a link in progress.
        block->cards->setEntries(entries);
        block->cards->setState(edit, p.isConnecting);
    }
    // The two fields are always enabled together, so checking one is enough.
    if (ipField_->isEnabled() != edit) {
        ipField_->setEnabled(edit);
        portField_->setEnabled(edit);
    }
    // The link button follows edit rights only and is never shown as busy.
    networkLink_->setState(edit, false);

    // The switches show the saved values on every pass.
    graphicBarcodes_->showValue(c.useGraphicBarcode);
    powerOnPrint_->showValue(c.enablePowerOnPrint);
    graphicBarcodes_->setEnabled(edit);
    powerOnPrint_->setEnabled(edit);
    // ps::showsReset decides whether the reset button shows. The same isVisibleTo check as for the
    // blocks avoids false differences while diagnostics is open.
    const bool reset = ps::showsReset(edit, c, p.isConnected);
    if (reset_->isVisibleTo(configTab_) != reset) reset_->setVisible(reset);

    // All three prints need a live link and no print in progress; while a print runs they also
    // show as busy.
    const bool canPrint = p.isConnected && !p.isPrinting;
    testPage_->setState(canPrint, p.isPrinting);
    mockup_->setState(canPrint, p.isPrinting);
    hardwareMap_->setState(canPrint, p.isPrinting);
    // The card gets the heading and rows worked out by the rules, and it skips any work when they
    // match what it already shows.
    mapCard_->showConfig(c, p.isConnected, ps::mapHeading(p.isConnected, p.connectedPrinterName),
                   ps::mapRows(c, p.isConnected, p.isConnecting));
}

// Recomputes only the column's side margins from the new width and keeps the top and bottom.
// Example: margins 24,20,24,32 with a side of 40 become 40,20,40,32. When the side equals the
// current left margin, nothing is set.
void PrinterSettingsScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int side = ps::pageSideMargin(event->size().width());
    QMargins m = column_->layout()->contentsMargins();
    if (m.left() != side) {
        m.setLeft(side);
        m.setRight(side);
        column_->layout()->setContentsMargins(m);
    }
}
