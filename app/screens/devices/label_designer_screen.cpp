/*
 * Shows one of three pages in a stack: a loading spinner (0), the template list (1) or the
 * designer (2). sync() picks the page from the provider's loading state and the selected
 * template's name. The designer page holds a tool column, a canvas with rulers and a tabbed
 * sidebar of three panels. Below the narrow width, the sidebar moves into a floating drawer and
 * components are added from a bottom sheet laid over a scrim. Every provider change runs sync(),
 * which refreshes the canvases, rulers and panels and then lays the page out again. The edit right
 * read through the context enables save, import, rule saving and template deletion.
 */
#include "screens/devices/label_designer_screen.h"

#include <QDialog>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/printer_config.h"
#include "platform/error_hooks.h"
#include "providers/devices/label_designer_provider.h"
#include "providers/devices/printer_test_provider.h"
#include "providers/store/inventory_provider.h"
#include "screens/devices/label_designer_canvas.h"
#include "screens/devices/label_designer_panels.h"
#include "support/clock.h"
#include "widgets/look.h"
#include "widgets/ui_kit.h"
#include "widgets/app_alert.h"
#include "widgets/back_office_icons.h"
#include "widgets/screen_app_bar.h"
#include "widgets/shell_icons.h"

using namespace LabelDesignerRules;

namespace {

// These are functions rather than constants, so each call reads the theme's roles as they are at
// that moment.
QColor kRed() { return Look::roles().danger; }
QColor kGreen() { return Look::roles().success; }

// A patch of the label's own world, drawn alike in every theme: the rulers' corner, the
// preview's edge around the paper.
class PaperPatch : public QWidget {
public:
    // Either colour may be absent: without a fill the patch paints no background, and without an
    // edge it draws no border.
    PaperPatch(std::optional<QColor> fill, std::optional<QColor> edge, QWidget* parent)
        : QWidget(parent), fill_(fill), edge_(edge) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (fill_) p.fillRect(rect(), *fill_);
        if (edge_) {
            p.setPen(*edge_);
            p.setBrush(Qt::NoBrush);
            // The rectangle is shrunk by one pixel on the right and bottom so the one-pixel
            // outline stays inside the widget instead of being clipped.
            p.drawRect(rect().adjusted(0, 0, -1, -1));
        }
    }

private:
    std::optional<QColor> fill_;
    std::optional<QColor> edge_;
};

// The glyphs no shared icon set has, drawn in one colour.
enum class Glyph { eye, save, upload, text, barcode, line, box, digits, summary, calendar, copy, rotate };

// Paints on a pixmap twice the requested size, with every shape given on a 24-unit grid. For
// example, size 20 gives a 40x40 pixmap and a scale of 40/24, so the grid centre (12,12) lands at
// pixel (20,20).
QIcon glyph(Glyph g, QColor colour, int size = 24) {
    QPixmap pm(size * 2, size * 2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size * 2 / 24.0, size * 2 / 24.0);
    QPen pen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (g) {
        case Glyph::eye: {
            QPainterPath path;
            path.moveTo(2, 12);
            path.quadTo(12, 2, 22, 12);
            path.quadTo(12, 22, 2, 12);
            p.drawPath(path);
            // The brush is set only after the eye outline is drawn, so only the pupil is filled.
            p.setBrush(colour);
            p.drawEllipse(QPointF(12, 12), 3, 3);
            break;
        }
        case Glyph::save:
            p.drawRoundedRect(QRectF(4, 4, 16, 16), 2, 2);
            // A filled strip across the top edge of the outlined square.
            p.fillRect(QRectF(7, 4, 9, 5), colour);
            p.drawRect(QRectF(8, 13, 8, 7));
            break;
        case Glyph::upload:
            p.drawLine(QPointF(12, 16), QPointF(12, 4));
            p.drawLine(QPointF(7, 9), QPointF(12, 4));
            p.drawLine(QPointF(17, 9), QPointF(12, 4));
            p.drawLine(QPointF(5, 20), QPointF(19, 20));
            break;
        case Glyph::text:
            p.drawLine(QPointF(4, 5), QPointF(14, 5));
            p.drawLine(QPointF(9, 5), QPointF(9, 19));
            p.drawLine(QPointF(13, 11), QPointF(21, 11));
            p.drawLine(QPointF(17, 11), QPointF(17, 19));
            break;
        case Glyph::barcode:
            // Bars at uneven spacing, so the icon reads as a barcode rather than as stripes.
            for (double x : {4.0, 7.0, 9.0, 13.0, 15.0, 18.0, 20.0}) p.drawLine(QPointF(x, 5), QPointF(x, 19));
            break;
        case Glyph::line: p.fillRect(QRectF(3, 10, 18, 4), colour); break;
        case Glyph::box: p.drawRect(QRectF(4, 4, 16, 16)); break;
        case Glyph::digits: {
            QFont f = p.font();
            f.setPixelSize(10);
            f.setBold(true);
            p.setFont(f);
            p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, QStringLiteral("123"));
            break;
        }
        case Glyph::summary:
            p.drawRect(QRectF(4, 3, 16, 18));
            for (double y : {8.0, 12.0, 16.0}) p.drawLine(QPointF(8, y), QPointF(16, y));
            break;
        case Glyph::calendar:
            p.drawRoundedRect(QRectF(3, 5, 18, 16), 2, 2);
            p.drawLine(QPointF(3, 10), QPointF(21, 10));
            p.drawLine(QPointF(8, 3), QPointF(8, 7));
            p.drawLine(QPointF(16, 3), QPointF(16, 7));
            break;
        case Glyph::copy:
            p.drawRect(QRectF(8, 8, 12, 13));
            // The back sheet is an open polyline that stops where the front rectangle covers it.
            p.drawPolyline(QPolygonF({QPointF(5, 16), QPointF(4, 16), QPointF(4, 3), QPointF(15, 3), QPointF(15, 5)}));
            break;
        case Glyph::rotate: {
            // Qt angles are in sixteenths of a degree, and negative spans run clockwise. This
            // three-quarter arc starts at the top and ends at the left, and the arrowhead is drawn
            // at its start point (12,4).
            p.drawArc(QRectF(4, 4, 16, 16), 90 * 16, -270 * 16);
            p.drawLine(QPointF(12, 4), QPointF(16, 1));
            p.drawLine(QPointF(12, 4), QPointF(16, 7));
            break;
        }
    }
    p.end();
    // A ratio of 2 makes the doubled pixmap report its requested size as its logical size, so it
    // stays sharp on dense screens.
    pm.setDevicePixelRatio(2);
    return QIcon(pm);
}

// Every tool button has the same fixed 84x52 footprint with the caption under the icon, so the
// 100-wide tool column fits them in a single column.
QToolButton* toolButton(UiKit::IconPainter icon, const QString& caption, QWidget* parent) {
    auto* b = new QToolButton(parent);
    UiKit::setIcon(b, std::move(icon));
    b->setIconSize(QSize(20, 20));
    b->setText(caption);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setFixedSize(84, 52);
    b->setCursor(Qt::PointingHandCursor);
    Look::setKind(b, QStringLiteral("tool"));
    return b;
}

QLabel* heading(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    Look::setFont(l, 10, true, 1);  // before the kind: the sheet keeps the font it first finds
    Look::setKind(l, QStringLiteral("heading"));
    l->setAlignment(Qt::AlignCenter);
    l->setContentsMargins(0, 6, 0, 6);
    return l;
}

// Describes one add button. glyph is used only when neither bo nor shell is set. Generic tools set
// type, while preset tools set preset, the key passed to addNamedComponent. sheetRow is the
// caption of the add sheet's row.
struct ToolDef {
    Glyph glyph;
    std::optional<BoIcon> bo;
    std::optional<ShellIcon> shell;
    const char* caption;
    const char* sheetRow;
    std::optional<LabelComponentType> type;
    const char* preset;
};

// Icon sets are tried in order: back-office first, then shell, then the locally drawn glyph.
QIcon iconOf(const ToolDef& t, QColor c) {
    if (t.bo) return BoIcons::icon(*t.bo, c, 20);
    if (t.shell) return ShellIcons::icon(*t.shell, c, 20);
    return glyph(t.glyph, c, 20);
}

// The tool's icon in the text colour of the current theme.
UiKit::IconPainter toolIcon(const ToolDef& t) {
    // The ToolDef is captured by value, so the painter does not depend on the table entry's
    // lifetime and draws with whatever text colour it is given.
    return [t](const ColourRoles& r) { return iconOf(t, r.text); };
}

// buildTools and openAddSheet dereference type for each entry without a check, so every entry here
// must set it.
const ToolDef kTools[] = {
    {Glyph::text, {}, {}, "Text", "Add Text", LabelComponentType::text, nullptr},
    {Glyph::barcode, {}, {}, "Barcode", "Add Barcode", LabelComponentType::barcode, nullptr},
    {Glyph::box, BoIcon::qrScanner, {}, "QR", "Add QR Code", LabelComponentType::qrCode, nullptr},
    {Glyph::line, {}, {}, "Line", "Add Line", LabelComponentType::line, nullptr},
    {Glyph::box, {}, {}, "Box", "Add Box", LabelComponentType::rectangle, nullptr},
};

// The tool column's preset buttons. Each entry's preset key is handed unchanged to the provider's
// addNamedComponent.
const ToolDef kPresetTools[] = {
    {Glyph::box, {}, ShellIcon::storefront, "Store", nullptr, {}, "store"},
    {Glyph::box, {}, ShellIcon::shoppingBasket, "Product", nullptr, {}, "product"},
    {Glyph::digits, {}, {}, "Code", nullptr, {}, "code"},
    {Glyph::box, {}, ShellIcon::payments, "Price", nullptr, {}, "price_val"},
    {Glyph::box, BoIcon::scale, {}, "Weight", nullptr, {}, "weight_val"},
    {Glyph::summary, {}, {}, "Total", nullptr, {}, "total_val"},
    {Glyph::calendar, {}, {}, "Dates", nullptr, {}, "sale_date"},
    {Glyph::box, {}, ShellIcon::infoOutline, "Footer", nullptr, {}, "footer"},
};

// The narrow add sheet's preset rows as caption/key pairs. The list is longer than kPresetTools,
// adding header and date items.
const std::pair<const char*, const char*> kSheetPresets[] = {
    {"Store Name", "store"},         {"Product Name", "product"},        {"Product Code", "code"},
    {"Price Unit Header", "price_hdr"}, {"Price Value", "price_val"},     {"Net Weight Header", "weight_hdr"},
    {"Net Weight Value", "weight_val"}, {"Total KSH Header", "total_hdr"}, {"Total KSH Value", "total_val"},
    {"Default Barcode", "barcode"},  {"Sale Date", "sale_date"},         {"Shelf Date", "shelf_date"},
    {"Footer Shop Name", "footer"},
};

// Gives the selected bar the type's name. A value outside the listed cases yields "".
const char* typeDeclaredName(LabelComponentType t) {
    switch (t) {
        case LabelComponentType::text: return "text";
        case LabelComponentType::barcode: return "barcode";
        case LabelComponentType::line: return "line";
        case LabelComponentType::rectangle: return "rectangle";
        case LabelComponentType::qrCode: return "qrCode";
    }
    return "";
}

// The desktop's file dialogs (not the native ones: they must work in every session).
class DialogLabelFilePicker : public LabelFilePicker {
public:
    // Appends the extension when the chosen name lacks it: with extension "klb", "shelf" becomes
    // "shelf.klb", while "shelf.klb" is kept as typed. An empty path from the dialog becomes
    // nullopt.
    QCoro::Task<std::optional<QString>> saveFile(QString title, QString suggestedName, QString extension) override {
        const QString filter = QStringLiteral("Label template (*.%1)").arg(extension);
        QString path = QFileDialog::getSaveFileName(nullptr, title, suggestedName, filter, nullptr,
                                                    QFileDialog::DontUseNativeDialog);
        if (path.isEmpty()) co_return std::nullopt;
        if (!path.endsWith(QLatin1Char('.') + extension)) path += QLatin1Char('.') + extension;
        co_return path;
    }
    // No filter is set, so any file can be picked. An empty path becomes nullopt.
    QCoro::Task<std::optional<QString>> openFile() override {
        const QString path = QFileDialog::getOpenFileName(nullptr, QStringLiteral("Import Label Template"), QString(),
                                                          QString(), nullptr, QFileDialog::DontUseNativeDialog);
        if (path.isEmpty()) co_return std::nullopt;
        co_return path;
    }
};

}  // namespace

// Binds the context to the app's singletons. The store name and the edit right are lambdas, so
// they are read again on each use rather than fixed here.
LabelDesignerScreen::LabelDesignerScreen(QWidget* parent)
    : LabelDesignerScreen(
          LabelDesignerContext{&LabelDesignerProvider::instance(), &PrinterTestProvider::instance(),
                               [] { return InventoryProvider::instance().settings().storeName; },
                               [] { return LabelDesignerRules::canEdit(InventoryProvider::instance().currentCashier()); }},
          parent) {
    auto& designer = LabelDesignerProvider::instance();
    // The dialog picker is installed only when the provider has none, so a picker set beforehand
    // is kept.
    if (!designer.filePicker()) designer.setFilePicker(std::make_shared<DialogLabelFilePicker>());
    // Inventory changes can alter the current cashier, so the edit right is re-read on each one.
    connect(&InventoryProvider::instance(), &InventoryProvider::changed, this, &LabelDesignerScreen::refreshRights);
}

// The construction order matters: the sidebar, import button and rule editor must exist before
// refreshRights, applyLayout and sync run at the end.
LabelDesignerScreen::LabelDesignerScreen(LabelDesignerContext context, QWidget* parent)
    : QWidget(parent), ctx_(std::move(context)) {
    setObjectName(QStringLiteral("labelDesigner"));
    setAttribute(Qt::WA_StyledBackground);
    Look::setKind(this, QStringLiteral("page-solid"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    bar_ = new ScreenAppBar(QStringLiteral("Advanced Label Designer"), this);
    auto* barRow = static_cast<QHBoxLayout*>(bar_->layout());
    // Each action goes onto the app bar's row and into actions_. action() looks actions up there
    // by object name, and sync() shows them only while a template is selected.
    const auto addAction = [&](const QString& name, std::function<QIcon(const QColor&)> icon, const QString& tip,
                               std::function<void()> run) {
        auto* b = new QToolButton(bar_);
        b->setObjectName(name);
        // The icon is painted in the on-primary colour so it shows against the app bar.
        UiKit::setIcon(b, [icon](const ColourRoles& r) { return icon(r.onPrimary); });
        b->setIconSize(QSize(22, 22));
        b->setAutoRaise(true);
        b->setFixedSize(40, 40);
        // The style's raised hover box would hide the icon on the bar.
        Look::setKind(b, QStringLiteral("app-bar-icon"));
        if (!tip.isEmpty()) b->setToolTip(tip);
        b->setAccessibleName(name);
        connect(b, &QToolButton::clicked, this, std::move(run));
        barRow->addWidget(b);
        actions_.append(b);
    };
    addAction(QStringLiteral("preview"), [](const QColor& c) { return glyph(Glyph::eye, c); }, QStringLiteral("Preview"),
              [this] { openPreview(); });
    addAction(QStringLiteral("testPrint"), [](const QColor& c) { return BoIcons::icon(BoIcon::print, c, 22); },
              QStringLiteral("Test Print"), [this] { ErrorHooks::startTask(testPrint()); });
    addAction(QStringLiteral("export"), [](const QColor& c) { return BoIcons::icon(BoIcon::share, c, 22); },
              QStringLiteral("Export .klb"), [this] { ErrorHooks::startTask(ctx_.designer->exportTemplate()); });
    addAction(QStringLiteral("save"), [](const QColor& c) { return glyph(Glyph::save, c); }, QString(),
              [this] { ErrorHooks::startTask(save()); });
    addAction(QStringLiteral("close"), [](const QColor& c) { return BoIcons::icon(BoIcon::close, c, 22); }, QString(),
              [this] { closeTemplate(); });
    column->addWidget(bar_);

    body_ = new QStackedWidget(this);
    // Loading.
    auto* loading = new QWidget(body_);
    auto* lc = new QVBoxLayout(loading);
    auto* spinner = new QProgressBar(loading);
    // A range of 0 to 0 makes the progress bar an indeterminate busy indicator.
    spinner->setRange(0, 0);
    spinner->setFixedWidth(160);
    spinner->setTextVisible(false);
    lc->addWidget(spinner, 0, Qt::AlignCenter);
    // The body's page indices follow the order of addWidget: 0 loading, 1 list, 2 designer. sync,
    // refreshRights and the theme handler rely on these numbers.
    body_->addWidget(loading);
    // Template list.
    auto* listPage = new QWidget(body_);
    auto* lp = new QVBoxLayout(listPage);
    lp->setContentsMargins(24, 20, 24, 12);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* create = UiKit::button(QStringLiteral("New Template"), QStringLiteral("primary"), listPage);
    UiKit::setIcon(create, [](const ColourRoles& r) { return BoIcons::icon(BoIcon::add, r.onPrimary, 20); });
    create->setMinimumHeight(40);
    // Creating a template is not gated by the edit right, unlike import.
    connect(create, &QPushButton::clicked, this, [this] { ctx_.designer->createNewTemplate(); });
    import_ = UiKit::button(QStringLiteral("Import .klb"), QStringLiteral("outlined"), listPage);
    // The glyph follows the button's state: the theme colour, or the disabled one without the right.
    UiKit::setIcon(import_, [](const ColourRoles& r) {
        QIcon icon(glyph(Glyph::upload, r.primaryText, 20));
        icon.addPixmap(glyph(Glyph::upload, r.onDisabled, 20).pixmap(20, 20), QIcon::Disabled);
        return icon;
    });
    import_->setMinimumHeight(40);
    // Import runs as a coroutine. startTask hands it to ErrorHooks, so errors it does not catch
    // itself are not lost.
    connect(import_, &QPushButton::clicked, this, [this] { ErrorHooks::startTask(importTemplate()); });
    buttons->addWidget(create);
    buttons->addSpacing(12);
    buttons->addWidget(import_);
    buttons->addStretch();
    lp->addLayout(buttons);
    lp->addSpacing(12);
    list_ = new QListWidget(listPage);
    list_->setObjectName(QStringLiteral("templateList"));
    Look::setKind(list_, QStringLiteral("list"));
    lp->addWidget(list_, 1);
    body_->addWidget(listPage);

    // Designer.
    auto* designerPage = new QWidget(body_);
    auto* row = new QHBoxLayout(designerPage);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The column is built without a parent and reparented here, so that buildTools stays
    // independent of the page it goes into.
    tools_ = buildTools();
    tools_->setParent(designerPage);
    row->addWidget(tools_);
    auto* centre = new QWidget(designerPage);
    auto* cc = new QVBoxLayout(centre);
    cc->setContentsMargins(0, 0, 0, 0);
    cc->setSpacing(0);
    selectedBar_ = new QWidget(centre);
    selectedBar_->setObjectName(QStringLiteral("selectedBar"));
    selectedBar_->setAttribute(Qt::WA_StyledBackground);
    Look::setKind(selectedBar_, QStringLiteral("toolbar"));
    auto* sb = new QHBoxLayout(selectedBar_);
    sb->setContentsMargins(12, 4, 8, 4);
    selectedText_ = new QLabel(selectedBar_);
    selectedText_->setTextFormat(Qt::RichText);  // a bold element type name of our own
    sb->addWidget(selectedText_, 1);
    auto* props = UiKit::button(QStringLiteral("Properties"), QStringLiteral("text"), selectedBar_);
    UiKit::setIcon(props, [](const ColourRoles& r) { return ShellIcons::icon(ShellIcon::settings, r.primaryText, 18); });
    connect(props, &QPushButton::clicked, this, [this] { openDrawer(); });
    sb->addWidget(props);
    cc->addWidget(selectedBar_);
    cc->addWidget(buildWorkspace(), 1);
    row->addWidget(centre, 1);
    // The slot hosts the sidebar in the wide layout. applyLayout moves the sidebar between this
    // slot and the drawer.
    sidebarSlot_ = new QWidget(designerPage);
    sidebarSlot_->setObjectName(QStringLiteral("sidebarSlot"));
    sidebarSlot_->setAttribute(Qt::WA_StyledBackground);
    Look::setKind(sidebarSlot_, QStringLiteral("side-panel"));
    sidebarSlot_->setFixedWidth(320);
    auto* slotColumn = new QVBoxLayout(sidebarSlot_);
    slotColumn->setContentsMargins(1, 0, 0, 0);
    sidebar_ = new QTabWidget(sidebarSlot_);
    sidebar_->setTabPosition(QTabWidget::South);
    sidebar_->setDocumentMode(true);
    // The dpi is read from the context's printer on each call, with 203 as the fallback when there
    // is no printer.
    properties_ = new LabelPropertiesPanel(
        *ctx_.designer, cache_, [this] { return ctx_.printer ? ctx_.printer->labelConfig.dpi : 203; }, sidebar_);
    templatePanel_ = new LabelTemplatePanel(*ctx_.designer, cache_, sidebar_);
    // Values refused by either panel appear as red snack bars with the panel's reason.
    connect(properties_, &LabelPropertiesPanel::refused, this, [this](const QString& reason) { snack(reason, kRed()); });
    connect(templatePanel_, &LabelTemplatePanel::refused, this, [this](const QString& reason) { snack(reason, kRed()); });
    // All three panels share cache_, which sync clears when no template is selected.
    rules_ = new BarcodeRuleEditor(*ctx_.designer, cache_, sidebar_);
    sidebar_->addTab(properties_, QStringLiteral("Property"));
    sidebar_->addTab(templatePanel_, QStringLiteral("Label"));
    sidebar_->addTab(rules_, QStringLiteral("Barcode"));
    sidebar_->tabBar()->setExpanding(true);
    Look::setKind(sidebar_, QStringLiteral("side-tabs"));
    Look::setKind(sidebar_->tabBar(), QStringLiteral("side-tabs"));
    slotColumn->addWidget(sidebar_);
    // Once the selected component is removed, the drawer showing its properties is closed.
    connect(properties_, &LabelPropertiesPanel::removed, this, [this] { closeDrawer(); });
    row->addWidget(sidebarSlot_);
    body_->addWidget(designerPage);
    column->addWidget(body_, 1);

    // Narrow layout: the add button and the end drawer float over the page.
    fab_ = new QToolButton(this);
    // The floating add button is a child of the screen, not of a layout, so placeOverlays
    // positions it by hand.
    fab_->setObjectName(QStringLiteral("addComponent"));
    UiKit::setIcon(fab_, [](const ColourRoles& r) { return BoIcons::icon(BoIcon::add, r.onPrimary, 28); });
    fab_->setIconSize(QSize(28, 28));
    fab_->setFixedSize(56, 56);
    Look::setKind(fab_, QStringLiteral("fab"));
    connect(fab_, &QToolButton::clicked, this, [this] { openAddSheet(); });
    // The scrim also lies outside any layout. It covers the whole screen behind the drawer or
    // sheet and stays hidden until one of them opens.
    scrim_ = new QWidget(this);
    scrim_->setAttribute(Qt::WA_StyledBackground);
    Look::setKind(scrim_, QStringLiteral("scrim"));
    scrim_->hide();
    auto* scrimButton = new QPushButton(scrim_);  // a press on the scrim closes what it covers
    scrimButton->setFlat(true);
    Look::setKind(scrimButton, QStringLiteral("transparent"));
    // A press outside the overlay closes the drawer and any sheet together. The scrim is hidden
    // explicitly because closeDrawer keeps it while a sheet exists.
    connect(scrimButton, &QPushButton::clicked, this, [this] {
        closeDrawer();
        if (sheet_) sheet_->deleteLater();
        scrim_->hide();
    });
    auto* scrimLayout = new QVBoxLayout(scrim_);
    scrimLayout->setContentsMargins(0, 0, 0, 0);
    scrimLayout->addWidget(scrimButton);
    // The drawer is the narrow layout's host for the sidebar. It stays hidden until openDrawer,
    // and placeOverlays pins it to the right edge.
    drawer_ = new QWidget(this);
    drawer_->setObjectName(QStringLiteral("drawer"));
    drawer_->setAttribute(Qt::WA_StyledBackground);
    Look::setKind(drawer_, QStringLiteral("surface"));
    drawer_->setFixedWidth(320);
    auto* dc = new QVBoxLayout(drawer_);
    dc->setContentsMargins(0, 0, 0, 0);
    drawer_->hide();

    // Every change in the provider runs a full sync of the screen.
    connect(ctx_.designer, &LabelDesignerProvider::changed, this, &LabelDesignerScreen::sync);
    // The sheet repaints the frame on a theme switch; the list's rows hold icons of their own.
    connect(&Look::instance(), &Look::changed, this, [this] {
        // Clearing the remembered shape forces rebuildList to redraw the rows. It runs now only if
        // the list is showing; otherwise the next switch to page 1 rebuilds it.
        listShape_.clear();
        if (body_->currentIndex() == 1) rebuildList();
    });
    // The rights come first so the buttons are enabled correctly, then the layout so the sidebar
    // has its host, then sync to pick the page.
    refreshRights();
    applyLayout();
    sync();
}

// A linear search over the app-bar actions by object name. Returns null when no action has that
// name.
QToolButton* LabelDesignerScreen::action(const QString& name) const {
    for (auto* a : actions_)
        if (a->objectName() == name) return a;
    return nullptr;
}

int LabelDesignerScreen::bodyPage() const { return body_->currentIndex(); }

QWidget* LabelDesignerScreen::buildTools() {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("tools"));
    scroll->setFixedWidth(100);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Look::setKind(scroll, QStringLiteral("tool-column"));
    auto* body = new QWidget(scroll);
    body->setAttribute(Qt::WA_StyledBackground);
    Look::setKind(body, QStringLiteral("surface"));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(6, 6, 6, 6);
    col->setSpacing(2);
    col->addWidget(heading(QStringLiteral("TOOLS"), body));
    for (const auto& t : kTools) {
        auto* b = toolButton(toolIcon(t), QString::fromLatin1(t.caption), body);
        // Safe to dereference because every kTools entry sets a type.
        const auto type = *t.type;
        connect(b, &QToolButton::clicked, this, [this, type] { ctx_.designer->addComponent(type); });
        col->addWidget(b, 0, Qt::AlignHCenter);
    }
    col->addWidget(UiKit::divider(body));
    col->addWidget(heading(QStringLiteral("PRESETS"), body));
    for (const auto& t : kPresetTools) {
        auto* b = toolButton(toolIcon(t), QString::fromLatin1(t.caption), body);
        const QString key = QString::fromLatin1(t.preset);
        // The key is copied into a QString here, so the lambda does not hold on to the table's
        // pointer.
        connect(b, &QToolButton::clicked, this, [this, key] { ctx_.designer->addNamedComponent(key); });
        col->addWidget(b, 0, Qt::AlignHCenter);
    }
    col->addStretch();
    scroll->setWidget(body);
    return scroll;
}

// A 2x2 grid: the corner patch sits at the top left, the rulers run along the top and left, and
// the canvas fills the rest. The corner's side equals the ruler thickness so the rulers line up
// with the canvas edges.
QWidget* LabelDesignerScreen::buildWorkspace() {
    auto* ws = new QWidget;
    auto* grid = new QGridLayout(ws);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    corner_ = new PaperPatch(LabelPaper::rulerGround(), std::nullopt, ws);
    corner_->setFixedSize(RulerPainter::kThickness, RulerPainter::kThickness);
    hRuler_ = new RulerStrip(RulerPainter::Axis::horizontal, ws);
    vRuler_ = new RulerStrip(RulerPainter::Axis::vertical, ws);
    canvas_ = new LabelCanvas(*ctx_.designer, [this] { return ctx_.printer ? ctx_.printer->labelConfig.dpi : 203; },
                              LabelCanvas::Mode::workspace, ws);
    grid->addWidget(corner_, 0, 0);
    grid->addWidget(hRuler_, 0, 1);
    grid->addWidget(vRuler_, 1, 0);
    grid->addWidget(canvas_, 1, 1);
    // The last hover position is kept so the rulers can also be redrawn on a sync without a mouse
    // move.
    connect(canvas_, &LabelCanvas::hovered, this, [this](QPointF pos) {
        mouse_ = pos;
        updateRulers();
    });
    return ws;
}

void LabelDesignerScreen::refreshRights() {
    // Without a canEdit function in the context, editing is refused.
    canEdit_ = ctx_.canEdit ? ctx_.canEdit() : false;
    if (auto* s = action(QStringLiteral("save"))) s->setEnabled(canEdit_);
    import_->setEnabled(canEdit_);
    rules_->setCanSave(canEdit_);
    listShape_.clear();  // the delete icons follow the right
    if (body_->currentIndex() == 1) rebuildList();
}

// Loading is started only on the first show; later shows do nothing.
void LabelDesignerScreen::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (initialised_) return;
    initialised_ = true;
    // After the first frame: reload the templates, then the rules.
    QTimer::singleShot(0, this, [this] {
        // init runs inside a zero-delay timer, so the page paints before loading starts. Any
        // exception is reported here because it cannot propagate out of the timer callback.
        try {
            ctx_.designer->init();
        } catch (...) {
            ErrorHooks::reportAsyncError(CaughtError::from(std::current_exception()));
        }
    });
}

void LabelDesignerScreen::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    applyLayout();
}

// Work is only done when the width crosses the narrow threshold or the sidebar has lost its
// parent. The visibility flags below are set on every call.
void LabelDesignerScreen::applyLayout() {
    const bool narrow = LabelDesignerRules::isNarrow(width());
    const bool changed = narrow != narrow_ || !sidebar_->parentWidget() || sidebar_->parentWidget() == sidebar_;
    narrow_ = narrow;
    if (changed) {
        QWidget* host = narrow_ ? drawer_ : sidebarSlot_;
        if (sidebar_->parentWidget() != host) {
            // setParent hides a widget, so the sidebar is added to the host's layout and shown
            // again.
            sidebar_->setParent(host);
            host->layout()->addWidget(sidebar_);
            sidebar_->show();
        }
        // When going back to the wide layout, the drawer and scrim are closed so they do not
        // linger over the page.
        if (!narrow_) closeDrawer();
    }
    tools_->setVisible(!narrow_);
    sidebarSlot_->setVisible(!narrow_);
    corner_->setVisible(!narrow_);
    hRuler_->setVisible(!narrow_);
    vRuler_->setVisible(!narrow_);
    const auto& sel = ctx_.designer->selectedComponent();
    // The selected bar is shown only in the narrow layout and only while a component is selected.
    selectedBar_->setVisible(narrow_ && sel.has_value());
    // The add button needs a selected template, since there is nothing to add a component to
    // otherwise.
    fab_->setVisible(narrow_ && ctx_.designer->selectedTemplate().has_value());
    placeOverlays();
}

void LabelDesignerScreen::placeOverlays() {
    const int top = bar_->height();
    // The add button sits 20 pixels in from the bottom-right corner. On an 800x600 screen, its
    // 56x56 box lands at (724,524).
    fab_->move(width() - fab_->width() - 20, height() - fab_->height() - 20);
    if (!scrim_->isVisible()) fab_->raise();  // the drawer and the sheet cover it
    scrim_->setGeometry(0, 0, width(), height());
    drawer_->setGeometry(width() - drawer_->width(), 0, drawer_->width(), height());
    if (sheet_) {
        // The cast holds because sheet_ is only ever set to the QScrollArea built in openAddSheet.
        auto* content = static_cast<QScrollArea*>(sheet_.data())->widget();
        // The sheet is as tall as its content plus 4, but at most 70% of the screen. With a height
        // of 600 and a content hint of 500, min(504,420) gives 420, so the sheet starts at y=180.
        // Without content it is 200 tall.
        const int h = std::min(content ? content->sizeHint().height() + 4 : 200, int(height() * 0.7));
        sheet_->setGeometry(0, height() - h, width(), h);
    }
    Q_UNUSED(top);
}

void LabelDesignerScreen::openDrawer() {
    // In the wide layout the sidebar is already on screen, so there is no drawer to open.
    if (!narrow_) return;
    scrim_->show();
    scrim_->raise();
    drawer_->show();
    drawer_->raise();
    placeOverlays();
}

void LabelDesignerScreen::closeDrawer() {
    drawer_->hide();
    // The scrim stays while the add sheet is open, because it still covers the sheet's background.
    if (!sheet_) scrim_->hide();
}

void LabelDesignerScreen::openAddSheet() {
    // Any previous sheet is deleted first, so only one add sheet exists at a time.
    if (sheet_) sheet_->deleteLater();
    auto* sheet = new QScrollArea(this);
    sheet->setObjectName(QStringLiteral("addSheet"));
    sheet->setWidgetResizable(true);
    sheet->setFrameShape(QFrame::NoFrame);
    Look::setKind(sheet, QStringLiteral("sheet"));
    auto* body = new QWidget(sheet);
    body->setAttribute(Qt::WA_StyledBackground);
    Look::setKind(body, QStringLiteral("surface"));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(16, 12, 16, 12);
    col->setSpacing(0);
    // Each row runs its action and then closes the sheet and scrim, so one press adds one
    // component.
    const auto row = [&](const QString& text, UiKit::IconPainter icon, std::function<void()> run) {
        auto* b = new QPushButton(text, body);
        Look::setFont(b, 14);
        Look::setKind(b, QStringLiteral("row"));
        if (icon) UiKit::setIcon(b, std::move(icon));
        b->setMinimumHeight(44);
        b->setIconSize(QSize(22, 22));
        connect(b, &QPushButton::clicked, this, [this, run] {
            run();
            if (sheet_) sheet_->deleteLater();
            scrim_->hide();
        });
        col->addWidget(b);
    };
    auto* h1 = heading(QStringLiteral("GENERIC COMPONENTS"), body);
    // Left alignment overrides the centring that heading() sets.
    h1->setAlignment(Qt::AlignLeft);
    col->addWidget(h1);
    for (const auto& t : kTools) {
        const auto type = *t.type;
        row(QString::fromLatin1(t.sheetRow), toolIcon(t), [this, type] { ctx_.designer->addComponent(type); });
    }
    col->addWidget(UiKit::divider(body));
    auto* h2 = heading(QStringLiteral("DEFAULT TEMPLATE ITEMS"), body);
    h2->setAlignment(Qt::AlignLeft);
    col->addWidget(h2);
    for (const auto& [text, key] : kSheetPresets) {
        const QString k = QString::fromLatin1(key);
        // Preset rows get a null painter, which the row helper skips, so they have no icon.
        row(QString::fromLatin1(text), nullptr, [this, k] { ctx_.designer->addNamedComponent(k); });
    }
    sheet->setWidget(body);
    // sheet_ is set before placeOverlays so the new sheet gets sized and placed at the bottom.
    sheet_ = sheet;
    scrim_->show();
    scrim_->raise();
    sheet->show();
    sheet->raise();
    placeOverlays();
}

// Each ruler receives the canvas scale in pixels per millimetre, the hover position and, when a
// component is selected, that component's coordinate to mark.
void LabelDesignerScreen::updateRulers() {
    const double ppm = canvas_->pixelsPerMm();
    const auto& sel = ctx_.designer->selectedComponent();
    hRuler_->setState(ppm, mouse_.x(), sel ? std::optional<double>(sel->x) : std::nullopt);
    vRuler_->setState(ppm, mouse_.y(), sel ? std::optional<double>(sel->y) : std::nullopt);
}

void LabelDesignerScreen::sync() {
    auto& d = *ctx_.designer;
    const auto& tpl = d.selectedTemplate();
    // Without a template, cached field texts are dropped so they are not shown for the next
    // template.
    if (!tpl) cache_.clear();
    for (auto* a : actions_) a->setVisible(tpl.has_value());
    // A template is shown in the designer only if it has a name. closeTemplate selects a blank
    // template with an empty name, which therefore sends the screen to the list page.
    const int page = d.isLoading() ? 0 : (tpl && !tpl->name.isEmpty()) ? 2 : 1;
    body_->setCurrentIndex(page);
    if (page == 1) rebuildList();
    canvas_->refresh();
    if (previewCanvas_) previewCanvas_->refresh();
    updateRulers();
    const auto& sel = d.selectedComponent();
    // The type name comes from fixed strings, so inserting it into the rich-text label cannot
    // inject markup.
    if (sel) selectedText_->setText(QStringLiteral("Selected: <b>%1</b>").arg(QString::fromLatin1(typeDeclaredName(sel->type))));
    properties_->sync();
    templatePanel_->sync();
    rules_->sync();
    // The layout is applied last because the selected bar and the add button depend on the
    // selection just synced.
    applyLayout();
}

void LabelDesignerScreen::rebuildList() {
    const auto& templates = ctx_.designer->templates();
    // The shape records the edit right plus each template's id, name and size text, for example
    // "e|7:Shelf:" followed by the size and "|". When the shape is unchanged, the rows are not
    // recreated.
    QString shape = canEdit_ ? QStringLiteral("e|") : QStringLiteral("r|");
    for (const auto& t : templates)
        shape += t.id.value_or(QString()) + QLatin1Char(':') + t.name + QLatin1Char(':') + sizeText(t.widthMm, t.heightMm) + QLatin1Char('|');
    if (shape == listShape_) return;
    listShape_ = shape;
    list_->clear();
    for (const auto& t : templates) {
        auto* item = new QListWidgetItem(list_);
        auto* rowWidget = new QWidget;
        auto* r = new QHBoxLayout(rowWidget);
        r->setContentsMargins(16, 8, 8, 8);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* name = new QLabel(rowWidget);
        // Plain text, so a template name is never interpreted as markup.
        name->setTextFormat(Qt::PlainText);
        name->setText(t.name);
        Look::setFont(name, 15);
        Look::setKind(name, QStringLiteral("body"));
        auto* size = UiKit::label(sizeText(t.widthMm, t.heightMm), QStringLiteral("muted"), rowWidget);
        texts->addWidget(name);
        texts->addWidget(size);
        r->addLayout(texts, 1);
        auto* del = new QToolButton(rowWidget);
        del->setObjectName(QStringLiteral("deleteTemplate"));
        del->setIcon(BoIcons::icon(BoIcon::del, canEdit_ ? kRed() : Look::roles().onDisabled, 22));
        del->setAutoRaise(true);
        del->setToolTip(QStringLiteral("Delete"));
        del->setEnabled(canEdit_);
        const QString id = t.id.value_or(QString());
        connect(del, &QToolButton::clicked, this, [this, id] {
            bool ok = false;
            // The id must parse as an integer; a template without an id, or with a non-numeric id,
            // makes the button do nothing.
            const qint64 n = id.toLongLong(&ok);
            if (!ok) return;
            try {
                // Deletion errors are reported rather than left to escape the click handler.
                ctx_.designer->deleteTemplate(n);
            } catch (...) {
                ErrorHooks::reportAsyncError(CaughtError::from(std::current_exception()));
            }
        });
        r->addWidget(del);
        item->setSizeHint(rowWidget->sizeHint());
        // The id stored on the item is how the click handler finds the template again.
        item->setData(Qt::UserRole, id);
        list_->setItemWidget(item, rowWidget);
    }
    // Each rebuild connects a new handler, so the previous one is removed first. Otherwise one
    // click would select the template once per rebuild.
    disconnect(list_, &QListWidget::itemClicked, this, nullptr);
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const QString id = item->data(Qt::UserRole).toString();
        for (const auto& t : ctx_.designer->templates())
            if (t.id == id) {
                ctx_.designer->selectTemplate(t);
                return;
            }
    });
}

void LabelDesignerScreen::snack(const QString& text, std::optional<QColor> colour) {
    // Each message stays up for 4000 ms. Without a colour, the snack bar uses its own default.
    AppAlert::showSnackBar(this, text, colour, 4000);
}

void LabelDesignerScreen::closeTemplate() {
    LabelTemplate blank;
    blank.name.clear();
    ctx_.designer->selectTemplate(blank);
}

// The name check comes before the right check, so a user without the right still sees the name
// prompt. saveTemplate is not awaited; the success message follows as soon as it returns.
QCoro::Task<> LabelDesignerScreen::save() {
    const auto& tpl = ctx_.designer->selectedTemplate();
    if (!tpl || tpl->name.isEmpty()) {
        snack(QString::fromLatin1("Please enter a template name"));
        co_return;
    }
    if (!canEdit_) co_return;
    ctx_.designer->saveTemplate();  // a failure goes to the global handler
    snack(QString::fromLatin1("Template saved successfully"));
}

QCoro::Task<> LabelDesignerScreen::importTemplate() {
    if (!canEdit_) co_return;
    // The screen may be destroyed while the import is awaited. self turns null if that happens,
    // and is checked before any message is shown.
    QPointer<LabelDesignerScreen> self(this);
    std::optional<QString> failure;
    try {
        const int dpi = ctx_.printer ? ctx_.printer->labelConfig.dpi : 203;
        co_await ctx_.designer->importTemplate(dpi);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self) co_return;
    if (failure) {
        snack(QString::fromLatin1("Import failed: ") + *failure, kRed());
        co_return;
    }
    const auto& tpl = ctx_.designer->selectedTemplate();
    // A message is shown only if the import leaves a named template selected.
    if (tpl && !tpl->name.isEmpty()) snack(QString::fromLatin1("Template imported successfully"), kGreen());
}

QCoro::Task<> LabelDesignerScreen::testPrint() {
    // Printing is attempted only when the context has a printer whose label connection is up.
    if (!ctx_.printer || !ctx_.printer->isLabelConnected) {
        snack(QString::fromLatin1("Printer not connected"));
        co_return;
    }
    const auto& tpl = ctx_.designer->selectedTemplate();
    if (!tpl) co_return;
    QPointer<LabelDesignerScreen> self(this);
    std::optional<QString> failure;
    try {
        const DateTime now = Clock::instance().now();
        const QString store = ctx_.storeName ? ctx_.storeName() : QString();
        // The test data is built from the store name and the current time.
        const LabelData data = testPrintData(store, now);
        const PrinterConfig& cfg = ctx_.printer->labelConfig;
        QByteArray bytes;
        if (cfg.protocol == PrinterProtocol::escPos) {
            const LabelTemplate design = *tpl;  // the selection may change while the bytes are built
            bytes = co_await ctx_.printer->buildEscPosLabelFromTemplate(data, design);
        } else {
            // Protocols other than ESC/POS build their program synchronously from the current
            // selection.
            bytes = testPrintProgram(cfg.protocol, *tpl, cfg.dpi, data, now);
        }
        co_await ctx_.printer->sendRawBytes(bytes);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // Failures are shown only if the screen still exists. Success gives no message.
    if (self && failure) snack(QString::fromLatin1("Print failed: ") + *failure);
}

// Nothing is shown without a selected template.
void LabelDesignerScreen::openPreview() {
    if (!ctx_.designer->selectedTemplate()) return;
    auto* dialog = new QDialog(this);
    // The dialog deletes itself when closed, including the preview canvas inside it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Label Preview"));
    Look::setKind(dialog, QStringLiteral("surface"));
    auto* col = new QVBoxLayout(dialog);
    col->setContentsMargins(20, 16, 20, 12);
    auto* title = new QLabel(QStringLiteral("Label Preview"), dialog);
    Look::setFont(title, 18, true);
    Look::setKind(title, QStringLiteral("body"));
    col->addWidget(title);
    auto* frame = new PaperPatch(std::nullopt, LabelPaper::edge(), dialog);
    auto* fc = new QVBoxLayout(frame);
    // The one-pixel margins leave room for the frame's drawn edge around the preview.
    fc->setContentsMargins(1, 1, 1, 1);
    auto* preview = new LabelCanvas(*ctx_.designer, [this] { return ctx_.printer ? ctx_.printer->labelConfig.dpi : 203; },
                                    LabelCanvas::Mode::preview, frame);
    fc->addWidget(preview);
    col->addWidget(frame, 0, Qt::AlignCenter);
    auto* close = UiKit::button(QStringLiteral("Close"), QStringLiteral("text"), dialog);
    connect(close, &QPushButton::clicked, dialog, &QDialog::close);
    col->addWidget(close, 0, Qt::AlignRight);
    // Keeping the canvas lets sync refresh it while the dialog is open.
    previewCanvas_ = preview;
    // open() shows the dialog window-modal and returns at once, so the constructor's caller is not
    // blocked.
    dialog->open();
}
