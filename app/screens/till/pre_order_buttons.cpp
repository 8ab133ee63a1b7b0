/*
 * Shows a column of three round buttons that open the new pre-order, kiosk and pending-orders
 * pages by emitting openPage with the page id. till_view::preOrderButtons decides which buttons
 * show and the badge text, from the store's pre-order settings and counts, the wide flag and
 * whether each page is available. The column redraws whenever the store changes, and the icons
 * follow the theme. Call place() when the layout or keyboard changes so the column can re-decide
 * and reposition itself.
 */
#include "screens/till/pre_order_buttons.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "widgets/look.h"
#include "providers/store/inventory_provider.h"
#include "screens/till/till_icons.h"

PreOrderButtonColumn::PreOrderButtonColumn(InventoryProvider& store, std::function<bool(const QString&)> available,
                                           QWidget* parent)
    : QWidget(parent), store_(store), available_(std::move(available)) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 6, 6, 0);  // room for the badge over the top right corner
    layout->setSpacing(12);
    newOrder_ = roundButton(QStringLiteral("New pre-order"), QStringLiteral("ordering"));
    kiosk_ = roundButton(QStringLiteral("Kiosk mode"), QStringLiteral("kiosk"));
    board_ = roundButton(QStringLiteral("Pending orders"), QStringLiteral("pending_preorders"));
    for (auto* b : {newOrder_, kiosk_, board_}) layout->addWidget(b);

    badge_ = new QLabel(this);
    badge_->setObjectName(QStringLiteral("preOrderBadge"));
    badge_->setAlignment(Qt::AlignCenter);
    badge_->setMinimumSize(22, 22);
    QFont badgeFont = badge_->font();
    badgeFont.setPointSize(9);
    badgeFont.setBold(true);
    badge_->setFont(badgeFont);
    Look::setKind(badge_, QStringLiteral("count-large-danger"));

    // Store changes can change the pending count or the active pre-order, so the buttons and badge
    // must be re-decided.
    connect(&store_, &InventoryProvider::changed, this, &PreOrderButtonColumn::refresh);
    connect(&Look::instance(), &Look::changed, this, &PreOrderButtonColumn::applyTheme);
    applyTheme();
    refresh();
}

void PreOrderButtonColumn::applyTheme() {
    const ColourRoles& r = Look::roles();
    const std::pair<QToolButton*, TillIcon> buttons[] = {
        {newOrder_, TillIcon::cartPlus}, {kiosk_, TillIcon::handTouch}, {board_, TillIcon::assignment}};
    for (const auto& [b, icon] : buttons) {
        // The icons are drawn at 26 px to match the icon size set in roundButton.
        b->setIcon(TillIcons::icon(icon, r.onPrimary, 26));
        Look::setKind(b, QStringLiteral("round-large"));  // a circle of kButtonSize
    }
}

QToolButton* PreOrderButtonColumn::roundButton(const QString& tip, const QString& pageId) {
    auto* b = new QToolButton(this);
    b->setFixedSize(kButtonSize, kButtonSize);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setCursor(Qt::PointingHandCursor);
    b->setIconSize(QSize(26, 26));
    // The button only emits the page id; whoever connects openPage opens the page.
    connect(b, &QToolButton::clicked, this, [this, pageId] { emit openPage(pageId); });
    return b;
}

void PreOrderButtonColumn::refresh() {
    const auto shown = till_view::preOrderButtons(
        store_.settings().isPreOrderSystemEnabled, store_.pendingPreOrderCount(), store_.activePreOrder().has_value(),
        wide_,
        {available_(QStringLiteral("ordering")), available_(QStringLiteral("kiosk")),
         available_(QStringLiteral("pending_preorders"))});
    newOrder_->setVisible(shown.newOrder);
    kiosk_->setVisible(shown.kiosk);
    board_->setVisible(shown.orderBoard);
    // The badge is resized only when its text changes, so it fits the new count.
    if (badge_->text() != shown.badge) {
        badge_->setText(shown.badge);
        badge_->adjustSize();
    }
    badge_->setVisible(shown.orderBoard);
    // The column stays hidden under the keyboard even when buttons would show.
    setVisible(shown.any() && !underKeyboard_);
    if (isHidden()) return;
    adjustSize();
    // Activating the layout first makes board_->geometry() current before the badge is placed from
    // it.
    layout()->activate();
    // Over the board button's top right corner, in the margin left for it.
    badge_->move(board_->geometry().right() - badge_->width() + 7, board_->geometry().top() - 6);
    badge_->raise();
    // The column's bottom sits shown.bottom px above the host's bottom; for a host height of 800,
    // a bottom of 100 and a column height of 250, y = 450.
    if (QWidget* host = parentWidget()) move(kLeft, host->height() - shown.bottom - height());
}

void PreOrderButtonColumn::place(bool wide, bool underKeyboard) {
    wide_ = wide;
    underKeyboard_ = underKeyboard;
    refresh();
}
