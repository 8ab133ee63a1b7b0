/*
 * Builds the home screen's navigation drawer. It is an overlay that dims the shell, with a left
 * panel holding the current cashier's header, the visible pages as DrawerDestination rows with
 * count badges, and actions for cloud, settings, about and logout. setPages, refreshFromStore,
 * theme changes and photo-cache readiness all lead into rebuild. rebuild regenerates the header
 * and the whole list from InventoryProvider state and records what it used in the built* fields,
 * so callers can skip work when nothing relevant changed. A destination tap is re-emitted as
 * pageSelected, and most action rows hide the drawer before emitting their request; the About
 * dialog and its version line live here too.
 */
#include "screens/start/home_drawer.h"

#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSysInfo>
#include <QUrl>
#include <QVBoxLayout>

#include "models/enums.h"
#include "platform/assets.h"
#include "platform/url_launcher.h"
#include "providers/store/inventory_provider.h"
#include "providers/store/write_rights.h"
#include "services/cloud/cloud_service.h"
#include "platform/app_paths.h"
#include "widgets/app_dialog.h"
#include "widgets/confined_picture_cache.h"
#include "widgets/count_badge.h"
#include "widgets/look.h"

namespace {

using ColourRole::withAlpha;

// Each call reads Look::roles() afresh, so colours follow whatever theme is current at build or
// paint time.
const ColourRoles& roles() { return Look::roles(); }
QColor mutedColour() { return roles().muted; }

// The secondary container of the scheme and the content colour on it.
QColor secondaryContainer() { return withAlpha(roles().accent, 0.22); }
// The background passed is the translucent container composited over the dialog colour, which is
// the colour the accent text actually sits on.
QColor onSecondaryContainer() {
    const ColourRoles& r = roles();
    return ColourRole::readableOn(r.accent, {ColourRole::over(secondaryContainer(), r.dialog)});
}

// The text is HTML-escaped before going into the anchor, so markup characters show literally. The
// '#' href is never followed; callers act on linkActivated. The object name is the text, which is
// how lookups find the label.
QLabel* linkLabel(const QString& text, int px, QWidget* parent) {
    auto* l = new QLabel(QStringLiteral("<a href='#' style='color:%1;'>%2</a>").arg(roles().info.name(), text.toHtmlEscaped()), parent);
    l->setTextFormat(Qt::RichText);
    Look::setFont(l, px);
    l->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    l->setObjectName(text);
    return l;
}

// Opens a page of the cloud back end's site; a launcher that fails is not reported.
void openSitePage(const QString& path) {
    const QString url = HomeStatus::sitePageUrl(CloudService::instance().getBaseUrl(), path);
    UrlLauncher::instance().launch(QUrl(url));
}

// Runs action_ on mouse release. The press is accepted so the release is delivered here, and the
// release must land inside the row, so dragging off before letting go cancels the action.
class ClickRow : public QWidget {
public:
    ClickRow(std::function<void()> action, QWidget* parent) : QWidget(parent), action_(std::move(action)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (rect().contains(e->position().toPoint()) && action_) action_();
    }

private:
    std::function<void()> action_;
};

}  // namespace

// ---- HomePageIcons ----

namespace HomePageIcons {

// Searches the table linearly by page id. selected picks the filled variant, and pages with one
// style list the same icon twice. An unknown or empty id falls back to the help icons; for example
// icon("unknown", true) gives ShellIcon::help.
ShellIcon icon(const QString& id, bool selected) {
    struct Pair {
        const char* id;
        ShellIcon outlined;
        ShellIcon filled;
    };
    static const Pair pairs[] = {
        {"pos", ShellIcon::shoppingCartOutlined, ShellIcon::shoppingCart},
        {"ordering", ShellIcon::postAdd, ShellIcon::postAdd},
        {"pending_preorders", ShellIcon::assignmentTurnedIn, ShellIcon::assignmentTurnedIn},
        {"kiosk", ShellIcon::touchAppOutlined, ShellIcon::touchApp},
        {"items", ShellIcon::inventory2Outlined, ShellIcon::inventory2},
        {"stock_levels", ShellIcon::analyticsOutlined, ShellIcon::analytics},
        {"adjustments", ShellIcon::editNoteOutlined, ShellIcon::editNote},
        {"conversions", ShellIcon::callSplit, ShellIcon::callSplit},
        {"stock_requests", ShellIcon::localShippingOutlined, ShellIcon::localShipping},
        {"inter_store_transfers", ShellIcon::swapHoriz, ShellIcon::swapHoriz},
        {"sales_reports", ShellIcon::receiptLongOutlined, ShellIcon::receiptLong},
        {"profits", ShellIcon::trendingUp, ShellIcon::trendingUp},
        {"audit_trail", ShellIcon::historyEduOutlined, ShellIcon::historyEdu},
        {"expenses", ShellIcon::paymentsOutlined, ShellIcon::payments},
        {"reconciliation", ShellIcon::accountBalanceWalletOutlined, ShellIcon::accountBalanceWallet},
        {"members", ShellIcon::peopleOutlined, ShellIcon::people},
        {"suppliers", ShellIcon::businessOutlined, ShellIcon::business},
        {"payment_methods", ShellIcon::paymentOutlined, ShellIcon::payment},
        {"cashiers", ShellIcon::adminPanelSettingsOutlined, ShellIcon::adminPanelSettings},
        {"guide", ShellIcon::helpOutline, ShellIcon::help},
    };
    for (const Pair& p : pairs)
        if (id == QLatin1String(p.id)) return selected ? p.filled : p.outlined;
    return selected ? ShellIcon::help : ShellIcon::helpOutline;
}

}  // namespace HomePageIcons

// ---- DrawerDestination ----

DrawerDestination::DrawerDestination(const HomeDrawerRow& row, bool selected, QWidget* parent)
    : QWidget(parent), row_(row), selected_(selected) {
    // Only the badge is a child widget; the icon and text are painted in paintEvent. On a selected
    // row the badge uses the on-container colour on a faded copy of itself. Otherwise it uses
    // danger on a faint danger tint composited over the dialog colour, which keeps the badge
    // opaque.
    setFixedHeight(52);
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("destination_") + row.id);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 16, 0);
    layout->addStretch(1);
    badge_ = new CountBadge(this);
    if (selected)
        badge_->setColours(withAlpha(onSecondaryContainer(), 0.2), onSecondaryContainer(), 10, 20);
    else
        badge_->setColours(ColourRole::over(withAlpha(roles().danger, 0.16), roles().dialog), roles().danger, 10, 20);
    badge_->setCount(row.badge);
    layout->addWidget(badge_);
}

// Layout is done by hand. The 22 px icon sits at x 18, vertically centred. The text starts at
// 18+22+12 = 52 and ends 8 px before the badge when it is visible, else 16 px from the right edge.
// Elision to that width puts an ellipsis on long labels instead of running them under the badge.
void DrawerDestination::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (selected_) {
        p.setPen(Qt::NoPen);
        p.setBrush(secondaryContainer());
        // The selected highlight is a pill inset 2 px at top and bottom, so neighbouring rows do
        // not touch.
        p.drawRoundedRect(QRectF(rect()).adjusted(0, 2, 0, -2), 24, 24);
    }
    const QColor colour = selected_ ? onSecondaryContainer() : mutedColour();
    p.drawPixmap(QPointF(18, (height() - 22) / 2.0),
                 ShellIcons::pixmap(HomePageIcons::icon(row_.id, selected_), colour, 22, devicePixelRatioF()));
    QFont f = font();
    f.setPixelSize(13);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    f.setWeight(selected_ ? QFont::Bold : QFont::Medium);
    p.setFont(f);
    p.setPen(colour);
    const int textLeft = 18 + 22 + 12;
    const int textRight = badge_->isVisible() ? badge_->x() - 8 : width() - 16;
    p.drawText(QRect(textLeft, 0, textRight - textLeft, height()), Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(f).elidedText(row_.text, Qt::ElideRight, textRight - textLeft));
}

// The press is accepted so that the release is delivered to this widget.
void DrawerDestination::mousePressEvent(QMouseEvent* e) { e->accept(); }

void DrawerDestination::mouseReleaseEvent(QMouseEvent* e) {
    // tapped fires only for a release inside the row. It carries row_.position, the same value
    // rebuild compares with selectedIndex_.
    if (rect().contains(e->position().toPoint())) emit tapped(row_.position);
}

// ---- HomeDrawer ----

HomeDrawer::HomeDrawer(QWidget* parent) : QWidget(parent) {
    // Builds the fixed frame once: the panel, the header labels and a scroll area whose content
    // widget rebuild replaces each time. The drawer starts hidden until open is called.
    setObjectName(QStringLiteral("homeDrawer"));
    panel_ = new QFrame(this);
    panel_->setObjectName(QStringLiteral("drawerPanel"));
    panel_->setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(panel_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    header_ = new QWidget(panel_);
    header_->setObjectName(QStringLiteral("drawerHeader"));
    header_->setAttribute(Qt::WA_StyledBackground);
    auto* headerColumn = new QVBoxLayout(header_);
    headerColumn->setContentsMargins(16, 28, 16, 16);
    headerColumn->setSpacing(8);
    avatar_ = new QLabel(header_);
    avatar_->setFixedSize(70, 70);
    avatar_->setAlignment(Qt::AlignCenter);
    name_ = new QLabel(header_);
    name_->setObjectName(QStringLiteral("drawerName"));
    name_->setAlignment(Qt::AlignCenter);
    role_ = new QLabel(header_);
    role_->setObjectName(QStringLiteral("drawerRole"));
    role_->setAlignment(Qt::AlignCenter);
    headerColumn->addWidget(avatar_, 0, Qt::AlignHCenter);
    headerColumn->addWidget(name_);
    headerColumn->addWidget(role_, 0, Qt::AlignHCenter);
    column->addWidget(header_);

    scroll_ = new QScrollArea(panel_);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Look::setKind(scroll_, QStringLiteral("transparent"));
    Look::setKind(scroll_->verticalScrollBar(), QStringLiteral("thin-accent"));
    column->addWidget(scroll_, 1);

    auto& store = InventoryProvider::instance();
    connect(&store, &InventoryProvider::changed, this, &HomeDrawer::refreshFromStore);
    Look::setKind(panel_, QStringLiteral("drawer-panel"));
    Look::setKind(header_, QStringLiteral("drawer-header"));
    Look::setFont(name_, 17, true);
    Look::setKind(name_, QStringLiteral("body"));
    Look::setKind(role_, QStringLiteral("role-chip"));
    // Theme changes force a rebuild, because icon pixmaps and badge colours are baked in with the
    // colours current at build time.
    connect(&Look::instance(), &Look::changed, this, [this] {
        builtCashierKey_.clear();
        rebuild();
    });
    // The photo cache reports decoded images later. The drawer rebuilds only when the ready path
    // is the current cashier's photo, which replaces the person icon.
    connect(&ConfinedPictureCache::instance(), &ConfinedPictureCache::ready, this, [this](const QString& path) {
        const auto& cashier = InventoryProvider::instance().currentCashier();
        if (cashier && cashier->imagePath == path) rebuild();
    });
    hide();
}

// Skips the work when both arguments are unchanged and a build has already happened.
// builtCashierKey_ is empty only before the first rebuild, because rebuild always sets it to a
// dump or "none".
void HomeDrawer::setPages(int selectedIndex, const QList<HomePageEntry>& visiblePages) {
    if (selectedIndex == selectedIndex_ && visiblePages == visible_ && !builtCashierKey_.isEmpty()) return;
    selectedIndex_ = selectedIndex;
    visible_ = visiblePages;
    rebuild();
}

void HomeDrawer::refreshFromStore() {
    auto& store = InventoryProvider::instance();
    const auto& cashier = store.currentCashier();
    // The fingerprint is the cashier serialised through toMap().dump(), or "none" without one,
    // together with the two counts the badges show. A store change that leaves all three the same
    // is ignored.
    const QString key = cashier ? QString::fromStdString(cashier->toMap().dump()) : QStringLiteral("none");
    if (key == builtCashierKey_ && store.lowStockCount() == builtLowStock_ &&
        int(store.inTransitTransfers().size()) == builtInTransit_)
        return;
    rebuild();
}

// headings() finds these labels by their object name, so it must stay drawerHeading.
void HomeDrawer::addHeading(const QString& text) {
    auto* l = new QLabel(text, list_);
    l->setObjectName(QStringLiteral("drawerHeading"));
    Look::setKind(l, QStringLiteral("drawer-heading"));
    listLayout_->addWidget(l);
}

// tone "accent" or "danger" selects those styles; anything else, including an empty string, gives
// the muted icon and body text. The tone sets both the icon colour and the label's Look kind.
void HomeDrawer::addAction(ShellIcon icon, const QString& text, const QString& tone, std::function<void()> action) {
    const ColourRoles& r = roles();
    const QColor iconColour = tone == u"accent" ? onSecondaryContainer() : tone == u"danger" ? r.danger : mutedColour();
    const QString colourKind = tone == u"accent" ? QStringLiteral("accent-text") : tone == u"danger" ? QStringLiteral("danger")
                                                                                                   : QStringLiteral("body");
    auto* row = new ClickRow(std::move(action), list_);
    row->setObjectName(QStringLiteral("drawerAction"));
    // The "label" property is what actionLabels() reads back.
    row->setProperty("label", text);
    row->setFixedHeight(44);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(18, 0, 16, 0);
    layout->setSpacing(14);
    auto* iconLabel = new QLabel(row);
    iconLabel->setPixmap(ShellIcons::pixmap(icon, iconColour, 20, devicePixelRatioF()));
    auto* textLabel = new QLabel(text, row);
    QFont f = textLabel->font();
    f.setPixelSize(13);
    f.setWeight(QFont::Medium);
    textLabel->setFont(f);
    Look::setKind(textLabel, colourKind);
    layout->addWidget(iconLabel);
    layout->addWidget(textLabel, 1);
    listLayout_->addWidget(row);
}

// Records the fingerprint before building, so later refreshFromStore and setPages calls compare
// against exactly what is being shown. The header labels are updated in place while the list
// widget is replaced entirely.
void HomeDrawer::rebuild() {
    auto& store = InventoryProvider::instance();
    const auto& cashier = store.currentCashier();
    const ColourRoles& r = roles();
    builtCashierKey_ = cashier ? QString::fromStdString(cashier->toMap().dump()) : QStringLiteral("none");
    builtLowStock_ = store.lowStockCount();
    builtInTransit_ = int(store.inTransitTransfers().size());


    // Header: photo or person icon, name, role chip.
    // Only from the cashiers' photo folder, decoded off the UI thread at the size drawn (within
    // twice the circle, so that it still covers it once cut to a square); the person icon
    // stands in until it is ready, then the drawer is built again.
    QImage photo;
    if (cashier && cashier->imagePath && !cashier->imagePath->isEmpty()) {
        // The photo is requested at 140 logical px times the device pixel ratio; at ratio 2 the
        // cache is asked for 280 by 280. An empty result becomes a null image, which selects the
        // placeholder below.
        const QSize shown = (QSizeF(140, 140) * devicePixelRatioF()).toSize();
        photo = ConfinedPictureCache::instance().get(*cashier->imagePath, AppPaths::cashierPhotosDir(), shown).value_or(QImage());
    }
    // The pixmap is allocated in device pixels but painted in 70 logical px. The ellipse clip
    // makes both the photo and the placeholder round.
    QPixmap face(QSize(70, 70) * devicePixelRatioF());
    face.setDevicePixelRatio(devicePixelRatioF());
    face.fill(Qt::transparent);
    {
        QPainter p(&face);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addEllipse(QRectF(0, 0, 70, 70));
        p.setClipPath(clip);
        if (!photo.isNull()) {
            const QImage filled = photo.scaled(QSize(70, 70) * devicePixelRatioF(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            p.drawImage(QRect(0, 0, 70, 70), filled);
        } else {
            p.fillRect(QRectF(0, 0, 70, 70), withAlpha(r.primaryText, 0.12));
            // The 40 px person icon offset by 15 is centred in the 70 px circle: 15 + 40 + 15 =
            // 70.
            p.drawPixmap(QPointF(15, 15), ShellIcons::pixmap(ShellIcon::person, r.primaryText, 40, devicePixelRatioF()));
        }
    }
    avatar_->setPixmap(face);
    name_->setText(cashier ? cashier->name : QStringLiteral("No Cashier"));
    // Without a cashier the role chip is hidden as well as emptied, so no blank chip shows.
    role_->setText(cashier ? enumName(cashier->role).toUpper() : QString());
    role_->setVisible(cashier.has_value());

    // The scroll position is read before the old list is replaced and restored after setWidget, so
    // a rebuild does not jump the list back to the top.
    const int scrollTop = scroll_->verticalScrollBar()->value();
    list_ = new QWidget;
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(12, 8, 12, 16);
    listLayout_->setSpacing(2);
    // The badge counts passed in are the values just recorded, so what is shown matches the
    // fingerprint. A destination is marked selected when its position equals selectedIndex_.
    for (const HomeDrawerRow& row : HomePageTable::drawerRows(visible_, builtLowStock_, builtInTransit_)) {
        if (row.kind == HomeDrawerRow::Kind::heading) {
            addHeading(row.text);
            continue;
        }
        auto* destination = new DrawerDestination(row, row.position == selectedIndex_, list_);
        connect(destination, &DrawerDestination::tapped, this, &HomeDrawer::pageSelected);
        listLayout_->addWidget(destination);
    }
    auto* divider = new QFrame(list_);
    divider->setFixedHeight(1);
    Look::setKind(divider, QStringLiteral("divider"));
    listLayout_->addSpacing(8);
    listLayout_->addWidget(divider);
    addHeading(QStringLiteral("CONNECTIVITY & SUPPORT"));
    // Cloud appears only with the cloud permission and Settings only when WriteRights allows it.
    // About and Logout are always added. The first two hide the drawer before emitting, so the
    // shell handles the request with the drawer out of the way.
    if (cashier && cashier->hasPermission(QStringLiteral("cloud")))
        addAction(ShellIcon::cloudUpload, QStringLiteral("Cloud Connectivity"), QStringLiteral("accent"), [this] {
            close();
            emit cloudRequested();
        });
    if (WriteRights::canChangeSettings(cashier))
        addAction(ShellIcon::settingsOutlined, QStringLiteral("Settings"), QString(), [this] {
            close();
            emit settingsRequested();
        });
    addAction(ShellIcon::infoOutline, QStringLiteral("About Software"), QString(), [this] {
        // The dialog is anchored on the drawer's parent widget rather than on the drawer, which
        // close is about to hide.
        QWidget* context = parentWidget();
        close();
        AboutSoftware::_showAboutDialog(context);
    });
    // Logout calls the provider directly and does not hide the drawer itself.
    addAction(ShellIcon::logout, QStringLiteral("Logout"), QStringLiteral("danger"), [] { InventoryProvider::instance().logout(); });
    listLayout_->addSpacing(12);
    device_ = new QLabel(QStringLiteral("DEVICE ID: ") + CloudService::instance().getAndroidId(), list_);
    device_->setObjectName(QStringLiteral("deviceLine"));
    Look::setKind(device_, QStringLiteral("device-line"));
    // Mouse selection lets the device id be copied.
    device_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    listLayout_->addWidget(device_);
    auto* links = new QHBoxLayout;
    links->setContentsMargins(12, 4, 0, 0);
    links->setSpacing(12);
    auto* privacy = linkLabel(QStringLiteral("Privacy"), 9, list_);
    auto* terms = linkLabel(QStringLiteral("Terms"), 9, list_);
    connect(privacy, &QLabel::linkActivated, this, [] { openSitePage(QStringLiteral("/admin/privacy_policy.php")); });
    connect(terms, &QLabel::linkActivated, this, [] { openSitePage(QStringLiteral("/admin/terms_of_service.php")); });
    links->addWidget(privacy);
    links->addWidget(terms);
    links->addStretch(1);
    listLayout_->addLayout(links);
    listLayout_->addStretch(1);
    Look::setKind(list_, QStringLiteral("transparent"));
    scroll_->setWidget(list_);  // deletes the list it replaces
    scroll_->verticalScrollBar()->setValue(scrollTop);
}

// headings, destinations and actionLabels search the current list_ by object name or type, so they
// reflect the most recent rebuild.
QStringList HomeDrawer::headings() const {
    QStringList out;
    for (QLabel* l : list_->findChildren<QLabel*>(QStringLiteral("drawerHeading"))) out << l->text();
    return out;
}

QList<DrawerDestination*> HomeDrawer::destinations() const { return list_->findChildren<DrawerDestination*>(); }

QStringList HomeDrawer::actionLabels() const {
    QStringList out;
    for (QWidget* w : list_->findChildren<QWidget*>(QStringLiteral("drawerAction"))) out << w->property("label").toString();
    return out;
}

QString HomeDrawer::deviceLine() const { return device_->text(); }
QString HomeDrawer::headerName() const { return name_->text(); }
QString HomeDrawer::headerRole() const { return role_->text(); }

void HomeDrawer::open() {
    // Builds on first use, then covers the parent's whole rect so the scrim dims everything
    // beneath, and raises the drawer above its siblings.
    if (builtCashierKey_.isEmpty()) rebuild();
    if (parentWidget()) setGeometry(parentWidget()->rect());
    show();
    raise();
}

void HomeDrawer::close() { hide(); }

void HomeDrawer::resizeEvent(QResizeEvent*) {
    // The panel is kWidth wide but never wider than the drawer itself, so on a narrow parent it
    // takes the full width.
    panel_->setGeometry(0, 0, std::min(kWidth, width()), height());
}

// The scrim: dims the shell; a tap on it closes the drawer.
void HomeDrawer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // An alpha of 110/255 is roughly 43% opacity over the shell.
    p.fillRect(rect(), withAlpha(roles().scrim, 110 / 255.0));
}

// A press outside the panel closes the drawer. Every press is accepted so none reaches the widgets
// underneath the overlay.
void HomeDrawer::mousePressEvent(QMouseEvent* e) {
    if (!panel_->geometry().contains(e->position().toPoint())) close();
    e->accept();
}

// ---- About ----

namespace AboutSoftware {

QString versionLine() {
    // The line is the build-time version followed by HomeStatus's text for the running CPU
    // architecture in parentheses.
    return QStringLiteral("Version: ") + QStringLiteral(KALVORO_APP_VERSION) + QStringLiteral(" (") +
           HomeStatus::architectureText(QSysInfo::currentCpuArchitecture()) + QStringLiteral(")");
}

// The content is parentless until AppDialog::show takes it. The icon asset is scaled to 80 px high
// and falls back to an 80 px storefront glyph when the file does not load.
void _showAboutDialog(QWidget* context) {
    const ColourRoles& r = roles();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("aboutDialog"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(28, 24, 28, 16);
    column->setSpacing(10);
    auto* heading = new QLabel(QStringLiteral("About Software"), content);
    Look::setFont(heading, 20, true);
    Look::setKind(heading, QStringLiteral("body"));
    column->addWidget(heading);
    auto* icon = new QLabel(content);
    QPixmap picture(Assets::path(QStringLiteral("assets/icon_android.png")));
    icon->setPixmap(picture.isNull() ? ShellIcons::pixmap(ShellIcon::storefront, r.primaryText, 80, content->devicePixelRatioF())
                                     : picture.scaledToHeight(80, Qt::SmoothTransformation));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    const auto centred = [&](const QString& s, const QString& kind, int px, bool bold = false) {
        auto* l = new QLabel(s, content);
        l->setAlignment(Qt::AlignCenter);
        Look::setFont(l, px, bold);
        Look::setKind(l, kind);
        column->addWidget(l);
        return l;
    };
    centred(QStringLiteral("Kalvoro POS"), QStringLiteral("body"), 18, true);
    centred(versionLine(), QStringLiteral("muted"), 13)->setObjectName(QStringLiteral("aboutVersion"));
    centred(QStringLiteral("Comprehensive Retail Management System"), QStringLiteral("muted"), 13);
    auto* links = new QHBoxLayout;
    links->setSpacing(16);
    links->addStretch(1);
    auto* privacy = linkLabel(QStringLiteral("Privacy Policy"), 12, content);
    auto* terms = linkLabel(QStringLiteral("Terms of Service"), 12, content);
    QObject::connect(privacy, &QLabel::linkActivated, content, [] { openSitePage(QStringLiteral("/admin/privacy_policy.php")); });
    QObject::connect(terms, &QLabel::linkActivated, content, [] { openSitePage(QStringLiteral("/admin/terms_of_service.php")); });
    links->addWidget(privacy);
    links->addWidget(terms);
    links->addStretch(1);
    column->addLayout(links);
    auto* updates = linkLabel(QStringLiteral("See Updates"), 13, content);
    updates->setAlignment(Qt::AlignCenter);
    // Unlike the privacy and terms links, a failed launch of the updates page is written to the
    // debug log.
    QObject::connect(updates, &QLabel::linkActivated, content, [] {
        const QString url = HomeStatus::sitePageUrl(CloudService::instance().getBaseUrl(), QString());
        if (!UrlLauncher::instance().launch(QUrl(url))) qDebug().noquote() << "Could not launch" << url;
    });
    column->addWidget(updates);
    auto* close = new QPushButton(QStringLiteral("CLOSE"), content);
    close->setObjectName(QStringLiteral("aboutClose"));
    close->setCursor(Qt::PointingHandCursor);
    Look::setKind(close, QStringLiteral("text"));
    // The enclosing dialog is looked up at click time, and nothing happens if the button is not
    // inside one.
    QObject::connect(close, &QPushButton::clicked, content, [close] {
        if (AppDialog* dialog = AppDialog::of(close)) dialog->done();
    });
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    actions->addWidget(close);
    column->addLayout(actions);
    AppDialogOptions options;
    options.maxWidth = 420;
    AppDialog::show(context, content, options);
}

}  // namespace AboutSoftware
