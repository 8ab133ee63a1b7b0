/*
 * Builds the system guide: a fixed title bar over a scrolling column of collapsible module
 * sections, grouped under category headings, followed by a support card. The static module table
 * drives the column; each row becomes one GuideSection, preceded by a heading label when its
 * category is set. A click on a section's header row toggles that section's body and chevron.
 * categoryHeadings later finds the headings again by their object name.
 */
#include "screens/start/user_guide_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "widgets/look.h"
#include "widgets/shell_icons.h"

namespace {

// The guide's icons: the muted text colour (blue grey in the light themes' usual look).
QColor iconColour() { return Look::roles().muted; }

// Titles and categories are read as Latin-1 and texts as UTF-8 when the sections are built.
struct Module {
    const char* category;  // empty: same group as the one before
    const char* title;
    ShellIcon icon;
    const char* text;
};

// Order matters: sections appear in table order, and a row with an empty category joins the
// heading above it, so the first row needs a category. The table yields six headings and seventeen
// sections.
const Module kModules[] = {
    {"MAIN OPERATIONS", "POS Terminal", ShellIcon::shoppingCart,
     "The core sales screen. Search for items or scan their barcodes to add them to the cart. Weighed goods take their "
     "weight from the connected scale. Carts can be held and resumed later, prices adjusted within the store's limits, "
     "and sales paid by cash, M-PESA, loyalty points or member credit."},
    {"INVENTORY MANAGEMENT", "Items Management", ShellIcon::inventory2,
     "The central product list. Set each item's selling and cost prices, barcodes and category, and choose whether it is "
     "standard stock, a service or a weighed item."},
    {"", "Stock Levels", ShellIcon::analytics,
     "Quantities on hand in real time, with filters that show items that are out of stock or running low."},
    {"", "Stock Adjustments", ShellIcon::editNote,
     "Manual corrections for purchases, spoilage, returns and stocktakes. Every entry updates the FIFO cost batches and "
     "is written to the audit trail."},
    {"", "Inventory Conversions", ShellIcon::callSplit,
     "Break bulk items into retail units, or combine items into value-added products. Costs are averaged and the stock "
     "of the inputs is deducted automatically."},
    {"", "Stock Requests", ShellIcon::localShipping,
     "Move stock between branches or from a central warehouse: the receiving branch requests it, and accepting the "
     "delivery updates the stock."},
    {"REPORTS & ANALYTICS", "Sales Reports", ShellIcon::receiptLong,
     "The history of every transaction by date or cashier, with receipt details, payment breakdowns and voided sales."},
    {"", "Profits & Margins", ShellIcon::trendingUp,
     "Gross margin (sales minus cost) and net profit (margin minus expenses), worked out from the FIFO costs."},
    {"", "Audit Trail", ShellIcon::historyEdu,
     "A log of sensitive actions such as price changes, stock additions and deleted transactions, with the user who "
     "made each one."},
    {"FINANCE & CASH CONTROL", "Expense Manager", ShellIcon::payments,
     "Record money going out of the business, such as rent, airtime and wages, by category. Expenses are subtracted "
     "from the margins in the profit report."},
    {"", "Daily Reconciliation", ShellIcon::accountBalanceWallet,
     "The end-of-shift check: compare the system's \"Expected Cash\" with the cashier's physical count."},
    {"PARTNERS & DIRECTORY", "Member Directory", ShellIcon::people,
     "Loyalty profiles: points earned and redeemed, credit limits and each member's purchase history."},
    {"", "Suppliers", ShellIcon::business, "The list of vendors. Stock purchases are linked to the supplier they came from."},
    {"SYSTEM & CONFIGURATION", "Payment Methods", ShellIcon::payment,
     "Choose which payment modes are active. A disabled mode is removed from the till."},
    {"", "Cashier Management", ShellIcon::adminPanelSettings,
     "Staff profiles, their roles (Admin, Manager, Cashier) and the modules each one may use."},
    {"", "Cloud Connectivity", ShellIcon::cloudSync,
     "Synchronisation with the central web portal: the sync status, the number of records waiting for upload and the "
     "automatic sync interval."},
    {"", "Settings", ShellIcon::settings,
     "The terminal's configuration: store name, printers and scales, loyalty point values and screen scaling."},
};

// The object name is what categoryHeadings searches for; renaming it here empties that list. The
// top margin of 24 separates each group from the previous one.
QLabel* headingLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QStringLiteral("guideHeading"));
    l->setContentsMargins(4, 24, 0, 8);
    Look::setFont(l, 11, true, 1.2);
    Look::setKind(l, QStringLiteral("warning"));
    return l;
}

// The whole header row acts as the toggle for its section, which is also its parent and so
// outlives it.
class HeaderRow : public QWidget {
public:
    HeaderRow(GuideSection* section, QWidget* parent) : QWidget(parent), section_(section) { setCursor(Qt::PointingHandCursor); }

protected:
    // Accepting the press makes this widget receive the matching release.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Toggles only when the release lands inside the row, so pressing and dragging off cancels
        // the click.
        if (rect().contains(e->position().toPoint())) section_->setExpanded(!section_->isExpanded());
    }

private:
    GuideSection* section_;
};

}  // namespace

// icon is an int cast back to ShellIcon; the section starts collapsed with the chevron pointing
// down.
GuideSection::GuideSection(const QString& title, const QString& text, int icon, QWidget* parent)
    : QWidget(parent), title_(title) {
    setObjectName(QStringLiteral("guideSection"));
    setAttribute(Qt::WA_StyledBackground);
    Look::setKind(this, QStringLiteral("guide-section"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header_ = new HeaderRow(this, this);
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(16);
    auto* iconLabel = new QLabel(header_);
    // Pixmaps are made at the widget's pixel ratio so the icons stay sharp on scaled screens.
    iconLabel->setPixmap(ShellIcons::pixmap(ShellIcon(icon), iconColour(), 22, devicePixelRatioF()));
    auto* titleLabel = new QLabel(title, header_);
    Look::setFont(titleLabel, 14, true);
    Look::setKind(titleLabel, QStringLiteral("body"));
    chevron_ = new QLabel(header_);
    chevron_->setPixmap(ShellIcons::pixmap(ShellIcon::expandMore, iconColour(), 22, devicePixelRatioF()));
    row->addWidget(iconLabel);
    row->addWidget(titleLabel, 1);
    row->addWidget(chevron_);
    column->addWidget(header_);
    body_ = new QLabel(text, this);
    body_->setWordWrap(true);
    body_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    body_->setContentsMargins(16, 0, 16, 16);
    Look::setFont(body_, 13);
    Look::setKind(body_, QStringLiteral("muted"));
    // Hidden until setExpanded(true); while hidden the section takes only the header's height.
    body_->hide();
    column->addWidget(body_);
}

// Showing or hiding the body changes the section's height, and the surrounding layout grows or
// shrinks with it.
void GuideSection::setExpanded(bool expanded) {
    expanded_ = expanded;
    body_->setVisible(expanded);
    // The chevron is rebuilt from the unrotated icon on every call and turned 180° only when
    // expanded, so repeated calls never add up rotations.
    QPixmap chevron = ShellIcons::pixmap(ShellIcon::expandMore, iconColour(), 22, devicePixelRatioF());
    if (expanded) chevron = chevron.transformed(QTransform().rotate(180));
    chevron_->setPixmap(chevron);
}

UserGuideScreen::UserGuideScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("userGuideScreen"));
    setAttribute(Qt::WA_StyledBackground);
    Look::setKind(this, QStringLiteral("page"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("guideTitleBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    // A fixed height keeps the bar the same size however the window is resized.
    bar->setFixedHeight(48);
    Look::setKind(bar, QStringLiteral("guide-bar"));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 0, 16, 0);
    auto* title = new QLabel(QStringLiteral("System Guide & Module Overview"), bar);
    title->setObjectName(QStringLiteral("guideTitle"));
    Look::setFont(title, 16, true);
    Look::setKind(title, QStringLiteral("body"));
    barRow->addWidget(title, 0, Qt::AlignCenter);
    column->addWidget(bar);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    // Lets the list widen with the viewport while its height follows the content, so the area
    // scrolls vertically.
    scroll_->setWidgetResizable(true);
    auto* list = new QWidget;
    // The scroll area, its viewport and the list are all marked transparent so the page background
    // shows through.
    for (QWidget* w : {static_cast<QWidget*>(scroll_), scroll_->viewport(), list}) Look::setKind(w, QStringLiteral("transparent"));
    auto* outer = new QHBoxLayout(list);
    outer->setContentsMargins(16, 0, 16, 0);
    auto* cards = new QVBoxLayout;
    cards->setSpacing(8);
    auto* holder = new QWidget(list);
    // The card column never grows wider than 900 pixels, however wide the window.
    holder->setMaximumWidth(900);
    // cards was made without a parent; this call gives it to holder.
    holder->setLayout(cards);
    outer->addWidget(holder);
    cards->setContentsMargins(0, 0, 0, 0);
    for (const Module& m : kModules) {
        // A non-empty category string adds a heading before the section.
        if (*m.category) cards->addWidget(headingLabel(QString::fromLatin1(m.category), holder));
        auto* section = new GuideSection(QString::fromLatin1(m.title), QString::fromUtf8(m.text), int(m.icon), holder);
        // sections_ holds the sections in table order.
        sections_ << section;
        cards->addWidget(section);
    }
    // A 40-pixel gap separates the last section from the support card.
    cards->addSpacing(40);

    support_ = new QWidget(holder);
    support_->setObjectName(QStringLiteral("supportCard"));
    support_->setAttribute(Qt::WA_StyledBackground);
    Look::setKind(support_, QStringLiteral("support-card"));
    auto* supportColumn = new QVBoxLayout(support_);
    supportColumn->setContentsMargins(20, 20, 20, 20);
    supportColumn->setSpacing(10);
    auto* agent = new QLabel(support_);
    agent->setPixmap(ShellIcons::pixmap(ShellIcon::supportAgent, iconColour(), 40, devicePixelRatioF()));
    agent->setAlignment(Qt::AlignCenter);
    auto* ask = new QLabel(QStringLiteral("NEED TECHNICAL ASSISTANCE?"), support_);
    ask->setAlignment(Qt::AlignCenter);
    Look::setFont(ask, 14, true);
    Look::setKind(ask, QStringLiteral("body"));
    auto* sentence = new QLabel(QStringLiteral("For help setting up printers, scales or other hardware, or with access to the web "
                                               "portal, please contact our support team."),
                                support_);
    sentence->setWordWrap(true);
    sentence->setAlignment(Qt::AlignCenter);
    Look::setFont(sentence, 12);
    Look::setKind(sentence, QStringLiteral("muted"));
    auto* call = new QPushButton(QStringLiteral("CALL SUPPORT"), support_);
    call->setObjectName(QStringLiteral("callSupport"));
    // The phone icon uses the colour ColourRole::textOn gives for the muted role.
    call->setIcon(ShellIcons::icon(ShellIcon::phone, ColourRole::textOn(Look::roles().muted), 18));
    Look::setKind(call, QStringLiteral("support-call"));
    for (QWidget* w : {static_cast<QWidget*>(agent), static_cast<QWidget*>(ask), static_cast<QWidget*>(sentence)}) supportColumn->addWidget(w);
    // The button is centred horizontally instead of stretching across the card.
    supportColumn->addWidget(call, 0, Qt::AlignHCenter);
    cards->addWidget(support_);
    cards->addSpacing(20);
    // Set last, after every child is in place; the scroll area takes ownership of the list.
    scroll_->setWidget(list);
    column->addWidget(scroll_, 1);
}

// Collects the text of every label named guideHeading under this screen, so only the category
// headings from the table are returned.
QStringList UserGuideScreen::categoryHeadings() const {
    QStringList out;
    for (QLabel* l : findChildren<QLabel*>(QStringLiteral("guideHeading"))) out << l->text();
    return out;
}
