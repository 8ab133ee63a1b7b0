/*
 * Builds the hardware tab as one scrolling column: a connectivity card with printer type and
 * status and scale parsing and status, a button that prints a topology report, then the header and
 * footer receipt line editors. The constructor creates every widget, calls refresh(), and connects
 * the printer, scale and inventory providers' changed signals to refresh(). Each notification
 * therefore rewrites the four value labels and re-reads every editor. The editors read and write
 * lines in place inside the printer provider's config and commit through updateConfig. Printing
 * checks the printer link, gathers a scale summary and builds the report lines from the printer
 * config.
 */
#include "screens/devices/hardware_config_tab.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "providers/devices/printer_settings_rules.h"
#include "providers/devices/printer_test_provider.h"
#include "providers/devices/scale_test_provider.h"
#include "providers/store/inventory_provider.h"
#include "screens/devices/printer_settings_widgets.h"
#include "screens/devices/receipt_line_editor.h"
#include "support/async.h"
#include "widgets/app_alert.h"
#include "widgets/look.h"

namespace ps = printersettings;

namespace {

// Returns a bold, letter-spaced heading parented to parent, with 16 px above and 6 px below to
// separate the column's sections.
QLabel* tabHeading(const QString& title, QWidget* parent) {
    // The settings screen's section headings show their title upper-cased.
    auto* label = new QLabel(title.toUpper(), parent);
    QFont f = label->font();
    f.setBold(true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    label->setFont(f);
    label->setContentsMargins(0, 16, 0, 6);
    Look::setKind(label, QStringLiteral("primary"));
    return label;
}

// Shows the link word for connected, styled as success or danger. It returns early when the label
// already shows that word, so frequent refreshes leave an unchanged label alone.
void setLink(QLabel* label, bool connected) {
    const QString word = ps::linkWord(connected);
    if (label->text() == word) return;
    label->setText(word);
    Look::setKind(label, connected ? QStringLiteral("success") : QStringLiteral("danger"));
}

}  // namespace

// Delegates to the full constructor with the shared provider instances.
HardwareConfigTab::HardwareConfigTab(QWidget* parent)
    : HardwareConfigTab(PrinterTestProvider::instance(), ScaleTestProvider::instance(), InventoryProvider::instance(),
                        parent) {}

HardwareConfigTab::HardwareConfigTab(PrinterTestProvider& printer, ScaleTestProvider& scale, InventoryProvider& store,
                                     QWidget* parent)
    : QWidget(parent), printer_(printer), scale_(scale), store_(store) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    // The body starts without a parent; setWidget on the scroll area takes it over.
    auto* body = new QWidget;
    scroll->setWidget(body);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 8, 24, 32);
    column->setSpacing(8);

    column->addWidget(tabHeading(QStringLiteral("System Connectivity"), body));
    auto* card = new QFrame(body);
    card->setObjectName(QStringLiteral("connectivityCard"));
    Look::setKind(card, QStringLiteral("outlined-card"));
    auto* groups = new QVBoxLayout(card);
    groups->setContentsMargins(16, 12, 16, 12);
    groups->setSpacing(10);
    const QFont mono = [] {
        QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        f.setBold(true);
        return f;
    }();
    // Adds one device group: an icon and title row, then two caption and value rows. value1 and
    // value2 are references to member pointers, so each call fills two of the four labels that
    // refresh() writes.
    auto addGroup = [&](DeviceIcon icon, const QString& title, const QString& caption1, QLabel*& value1,
                        QLabel*& value2) {
        auto* head = new QHBoxLayout;
        auto* i = new QLabel(card);
        // The icon is drawn again in the current primary text colour whenever the theme changes.
        UiKit::onThemeChange(i, [i, icon] { i->setPixmap(DeviceIcons::pixmap(icon, Look::roles().primaryText, 22)); });
        auto* t = new QLabel(title, card);
        QFont bold = t->font();
        bold.setBold(true);
        t->setFont(bold);
        head->addWidget(i);
        head->addWidget(t, 1);
        groups->addLayout(head);
        auto field = [&](const QString& caption, QLabel*& value) {
            auto* row = new QHBoxLayout;
            // The 32 px left margin indents the rows under the group title.
            row->setContentsMargins(32, 0, 0, 0);
            auto* c = new QLabel(caption, card);
            Look::setKind(c, QStringLiteral("muted"));
            value = new QLabel(card);
            value->setFont(mono);
            row->addWidget(c);
            row->addStretch(1);
            row->addWidget(value);
            groups->addLayout(row);
        };
        field(caption1, value1);
        field(QStringLiteral("Status"), value2);
    };
    addGroup(DeviceIcon::print, QStringLiteral("RECEIPT PRINTER"), QStringLiteral("Type"), printerType_, printerStatus_);
    auto* rule = new QFrame(card);
    rule->setFrameShape(QFrame::HLine);
    Look::setKind(rule, QStringLiteral("rule"));
    groups->addWidget(rule);
    addGroup(DeviceIcon::scale, QStringLiteral("DIGITAL SCALE"), QStringLiteral("Parsing"), scaleParsing_, scaleStatus_);
    column->addWidget(card);

    print_ = new ActionButton(QStringLiteral("PRINT TOPOLOGY REPORT"), DeviceIcon::print, body);
    connect(print_, &QPushButton::clicked, this, &HardwareConfigTab::printHardwareConfig);
    column->addSpacing(4);
    column->addWidget(print_);

    // Adds a heading and ps::kEditorLines editors. Each editor gets a getter that looks its line
    // up in printer_.config on every call rather than holding a copy, and a commit function that
    // passes the whole config to updateConfig.
    auto addEditors = [&](const QString& heading, bool footer, QList<ReceiptLineEditor*>& out) {
        column->addWidget(tabHeading(heading, body));
        for (int i = 0; i < ps::kEditorLines; ++i) {
            auto* editor = new ReceiptLineEditor(
                ps::lineCaption(footer, i), [this, footer, i]() -> ReceiptLine& { return ps::lineAt(printer_.config, footer, i); },
                [this] { printer_.updateConfig(printer_.config); }, body);
            column->addWidget(editor);
            out.append(editor);
        }
    };
    addEditors(QStringLiteral("Receipt Customization"), false, headers_);
    addEditors(QStringLiteral("Footer Message"), true, footers_);
    column->addStretch(1);

    // This must run after every label and editor exists, since refresh() dereferences them all;
    // the connections below then keep them current.
    refresh();
    connect(&printer_, &PrinterTestProvider::changed, this, &HardwareConfigTab::refresh);
    connect(&scale_, &ScaleTestProvider::changed, this, &HardwareConfigTab::refresh);
    // Inventory changes can change the current cashier, who decides whether the editors accept
    // input.
    connect(&store_, &InventoryProvider::changed, this, &HardwareConfigTab::refresh);
}

void HardwareConfigTab::refresh() {
    // The scale notifies up to ten times a second: only what changed is touched.
    const QString type = valueName(printer_.config.type).toUpper();
    if (printerType_->text() != type) printerType_->setText(type);
    setLink(printerStatus_, printer_.isConnected);
    const QString parsing = parsingMethodLabel(scale_.parsingMethod());
    if (scaleParsing_->text() != parsing) scaleParsing_->setText(parsing);
    setLink(scaleStatus_, scale_.isConnected());
    print_->setState(true, false);

    const bool edit = ps::canEdit(store_.currentCashier());
    // Editors are re-read on every refresh, scale notifications included, and locked when
    // ps::canEdit refuses the current cashier.
    for (ReceiptLineEditor* editor : headers_ + footers_) {
        editor->refresh();
        editor->setEditable(edit);
    }
}

void HardwareConfigTab::printHardwareConfig() {
    // With the printer offline nothing is sent and a snack bar says so.
    if (!printer_.isConnected) {
        AppAlert::showSnackBar(this, QStringLiteral("Printer offline"), Look::roles().danger, 4000);
        return;
    }
    // The report combines the printer config and connected printer name with the scale's type,
    // parsing method and link.
    const ps::ScaleSummary scale{scale_.activeScaleType(), scale_.parsingMethod(), scale_.isConnected()};
    const QStringList lines = ps::topologyLines(printer_.config, printer_.connectedPrinterName, scale);
    // The titled report task is handed to startDetached together with the prefix used for a
    // failure message.
    startDetached(printer_.printReport(lines, QStringLiteral("SYSTEM HARDWARE MAP")),
                  QStringLiteral("Topology report failed:"));
}
