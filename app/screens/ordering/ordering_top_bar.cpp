/*
 * Builds the ordering screen's top bar: a first row with an optional back button, a cloud sync
 * indicator, a terminal role icon, the title and store name, an expense button and tappable link
 * indicators for the scale and receipt printer, then a second row with the scale panel and a
 * member picker. The bar listens to the store, the pre-order state, cloud sync and theme changes,
 * and each of these reruns refresh, which recolours and refills every part from current state.
 * Printer and scale signals rerun only refreshLinks, plus the scale panel for scale readings.
 * LinkIndicator paints a device icon, a status dot or spinner, and a letter, and emits tapped on a
 * left-button release.
 */
#include "screens/ordering/ordering_top_bar.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "providers/devices/printer_test_provider.h"
#include "providers/devices/scale_test_provider.h"
#include "providers/ordering/pre_order_screen_state.h"
#include "providers/store/inventory_provider.h"
#include "screens/till/quick_expense_dialog.h"
#include "screens/till/till_top_bar.h"
#include "services/cloud/cloud_service.h"
#include "support/async.h"
#include "widgets/look.h"
#include "widgets/ui_kit.h"

namespace {

// A status colour shaded where needed so it shows on the bar (3:1, as for icons).
QColor onBar(const QColor& ink) {
    const ColourRoles& r = Look::roles();
    // Contrast is judged against the bar's primary colour alone, so the returned colour is chosen
    // to read at 3.0:1 there, not on other surfaces.
    return ColourRole::readableOn(ink, {r.primary}, 3.0);
}


// A small line in the status orange, shaded to read on the bar.
class OrangeLine : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // The pen is taken from the current roles at each paint, so a theme change shows on the next
    // repaint without restyling the label.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(onBar(Look::roles().warning));
        p.setFont(font());
        p.drawText(contentsRect(), int(alignment()), text());
    }
};

}  // namespace

// ---- Link indicator ----

LinkIndicator::LinkIndicator(TillIcon icon, const QString& letter, QWidget* parent)
    : QWidget(parent), icon_(icon), letter_(letter) {
    // The fixed 30x36 area holds the 20 px icon at (5,1), the 9 px dot or spinner at about (19,13)
    // and a 14 px letter band from y 22 to 36.
    setFixedSize(30, 36);
    setCursor(Qt::PointingHandCursor);
    // The spinner sits over the same corner as the status dot; paintEvent skips the dot while
    // busy, so only one of them shows.
    spinner_ = new Spinner(9, this);
    spinner_->move(19, 14);
    spinner_->hide();
    // The spinner's colour is stored, not computed at paint, so it must be reset when the theme
    // changes.
    connect(&Look::instance(), &Look::changed, this, [this] {
        spinner_->setColour(onBar(Look::roles().warning));
        update();
    });
    // The lambda only runs on later theme changes, so the first colour is set here.
    spinner_->setColour(onBar(Look::roles().warning));
}

void LinkIndicator::setLink(ordering_status::Link link) {
    link_ = link;
    spinner_->setVisible(link.busy);
    update();
}

void LinkIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColourRoles& r = Look::roles();
    // A disconnected device keeps its icon but drawn at 45% alpha.
    const QColor ink = link_.connected ? r.onPrimary : ColourRole::withAlpha(r.onPrimary, 0.45);
    p.drawPixmap(5, 1, TillIcons::pixmap(icon_, ink, 20));
    if (!link_.busy) {
        // Ringed in the bar's ink: green or red read on any theme colour.
        p.setPen(QPen(r.onPrimary, 1.2));
        p.setBrush(link_.connected ? r.success : r.danger);
        p.drawEllipse(QRectF(19, 13, 9, 9));
    }
    QFont f = font();
    f.setPointSizeF(7);
    f.setBold(true);
    p.setFont(f);
    p.setPen(r.onPrimary);
    p.drawText(QRect(0, 22, width(), 14), Qt::AlignCenter, letter_);
}

void LinkIndicator::mouseReleaseEvent(QMouseEvent* event) {
    // Requiring the release point inside the widget lets a press dragged off the indicator cancel
    // the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit tapped();
}

// ---- Top bar ----

OrderingTopBar::OrderingTopBar(PreOrderScreenState& state, bool showBack, QWidget* parent)
    : QFrame(parent), state_(state), scales_(ScaleTestProvider::instance()), printers_(PrinterTestProvider::instance()) {
    setObjectName(QStringLiteral("orderingTopBar"));
    Look::setKind(this, QStringLiteral("till-bar"));
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(12, 6, 12, 6);
    rows->setSpacing(4);

    auto* first = new QHBoxLayout;
    first->setSpacing(10);
    // The back button exists only when showBack is set and just forwards its click as
    // backRequested.
    if (showBack) {
        auto* back = UiKit::button(QString(), QStringLiteral("icon"), this);
        back->setToolTip(QStringLiteral("Back"));
        UiKit::setIcon(back, [](const ColourRoles& r) { return TillIcons::icon(TillIcon::arrowBack, r.onPrimary, 22); });
        connect(back, &QPushButton::clicked, this, &OrderingTopBar::backRequested);
        first->addWidget(back);
    }
    auto* sync = new QWidget(this);
    auto* sl = new QVBoxLayout(sync);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->setSpacing(0);
    syncIcon_ = new QLabel(sync);
    syncIcon_->setFixedSize(22, 18);
    syncIcon_->setAlignment(Qt::AlignCenter);
    // Parented to the 22x18 icon label and moved to (5,3), the 12 px spinner is centred: (22-12)/2
    // = 5 and (18-12)/2 = 3.
    syncSpinner_ = new Spinner(12, syncIcon_);
    syncSpinner_->move(5, 3);
    syncSpinner_->hide();
    syncText_ = UiKit::label(QString(), QStringLiteral("on-primary"), sync);
    syncText_->setObjectName(QStringLiteral("orderingSyncLine"));
    Look::setFont(syncText_, 8, true);
    sl->addWidget(syncIcon_, 0, Qt::AlignHCenter);
    sl->addWidget(syncText_, 0, Qt::AlignHCenter);
    Look::setKind(sync, QStringLiteral("transparent"));
    first->addWidget(sync);
    // Stays hidden until refresh finds a role to show.
    roleIcon_ = new QLabel(this);
    roleIcon_->setFixedSize(16, 16);
    first->addWidget(roleIcon_);
    first->addStretch(1);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    auto* title = UiKit::label(QStringLiteral("ORDER TERMINAL"), QStringLiteral("on-primary"), this);
    Look::setFont(title, 17, true, 1);
    title->setAlignment(Qt::AlignCenter);
    storeName_ = new OrangeLine(this);
    Look::setKind(storeName_, QStringLiteral("transparent"));
    storeName_->setObjectName(QStringLiteral("orderingStoreName"));
    Look::setFont(storeName_, 10, true);
    storeName_->setAlignment(Qt::AlignCenter);
    titles->addWidget(title);
    titles->addWidget(storeName_);
    first->addLayout(titles);
    first->addStretch(1);

    expense_ = UiKit::button(QString(), QStringLiteral("icon"), this);
    expense_->setToolTip(QStringLiteral("Post Expense"));
    expense_->setIconSize(QSize(22, 22));
    connect(expense_, &QPushButton::clicked, this, [this] { QuickExpenseDialog::show(this); });
    first->addWidget(expense_);
    scaleLink_ = new LinkIndicator(TillIcon::scale, QStringLiteral("S"), this);
    scaleLink_->setToolTip(QStringLiteral("Scale: tap to reconnect"));
    connect(scaleLink_, &LinkIndicator::tapped, this, [this] {
        // Reconnects the currently selected scale; the returned task is handed to startDetached
        // with a failure message prefix.
        startDetached(scales_.autoConnect(scales_.selectedScaleIndex()), QStringLiteral("Scale reconnect failed:"));
    });
    first->addWidget(scaleLink_);
    printerLink_ = new LinkIndicator(TillIcon::printer, QStringLiteral("P"), this);
    printerLink_->setToolTip(QStringLiteral("Receipt printer: tap to reconnect"));
    connect(printerLink_, &LinkIndicator::tapped, this,
            [this] { startDetached(printers_.forceReconnect(), QStringLiteral("Printer reconnect failed:")); });
    first->addWidget(printerLink_);
    rows->addLayout(first);

    // The scale panel centred, the member at the right edge of the same row.
    second_ = new QFrame(this);
    auto* grid = new QGridLayout(second_);
    grid->setContentsMargins(8, 4, 8, 4);
    // The scale panel is given "---" as its placeholder text.
    scalePanel_ = new ScalePanel(&scales_, QStringLiteral("---"), second_);
    // The panel and the member widget share cell (0,0), one centred and one right-aligned, so the
    // panel stays centred whatever the member widget's width.
    grid->addWidget(scalePanel_, 0, 0, Qt::AlignHCenter);
    auto* member = new QWidget(second_);
    auto* ml = new QHBoxLayout(member);
    ml->setContentsMargins(0, 0, 0, 0);
    ml->setSpacing(2);
    memberButton_ = UiKit::button(QString(), QStringLiteral("icon"), member);
    memberButton_->setObjectName(QStringLiteral("orderingMemberButton"));
    memberButton_->setToolTip(QStringLiteral("Select member"));
    memberButton_->setIconSize(QSize(24, 24));
    connect(memberButton_, &QPushButton::clicked, this, &OrderingTopBar::memberRequested);
    memberChip_ = UiKit::label(QString(), QStringLiteral("badge-success"), member);
    memberDrop_ = UiKit::button(QString(), QStringLiteral("icon"), member);
    memberDrop_->setToolTip(QStringLiteral("Remove member"));
    // Clearing the member changes the state, whose changed signal reruns refresh and swaps the
    // chip back for the search button.
    connect(memberDrop_, &QPushButton::clicked, this, [this] { state_.resetMember(); });
    ml->addWidget(memberButton_);
    ml->addWidget(memberChip_);
    ml->addWidget(memberDrop_);
    Look::setKind(member, QStringLiteral("transparent"));
    grid->addWidget(member, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    rows->addWidget(second_);

    connect(&state_.store(), &InventoryProvider::changed, this, &OrderingTopBar::refresh);
    connect(&state_, &PreOrderScreenState::changed, this, &OrderingTopBar::refresh);
    connect(&CloudService::instance(), &CloudService::syncStateChanged, this, &OrderingTopBar::refresh);
    // Printer changes only affect the printer indicator, so the full refresh is skipped.
    connect(&printers_, &PrinterTestProvider::changed, this, &OrderingTopBar::refreshLinks);
    // Readings come many times a second: they redraw the panel and the links alone.
    connect(&scales_, &ScaleTestProvider::changed, this, [this] {
        refreshLinks();
        // When scales are disabled the panel is hidden, and its refresh is skipped for each
        // reading.
        if (scalePanel_->isVisibleTo(this)) scalePanel_->refresh();
    });
    connect(&Look::instance(), &Look::changed, this, &OrderingTopBar::refresh);
    // The first refresh fills every text, icon and visibility before the bar is shown.
    refresh();
}

void OrderingTopBar::refresh() {
    const ColourRoles& r = Look::roles();
    const auto& settings = state_.store().settings();

    // While syncing, the cloud icon drops to 40% alpha and the spinner shows over it.
    const bool syncing = CloudService::instance().isSyncing();
    syncIcon_->setPixmap(
        TillIcons::pixmap(TillIcon::cloudUpload, syncing ? ColourRole::withAlpha(r.onPrimary, 0.4) : r.onPrimary, 18));
    syncSpinner_->setColour(onBar(r.warning));
    syncSpinner_->setVisible(syncing);
    syncText_->setText(ordering_status::syncLine(syncing, CloudService::instance().syncStatus()));

    // An empty result hides the role icon; otherwise its shape and colour come from the result.
    role_ = ordering_status::roleIndicator(settings.isP2PEnabled, settings.terminalRole, state_.store().mainTerminalIp());
    roleIcon_->setVisible(role_.has_value());
    if (role_) {
        // A role icon that is neither server nor touch is drawn as a cart.
        const TillIcon icon = role_->icon == ordering_status::RoleIcon::server ? TillIcon::server
                              : role_->icon == ordering_status::RoleIcon::touch ? TillIcon::handTouch
                                                                               : TillIcon::cart;
        // Green once the main terminal is known, warning colour while it is still being looked
        // for.
        roleIcon_->setPixmap(TillIcons::pixmap(icon, onBar(role_->hubKnown ? r.success : r.warning), 14));
        roleIcon_->setToolTip(role_->hubKnown ? QStringLiteral("Main terminal found")
                                              : QStringLiteral("Looking for the main terminal"));
    }
    storeName_->setText(settings.storeName.toUpper());
    // The expense icon is set here rather than in the constructor so it follows theme changes.
    expense_->setIcon(TillIcons::icon(TillIcon::expense, r.onPrimary, 22));

    // With scales the row is a card of its own; else the member sits on the bar.
    const bool scales = settings.isScalesSystemEnabled;
    // With scales enabled the second row becomes a panel card; otherwise it is transparent and the
    // member controls sit directly on the bar.
    Look::setKind(second_, scales ? QStringLiteral("till-panel") : QStringLiteral("transparent"));
    scalePanel_->setVisible(scales);
    if (scales) scalePanel_->refresh();
    // Member icons use the card's text colour on the panel and the bar's ink otherwise, so they
    // stay readable on either background.
    const QColor memberInk = scales ? r.primaryText : r.onPrimary;
    const auto& member = state_.selectedMember();
    // The search button and the chip with its remove button are shown exclusively: the button only
    // when no member is selected.
    memberButton_->setVisible(!member);
    memberButton_->setIcon(TillIcons::icon(TillIcon::personSearch, memberInk, 24));
    memberChip_->setVisible(member.has_value());
    memberDrop_->setVisible(member.has_value());
    memberDrop_->setIcon(TillIcons::icon(TillIcon::close, memberInk, 16));
    // The chip text is only updated when a member exists; without one the chip is hidden, so stale
    // text is never seen.
    if (member) memberChip_->setText(member->name);
    refreshLinks();
}

void OrderingTopBar::refreshLinks() {
    // Both indicators are rebuilt from the providers' current status on every call.
    scaleLink_->setLink(ordering_status::scaleLink(scales_));
    printerLink_->setLink(ordering_status::printerLink(printers_));
}
