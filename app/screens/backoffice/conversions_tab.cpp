/*
 * Builds the production page: five pages in one QStackedWidget, chosen either from a side menu of
 * five buttons or from a tab row holding the same entries. place() runs on every resize and shows
 * the side menu with its divider when the page is wider than kSideMenuBreakpoint, the tab row
 * otherwise. Both controls go through setCurrentIndex, which switches the stack and calls
 * markSelection to bring the buttons' checks, styles and icon colours and the tab row's current
 * tab and icons in line with the stack; theme changes rerun markSelection too.
 */
#include "screens/backoffice/conversions_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include "providers/store/inventory_provider.h"
#include "screens/backoffice/breakdown_template_management_tab.h"
#include "screens/backoffice/conversions_reporting_tab.h"
#include "screens/backoffice/inventory_breakdown_tab.h"
#include "screens/backoffice/recipe_management_tab.h"
#include "screens/backoffice/value_additions_tab.h"
#include "widgets/back_office_style.h"

namespace {
// One menu entry; its position in kEntries is both the button index and the page index.
struct Entry {
    const char* title;
    const char* subtitle;
    BoIcon icon;
};
// The order must match the pages added to stack_ below: entry i selects page i.
const Entry kEntries[] = {
    {"Breakdowns", "Split items into parts", BoIcon::callSplit},
    {"Value Additions", "Combine items into one", BoIcon::merge},
    {"Recipes", "Predefined formulas", BoIcon::receipt},
    {"Templates", "Manage breakdown templates", BoIcon::bookmarks},
    {"Reporting", "History & analytics", BoIcon::chart},
};
}  // namespace

ConversionsTab::ConversionsTab(InventoryProvider& store, QWidget* parent) : QWidget(parent) {
    BoStyle::fillPage(this);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    side_ = new QFrame(this);
    side_->setObjectName(QStringLiteral("conversionsSideMenu"));
    Look::setKind(side_, QStringLiteral("surface"));
    side_->setFixedWidth(272);  // the longest subtitle fits beside its icon
    auto* sideColumn = new QVBoxLayout(side_);
    sideColumn->setContentsMargins(0, 20, 0, 12);
    sideColumn->setSpacing(2);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(16, 0, 16, 12);
    auto* icon = new QLabel(side_);
    // The pixmap takes the theme's colour, so it is redrawn on each theme change.
    UiKit::onThemeChange(icon, [icon] { icon->setPixmap(BoIcons::pixmap(BoIcon::callSplit, Look::roles().primaryText, 28)); });
    head->addWidget(icon);
    auto* titles = new QVBoxLayout;
    auto* title = new QLabel(QStringLiteral("Conversions"), side_);
    Look::setFont(title, 22, true);
    Look::setKind(title, QStringLiteral("primary"));
    titles->addWidget(title);
    auto* sub = new QLabel(QStringLiteral("Manage yields & recipes"), side_);
    Look::setKind(sub, QStringLiteral("muted"));
    titles->addWidget(sub);
    head->addLayout(titles, 1);
    sideColumn->addLayout(head);
    // The count of five is the length of kEntries; each button's handler captures i as its page
    // index.
    for (int i = 0; i < 5; ++i) {
        const Entry& e = kEntries[i];
        auto* item = new QPushButton(side_);
        item->setObjectName(QStringLiteral("navItem"));
        item->setCheckable(true);
        item->setMinimumHeight(56);
        // Icon, bold title and a smaller grey subtitle under it: the button's own text is one
        // line style only.
        auto* row = new QHBoxLayout(item);
        row->setContentsMargins(18, 6, 14, 6);
        row->setSpacing(12);
        auto* symbol = new QLabel(item);
        symbol->setObjectName(QStringLiteral("navIcon"));
        row->addWidget(symbol);
        auto* lines = new QVBoxLayout;
        lines->setSpacing(0);
        auto* title = new QLabel(QString::fromUtf8(e.title), item);
        title->setObjectName(QStringLiteral("navTitle"));
        Look::setFont(title, 14, true);
        auto* subtitle = new QLabel(QString::fromUtf8(e.subtitle), item);
        Look::setFont(subtitle, 12);
        Look::setKind(subtitle, QStringLiteral("muted"));
        lines->addWidget(title);
        lines->addWidget(subtitle);
        row->addLayout(lines, 1);
        // The labels let clicks through, so the button itself receives them and emits clicked.
        for (QLabel* l : {symbol, title, subtitle}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(item, &QPushButton::clicked, this, [this, i] { setCurrentIndex(i); });
        sideColumn->addWidget(item);
        nav_.append(item);
    }
    sideColumn->addStretch(1);
    outer->addWidget(side_);
    sideDivider_ = UiKit::divider(this);
    sideDivider_->setFixedWidth(1);
    outer->addWidget(sideDivider_);

    auto* right = new QVBoxLayout;
    right->setSpacing(0);
    topBar_ = new QFrame(this);
    Look::setKind(topBar_, QStringLiteral("surface"));
    auto* barRow = new QHBoxLayout(topBar_);
    barRow->setContentsMargins(0, 0, 0, 0);
    tabs_ = new QTabBar(topBar_);
    tabs_->setExpanding(false);
    tabs_->setUsesScrollButtons(true);
    for (const Entry& e : kEntries) {
        const int at = tabs_->addTab(QString::fromUtf8(e.title));
        tabs_->setTabIcon(at, BoIcons::icon(e.icon, Look::roles().muted));
    }
    // A tab click goes through setCurrentIndex like a menu click; markSelection blocks this signal
    // when it moves the tab itself.
    connect(tabs_, &QTabBar::currentChanged, this, [this](int i) { setCurrentIndex(i); });
    barRow->addWidget(UiKit::innerTabRow(tabs_, topBar_), 1);
    right->addWidget(topBar_);
    stack_ = new QStackedWidget(this);
    stack_->addWidget(new InventoryBreakdownTab(store, stack_));
    stack_->addWidget(new ValueAdditionsTab(store, stack_));
    stack_->addWidget(new RecipeManagementTab(store, stack_));
    stack_->addWidget(new BreakdownTemplateManagementTab(store, stack_));
    stack_->addWidget(new ConversionsReportingTab(store, stack_));
    right->addWidget(stack_, 1);
    outer->addLayout(right, 1);
    UiKit::onThemeChange(this, [this] { markSelection(); });
    // place() runs before the first show, so only one of side menu and tab row appears from the
    // start.
    place();
    markSelection();
}

int ConversionsTab::currentIndex() const { return stack_->currentIndex(); }

void ConversionsTab::setCurrentIndex(int index) {
    // Out-of-range indices are ignored, including -1, which QTabBar reports when it has no current
    // tab.
    if (index < 0 || index >= stack_->count()) return;
    stack_->setCurrentIndex(index);
    markSelection();
}

QWidget* ConversionsTab::page(int index) const { return stack_->widget(index); }

// isHidden reflects the last setVisible from place() even before the page is shown, when isVisible
// would still be false.
bool ConversionsTab::showsSideMenu() const { return !side_->isHidden(); }

// QList::value gives nullptr for an index outside the menu.
QPushButton* ConversionsTab::navItem(int index) const { return nav_.value(index); }

void ConversionsTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void ConversionsTab::place() {
    // Example: at 800 px the tab row shows; at 801 px the side menu and divider show and the tab
    // row hides.
    const bool wide = width() > kSideMenuBreakpoint;
    side_->setVisible(wide);
    sideDivider_->setVisible(wide);
    topBar_->setVisible(!wide);
}

void ConversionsTab::markSelection() {
    const int current = stack_->currentIndex();
    const ColourRoles& r = Look::roles();
    // Icons and title styles are found through the object names set in the constructor, so
    // renaming them there breaks the marking here.
    for (int i = 0; i < nav_.size(); ++i) {
        const bool on = i == current;
        nav_[i]->setChecked(on);
        Look::setKind(nav_[i], on ? QStringLiteral("nav-selected") : QStringLiteral("nav"));
        if (auto* symbol = nav_[i]->findChild<QLabel*>(QStringLiteral("navIcon")))
            symbol->setPixmap(BoIcons::pixmap(kEntries[i].icon, on ? r.primaryText : r.muted, 20));
        if (auto* title = nav_[i]->findChild<QLabel*>(QStringLiteral("navTitle")))
            Look::setKind(title, on ? QStringLiteral("primary") : QString());
    }
    // Blocking signals keeps the tab row from emitting currentChanged and entering setCurrentIndex
    // again.
    if (tabs_->currentIndex() != current) {
        const QSignalBlocker quiet(tabs_);
        tabs_->setCurrentIndex(current);
    }
    // Tab icons are recoloured on every call, so a theme change reaches the tab row too.
    for (int i = 0; i < tabs_->count(); ++i)
        tabs_->setTabIcon(i, BoIcons::icon(kEntries[i].icon, i == current ? r.primaryText : r.muted));
}
