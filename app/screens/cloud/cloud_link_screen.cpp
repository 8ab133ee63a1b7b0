/*
 * Builds the cloud connectivity screen over a CloudLinkState that it creates as its own Qt child,
 * and keeps the screen in step with that state. The constructor builds every widget once. After
 * that, refresh() rewrites texts, visibility, enabled flags and icons from the state whenever the
 * state or the inventory provider signals a change. The cloud service's progress signals only
 * redraw the progress panel. Buttons start the state's coroutines through startDetached without
 * awaiting them, so their results reach the screen only through those signals. The settings and
 * unlink dialogs are rebuilt on every call, and their handlers hold the screen through a QPointer
 * that they check when a click arrives.
 */
#include "screens/cloud/cloud_link_screen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "providers/store/inventory_provider.h"
#include "screens/cloud/cloud_screen_parts.h"
#include "services/cloud/cloud_service.h"
#include "support/async.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text_field.h"
#include "widgets/back_office_icons.h"
#include "widgets/look.h"
#include "widgets/screen_app_bar.h"
#include "widgets/shell_icons.h"
#include "widgets/ui_kit.h"

using namespace CloudScreenParts;

namespace {

// Creates a label owned by parent with the given point size and weight; the Look kind string
// selects its style.
QLabel* text(const QString& t, const QString& kind, QWidget* parent, int size = 13, bool bold = false) {
    auto* l = new QLabel(t, parent);
    Look::setFont(l, size, bold);
    Look::setKind(l, kind);
    return l;
}

// Fixed 40×40 app-bar button with a 22-pixel icon. The icon is passed as a function of the colour
// roles and drawn in the onPrimary role, not as a fixed pixmap.
QToolButton* barButton(ShellIcon icon, const QString& tip, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setFixedSize(40, 40);
    b->setIconSize(QSize(22, 22));
    Look::setKind(b, QStringLiteral("app-bar-icon"));
    UiKit::setIcon(b, [icon](const ColourRoles& r) { return ShellIcons::icon(icon, r.onPrimary, 22); });
    return b;
}

// Returns a new card and hands back its inner column through the reference. The column is the
// card's own layout, so anything added to it lands inside the card with 18/16 margins.
QFrame* sectionCard(QWidget* parent, QVBoxLayout*& column) {
    QFrame* card = UiKit::card(parent);
    column = new QVBoxLayout(card);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(10);
    return card;
}

}  // namespace

// state_ is parented to this screen, so it is destroyed with the screen.
CloudLinkScreen::CloudLinkScreen(QWidget* parent)
    : QWidget(parent), state_(new CloudLinkState(CloudService::instance(), InventoryProvider::instance(), this)) {
    setObjectName(QStringLiteral("cloudLinkScreen"));
    // Pushed over the home screen: its own opaque page, or the cards sit on black.
    setAttribute(Qt::WA_StyledBackground);
    Look::setKind(this, QStringLiteral("page-solid"));
    // build() must run before the connections and the first refresh(), because refresh()
    // dereferences every widget pointer that build() assigns.
    build();
    connect(state_, &CloudLinkState::changed, this, &CloudLinkScreen::refresh);
    // Each freshly loaded branch list clears the branch linking password.
    connect(state_, &CloudLinkState::branchesLoaded, this, [this] { branchPassword_->controller()->setText({}); });
    connect(state_, &CloudLinkState::message, this,
            [this](const QString& t, const QString& tone, int ms) { say(this, t, tone, ms); });
    // Inventory changes redraw the whole screen, not only the module rows.
    connect(&InventoryProvider::instance(), &InventoryProvider::changed, this, &CloudLinkScreen::refresh);
    auto& cloud = CloudService::instance();
    // Progress and sync-state signals only redraw the progress panel, so frequent progress ticks
    // skip the full refresh.
    connect(&cloud, &CloudService::syncProgressChanged, this, &CloudLinkScreen::refreshProgress);
    connect(&cloud, &CloudService::syncStateChanged, this, &CloudLinkScreen::refreshProgress);
    // The first paint uses the state's initial values. The settings load and the count refresh
    // then run detached and repaint through changed when they finish.
    refresh();
    startDetached(state_->loadSettings());
    startDetached(state_->refreshCounts());
}

void CloudLinkScreen::build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new ScreenAppBar(QStringLiteral("Cloud Connectivity"), this);
    // Both buttons are parented to the bar and appended to the bar's own layout, after whatever it
    // already holds.
    reload_ = barButton(ShellIcon::cloudSync, QStringLiteral("Reload counts"), bar);
    reload_->setObjectName(QStringLiteral("reloadCounts"));
    settings_ = barButton(ShellIcon::settings, QStringLiteral("Connection Settings"), bar);
    settings_->setObjectName(QStringLiteral("connectionSettings"));
    bar->layout()->addWidget(reload_);
    bar->layout()->addWidget(settings_);
    column->addWidget(bar);
    connect(reload_, &QToolButton::clicked, this, [this] { startDetached(state_->refreshCounts()); });
    connect(settings_, &QToolButton::clicked, this, &CloudLinkScreen::showSettings);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    Look::setKind(scroll, QStringLiteral("transparent"));
    auto* page = new QWidget(scroll);
    Look::setKind(page, QStringLiteral("transparent"));
    auto* inner = new QVBoxLayout(page);
    inner->setContentsMargins(24, 20, 24, 24);
    inner->setSpacing(16);
    auto* emblem = new QLabel(page);
    emblem->setFixedSize(120, 120);
    emblem->setAlignment(Qt::AlignCenter);
    Look::setKind(emblem, QStringLiteral("emblem"));
    // The emblem is a pixmap baked in one colour, so it is redrawn on every theme change instead
    // of following the style sheet.
    UiKit::onThemeChange(emblem, [emblem] { emblem->setPixmap(ShellIcons::pixmap(ShellIcon::cloudSync, Look::roles().primaryText, 64)); });
    inner->addWidget(emblem, 0, Qt::AlignHCenter);
    inner->addWidget(buildStatusCard());
    inner->addWidget(buildCompanyLogin());
    inner->addWidget(buildBranchLinking());
    inner->addWidget(buildDownloads());
    inner->addWidget(buildModules());
    inner->addStretch(1);
    // Wide screens keep the cards at a readable width.
    page->setMaximumWidth(900);
    // The holder centres the page: the stretch factors 1/100/1 give the page nearly all the width
    // until it reaches 900, and the side stretches take the rest.
    auto* holder = new QWidget(scroll);
    Look::setKind(holder, QStringLiteral("transparent"));
    auto* centre = new QHBoxLayout(holder);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addStretch(1);
    centre->addWidget(page, 100);
    centre->addStretch(1);
    scroll->setWidget(holder);
    column->addWidget(scroll, 1);
}

// Heading and status line start empty; refresh() fills them and switches their tone between
// success and danger.
QWidget* CloudLinkScreen::buildStatusCard() {
    QVBoxLayout* col = nullptr;
    statusCard_ = sectionCard(this, col);
    statusCard_->setObjectName(QStringLiteral("statusCard"));
    auto* head = new QHBoxLayout;
    auto* words = new QVBoxLayout;
    statusHeading_ = text({}, QStringLiteral("success"), statusCard_, 16, true);
    statusHeading_->setObjectName(QStringLiteral("statusHeading"));
    statusLine_ = text({}, QStringLiteral("muted"), statusCard_);
    words->addWidget(statusHeading_);
    words->addWidget(statusLine_);
    head->addLayout(words, 1);
    unlink_ = UiKit::button(QStringLiteral("UNLINK"), QStringLiteral("danger"), statusCard_);
    unlink_->setObjectName(QStringLiteral("UNLINK"));
    head->addWidget(unlink_, 0, Qt::AlignVCenter);
    col->addLayout(head);
    col->addWidget(UiKit::divider(statusCard_));
    connect(unlink_, &QPushButton::clicked, this, &CloudLinkScreen::showUnlinkDialog);

    // Each row puts the label and the value side by side at a 2:3 width ratio. The row widget is
    // stored under its label in valueRows_ so that refresh() can hide whole rows, and the value is
    // reparented into the row.
    auto row = [&](const QString& label, QWidget* value) {
        auto* w = new QWidget(statusCard_);
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(text(label, QStringLiteral("muted"), w), 2);
        h->addWidget(value, 3);
        value->setParent(w);
        col->addWidget(w);
        valueRows_.insert(label, w);
    };
    // The three plain text rows are also kept in values_ by label. The Governance Mode row holds a
    // chip and a button instead, so it appears only in valueRows_ and rowValue() returns null for
    // it.
    for (const QString& label : {QStringLiteral("Company ID"), QStringLiteral("Branch Name"), QStringLiteral("Branch ID")}) {
        auto* v = text({}, QStringLiteral("body"), statusCard_, 13, true);
        v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        values_.insert(label, v);
        row(label, v);
    }
    auto* mode = new QWidget(statusCard_);
    auto* mh = new QHBoxLayout(mode);
    mh->setContentsMargins(0, 0, 0, 0);
    mh->addStretch(1);
    modeChip_ = badge({}, QStringLiteral("warning"), mode);
    modeChip_->setObjectName(QStringLiteral("governanceMode"));
    modeCheck_ = new QToolButton(mode);
    modeCheck_->setObjectName(QStringLiteral("forceModeCheck"));
    modeCheck_->setToolTip(QStringLiteral("Force fetch mode from cloud"));
    modeCheck_->setAutoRaise(true);
    UiKit::setIcon(modeCheck_, [](const ColourRoles& r) { return BoIcons::icon(BoIcon::refresh, r.primaryText, 18); });
    mh->addWidget(modeChip_);
    mh->addWidget(modeCheck_);
    row(QStringLiteral("Governance Mode"), mode);
    // This is disabled while isCheckingMode is set (see refresh), so repeated clicks cannot stack
    // checks.
    connect(modeCheck_, &QToolButton::clicked, this, [this] { startDetached(state_->forceCheckGovernanceMode()); });

    // The device ID shows "Fetching..." until the state has one. It uses a monospace font and can
    // be selected with the mouse so it can be copied.
    auto* device = text(QStringLiteral("Fetching..."), QStringLiteral("body"), statusCard_, 13, true);
    QFont mono = device->font();
    mono.setFamily(QStringLiteral("monospace"));
    device->setFont(mono);
    device->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    device->setTextInteractionFlags(Qt::TextSelectableByMouse);
    values_.insert(QStringLiteral("Device ID"), device);
    row(QStringLiteral("Device ID"), device);
    auto* endpoint = text({}, QStringLiteral("muted"), statusCard_, 11);
    endpoint->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    values_.insert(QStringLiteral("API Endpoint"), endpoint);
    row(QStringLiteral("API Endpoint"), endpoint);
    // An explicit minimum width overrides each label's text-based minimum, so a long endpoint or
    // ID can be squeezed down to 40 pixels instead of forcing the card wider.
    for (QLabel* v : std::as_const(values_)) v->setMinimumWidth(40);
    return statusCard_;
}

// First link step: company credentials, with the password field obscured.
QWidget* CloudLinkScreen::buildCompanyLogin() {
    QVBoxLayout* col = nullptr;
    companyCard_ = sectionCard(this, col);
    companyCard_->setObjectName(QStringLiteral("companyCard"));
    col->addWidget(text(QStringLiteral("COMPANY AUTHENTICATION"), QStringLiteral("heading"), companyCard_, 12, true));
    companyId_ = field(QStringLiteral("Company ID"), companyCard_);
    companyPassword_ = field(QStringLiteral("Company Password"), companyCard_, true);
    col->addWidget(companyId_);
    col->addWidget(companyPassword_);
    login_ = UiKit::button(QStringLiteral("LOGIN & LOAD BRANCHES"), QStringLiteral("primary"), companyCard_);
    login_->setObjectName(QStringLiteral("loginButton"));
    login_->setMinimumHeight(44);  // the card's main action, as tall as the download buttons
    col->addWidget(login_);
    // Both fields are read at click time. The branch list comes back through branchesLoaded and
    // changed, not through this call.
    connect(login_, &QPushButton::clicked, this,
            [this] { startDetached(state_->fetchBranches(companyId_->text(), companyPassword_->text())); });
    return companyCard_;
}

// Second link step: choose a branch and enter its linking password.
QWidget* CloudLinkScreen::buildBranchLinking() {
    QVBoxLayout* col = nullptr;
    branchCard_ = sectionCard(this, col);
    branchCard_->setObjectName(QStringLiteral("branchCard"));
    auto* head = new QHBoxLayout;
    auto* back = new QToolButton(branchCard_);
    back->setObjectName(QStringLiteral("branchBack"));
    back->setAutoRaise(true);
    UiKit::setIcon(back, [](const ColourRoles& r) { return ShellIcons::icon(ShellIcon::arrowBack, r.text, 20); });
    head->addWidget(back);
    head->addWidget(text(QStringLiteral("LINK BRANCH TERMINAL"), QStringLiteral("heading"), branchCard_, 12, true), 1);
    col->addLayout(head);
    // Going back is synchronous; the state emits changed and refresh() swaps the cards.
    connect(back, &QToolButton::clicked, this, [this] { state_->backToCompanyStep(); });
    branchChoice_ = new QComboBox(branchCard_);
    branchChoice_->setObjectName(QStringLiteral("branchChoice"));
    branchChoice_->setPlaceholderText(QStringLiteral("Select Branch"));
    branchChoice_->setMinimumHeight(40);
    Look::setKind(branchChoice_, QStringLiteral("field"));
    col->addWidget(branchChoice_);
    // activated fires only on user choice, not on refresh()'s setCurrentIndex, so refresh() never
    // feeds back into selectedBranchId. Items without an integer id carry an invalid QVariant and
    // leave the previous selection in place.
    connect(branchChoice_, &QComboBox::activated, this, [this](int index) {
        const QVariant id = branchChoice_->itemData(index);
        if (id.isValid()) state_->selectedBranchId = id.toLongLong();
    });
    branchPassword_ = field(QStringLiteral("Branch Linking Password"), branchCard_, true);
    col->addWidget(branchPassword_);
    link_ = UiKit::button(QStringLiteral("AUTHORIZE & LINK TERMINAL"), QStringLiteral("primary"), branchCard_);
    link_->setObjectName(QStringLiteral("linkButton"));
    link_->setMinimumHeight(44);
    col->addWidget(link_);
    // Only the password is passed; the branch is whatever selectedBranchId holds in the state.
    connect(link_, &QPushButton::clicked, this, [this] { startDetached(state_->linkBranch(branchPassword_->text())); });
    return branchCard_;
}

QWidget* CloudLinkScreen::buildDownloads() {
    QVBoxLayout* col = nullptr;
    QFrame* card = sectionCard(this, col);
    col->addWidget(text(QStringLiteral("DOWNLOAD UPDATES"), QStringLiteral("heading"), card, 12, true));
    auto* row = new QHBoxLayout;
    fetch_ = UiKit::button(QStringLiteral("FETCH DATA"), QStringLiteral("success"), card);
    fetch_->setObjectName(QStringLiteral("FETCH DATA"));
    media_ = UiKit::button(QStringLiteral("MEDIA"), QStringLiteral("info"), card);
    media_->setObjectName(QStringLiteral("MEDIA"));
    for (auto* b : {fetch_, media_}) b->setMinimumHeight(44);
    row->addWidget(fetch_, 1);
    row->addWidget(media_, 1);
    col->addLayout(row);
    // The same pull is used for both buttons: false for data, true for media.
    connect(fetch_, &QPushButton::clicked, this, [this] { startDetached(state_->pullUpdates(false)); });
    connect(media_, &QPushButton::clicked, this, [this] { startDetached(state_->pullUpdates(true)); });

    // refreshProgress() shows or hides this panel; it starts in whatever state the first refresh
    // leaves it.
    progressPanel_ = new QWidget(card);
    progressPanel_->setObjectName(QStringLiteral("progressPanel"));
    auto* p = new QVBoxLayout(progressPanel_);
    p->setContentsMargins(0, 4, 0, 0);
    progressBar_ = new QProgressBar(progressPanel_);
    // The range 0–1000 maps the 0–1 progress fraction to tenths of a percent, for example 0.4567 ×
    // 1000 → 456.
    progressBar_->setRange(0, 1000);
    progressBar_->setTextVisible(false);
    progressBar_->setFixedHeight(6);
    p->addWidget(progressBar_);
    auto* under = new QHBoxLayout;
    progressStatus_ = text({}, QStringLiteral("muted"), progressPanel_, 12);
    progressStatus_->setWordWrap(true);
    progressStatus_->setMaximumHeight(36);
    progressPercent_ = text({}, QStringLiteral("body"), progressPanel_, 12, true);
    under->addWidget(progressStatus_, 1);
    under->addWidget(progressPercent_);
    p->addLayout(under);
    col->addWidget(progressPanel_);
    return card;
}

// Builds one row per entry of syncModules(). Each row's icon, subtitle, spinner and upload button
// are stored under the module id so that refresh() can find them, and the subtitle's objectName is
// that id.
QWidget* CloudLinkScreen::buildModules() {
    QVBoxLayout* col = nullptr;
    QFrame* card = sectionCard(this, col);
    auto* head = new QHBoxLayout;
    head->addWidget(text(QStringLiteral("DETAILED SYNC CONTROL"), QStringLiteral("heading"), card, 12, true), 1);
    syncAll_ = UiKit::button(QStringLiteral("SYNC ALL"), QStringLiteral("text"), card);
    syncAll_->setObjectName(QStringLiteral("SYNC ALL"));
    UiKit::setIcon(syncAll_, [](const ColourRoles& r) { return ShellIcons::icon(ShellIcon::cloudSync, r.primaryText, 18); });
    head->addWidget(syncAll_);
    col->addLayout(head);
    connect(syncAll_, &QPushButton::clicked, this, [this] { startDetached(state_->syncAll()); });
    for (const auto& m : CloudLinkState::syncModules()) {
        col->addWidget(UiKit::divider(card));
        auto* row = new QHBoxLayout;
        auto* icon = new QLabel(card);
        icon->setFixedSize(24, 24);
        moduleIcons_.insert(m.id, icon);
        row->addWidget(icon);
        auto* words = new QVBoxLayout;
        words->setSpacing(2);
        words->addWidget(text(m.name, QStringLiteral("body"), card, 14, true));
        auto* sub = text({}, QStringLiteral("muted"), card, 12);
        sub->setObjectName(m.id);
        subtitles_.insert(m.id, sub);
        words->addWidget(sub);
        row->addLayout(words, 1);
        // The spinner stays hidden until the module is syncing; refresh() then shows it in place
        // of the upload button.
        auto* spin = new Spinner(18, card);
        spin->hide();
        spinners_.insert(m.id, spin);
        row->addWidget(spin);
        auto* up = new QToolButton(card);
        up->setObjectName(QStringLiteral("upload-") + m.id);
        up->setToolTip(QStringLiteral("Upload ") + m.name);
        up->setAutoRaise(true);
        up->setIconSize(QSize(20, 20));
        uploads_.insert(m.id, up);
        row->addWidget(up);
        col->addLayout(row);
        // The id is copied so the lambda captures a QString by value rather than the loop's
        // reference.
        const QString id = m.id;
        connect(up, &QToolButton::clicked, this, [this, id] { startDetached(state_->syncSingleModule(id)); });
    }
    return card;
}

// Rewrites every dynamic part of the screen from the state, so it can run any number of times in a
// row with the same result.
void CloudLinkScreen::refresh() {
    const CloudLinkState& s = *state_;
    const ColourRoles& r = Look::roles();
    Look::setKind(statusCard_, s.isLinked ? QStringLiteral("wash-success") : QStringLiteral("wash-danger"));
    statusHeading_->setText(s.isLinked ? QStringLiteral("TERMINAL LINKED") : QStringLiteral("TERMINAL DISCONNECTED"));
    Look::setKind(statusHeading_, s.isLinked ? QStringLiteral("success") : QStringLiteral("danger"));
    statusLine_->setText(s.isLinked ? QStringLiteral("System is synchronized with cloud")
                                    : QStringLiteral("Link terminal to enable sync"));
    unlink_->setVisible(s.isLinked);
    // A missing or empty value shows as "N/A".
    const auto orNa = [](const std::optional<QString>& v) { return v && !v->isEmpty() ? *v : QStringLiteral("N/A"); };
    values_[QStringLiteral("Company ID")]->setText(orNa(s.companyId));
    values_[QStringLiteral("Branch Name")]->setText(orNa(s.branchName));
    values_[QStringLiteral("Branch ID")]->setText(orNa(s.branchId));
    // The identity rows and the mode row hide when unlinked; the Device ID and API Endpoint rows
    // stay visible in both cases.
    for (const QString& label : {QStringLiteral("Company ID"), QStringLiteral("Branch Name"), QStringLiteral("Branch ID"),
                                QStringLiteral("Governance Mode")})
        valueRows_[label]->setVisible(s.isLinked);
    const QString mode = s.governanceMode();
    modeChip_->setText(CloudLinkState::modeLabel(mode));
    // Only "unified" gets the info badge; every other mode, including an empty one, gets the
    // warning badge.
    Look::setKind(modeChip_, mode == QLatin1String("unified") ? QStringLiteral("badge-info") : QStringLiteral("badge-warning"));
    modeCheck_->setEnabled(!s.isCheckingMode);
    values_[QStringLiteral("Device ID")]->setText(s.deviceId ? *s.deviceId : QStringLiteral("Fetching..."));
    QLabel* endpoint = values_[QStringLiteral("API Endpoint")];
    endpoint->setToolTip(s.endpoint);
    endpoint->setText(s.endpoint);

    // linkStep 1 shows the company card and 2 shows the branch card. Being linked, or any other
    // step value, hides both.
    companyCard_->setVisible(!s.isLinked && s.linkStep == 1);
    branchCard_->setVisible(!s.isLinked && s.linkStep == 2);
    login_->setEnabled(!s.isBusy);
    link_->setEnabled(!s.isBusy);
    login_->setText(s.isBusy ? QStringLiteral("PLEASE WAIT...") : QStringLiteral("LOGIN && LOAD BRANCHES"));  // "&&": a lone "&" marks a shortcut
    link_->setText(s.isBusy ? QStringLiteral("PLEASE WAIT...") : QStringLiteral("AUTHORIZE && LINK TERMINAL"));
    // The choices follow the fetched list; the chosen branch stays chosen.
    const int wanted = int(s.branches.is_array() ? s.branches.size() : 0);
    // The items are rebuilt only when the count or the serialized JSON differs from the last
    // build, stored in the "serial" property. An unchanged list is left alone, so an open popup is
    // not reset by unrelated refreshes; a non-array list counts as zero items.
    if (branchChoice_->count() != wanted || branchChoice_->property("serial").toString() != QString::fromStdString(s.branches.dump())) {
        branchChoice_->clear();
        if (s.branches.is_array())
            for (const auto& b : s.branches) {
                const QString name = jsonText(b, "name");
                // Branches without an integer "id" get an invalid item data value, which findData
                // cannot match and activated ignores.
                branchChoice_->addItem(name.isEmpty() ? QStringLiteral("Unknown Branch") : name,
                                       b.contains("id") && b.at("id").is_number_integer() ? QVariant(b.at("id").get<qint64>()) : QVariant());
            }
        branchChoice_->setProperty("serial", QString::fromStdString(s.branches.dump()));
    }
    // With no selection, or an id that is not in the list, the index is -1 and the combo shows its
    // placeholder.
    const int at = s.selectedBranchId ? branchChoice_->findData(QVariant(*s.selectedBranchId)) : -1;
    branchChoice_->setCurrentIndex(at);

    fetch_->setEnabled(!s.isBusy);
    media_->setEnabled(!s.isBusy);
    syncAll_->setEnabled(!s.isBusy);
    // A module that is syncing swaps its upload button for the spinner and its category icon for
    // the cloud-sync icon.
    for (const auto& m : CloudLinkState::syncModules()) {
        const bool running = s.moduleSyncing.contains(m.id);
        QLabel* sub = subtitles_[m.id];
        sub->setText(s.moduleSubtitle(m.id));
        Look::setKind(sub, s.moduleTone(m.id));
        spinners_[m.id]->setVisible(running);
        QToolButton* up = uploads_[m.id];
        up->setVisible(!running);
        // A count below 1 only mutes the upload icon; the button stays enabled.
        const QColor ink = s.countOf(m.id) < 1 ? r.muted : r.primaryText;
        up->setIcon(ShellIcons::icon(ShellIcon::cloudUpload, ink, 20));
        moduleIcons_[m.id]->setPixmap(running ? ShellIcons::pixmap(ShellIcon::cloudSync, r.primaryText, 22)
                                              : BoIcons::pixmap(BoIcon::category, r.muted, 22));
    }
    // Called last because the panel's visibility depends on isBusy as well as on progress.
    refreshProgress();
}

// Reads progress and status straight from CloudService, not from the state; only isBusy comes from
// the state.
void CloudLinkScreen::refreshProgress() {
    auto& cloud = CloudService::instance();
    const double p = cloud.syncProgress();
    const bool shown = CloudLinkState::progressVisible(p, state_->isBusy);
    progressPanel_->setVisible(shown);
    // While hidden, the bar and texts keep their last values until the panel is shown again.
    if (!shown) return;
    // The fraction is clamped before scaling: 1.2 → 1000 and -0.1 → 0.
    progressBar_->setValue(int(qBound(0.0, p, 1.0) * 1000));
    progressStatus_->setText(cloud.syncStatus());
    progressPercent_->setText(CloudLinkState::percentText(p));
}

// Builds a new settings dialog on each call. The content has no parent until AppDialog::show takes
// it, and the handlers are connected with content as context, so they go away with the dialog.
void CloudLinkScreen::showSettings() {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("connectionSettingsDialog"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(24, 22, 24, 16);
    col->setSpacing(10);
    col->addWidget(dialogTitle(QStringLiteral("Connection Settings"), content));
    AppTextField* password = field(QStringLiteral("Admin Password"), content, true);
    AppTextField* url = field(QStringLiteral("New API URL"), content, false, QStringLiteral("https://cloud.example.com/api"));
    // The URL field starts from the current endpoint, and SAVE sends whatever it holds at click
    // time.
    url->controller()->setText(state_->endpoint);
    col->addWidget(password);
    col->addWidget(url);
    col->addWidget(UiKit::divider(content));
    auto* autoSync = new QCheckBox(QStringLiteral("Auto Sync"), content);
    autoSync->setObjectName(QStringLiteral("Auto Sync"));
    Look::setKind(autoSync, QStringLiteral("switch"));
    autoSync->setChecked(state_->autoSyncEnabled);
    col->addWidget(autoSync);
    col->addWidget(text(QStringLiteral("Background data upload"), QStringLiteral("muted"), content, 12));
    AppTextFieldParams ip;
    ip.decoration.labelText = QStringLiteral("Sync Interval (Minutes)");
    ip.decoration.hintText = QStringLiteral("15");
    ip.keyboardType = TextInputType::numberWithOptions(true, false);
    ip.selectAllOnFocus = true;  // the minutes shown are there to be replaced
    auto* interval = new AppTextField(ip, content);
    interval->setObjectName(QStringLiteral("Sync Interval (Minutes)"));
    interval->controller()->setText(state_->intervalText);
    // The interval field is shown only while auto sync is on; the toggle handler below keeps it in
    // step.
    interval->setVisible(state_->autoSyncEnabled);
    col->addWidget(interval);
    col->addWidget(UiKit::divider(content));
    col->addWidget(text(QStringLiteral("Advanced"), QStringLiteral("heading"), content, 12, true));
    auto* regenerate = UiKit::button(QStringLiteral("Regenerate Unique Device ID"), QStringLiteral("outlined"), content);
    regenerate->setObjectName(QStringLiteral("Regenerate Unique Device ID"));
    UiKit::setIcon(regenerate, [](const ColourRoles& r) { return BoIcons::icon(BoIcon::refresh, r.warning, 18); });
    col->addWidget(regenerate);
    QPushButton* save = dialogActions(col, content, QStringLiteral("SAVE"));

    QPointer<CloudLinkScreen> self(this);
    // The switch and the interval are the screen's own copies: they keep what was changed
    // even when the dialog is cancelled.
    connect(autoSync, &QCheckBox::toggled, content, [self, interval](bool on) {
        if (!self) return;
        self->state_->autoSyncEnabled = on;
        interval->setVisible(on);
        // Showing or hiding the interval field changes the dialog's height, so the dialog is
        // refitted.
        if (auto* d = AppDialog::of(interval)) d->fitContent();
    });
    connect(interval->controller(), &TextEditingController::changed, content, [self, interval] {
        if (self) self->state_->intervalText = interval->text();
    });
    connect(regenerate, &QPushButton::clicked, content, [self, password, regenerate] {
        if (!self) return;
        // If the password is refused up front, the confirmation question is skipped and the state
        // is still called so that it can report the reason.
        if (CloudLinkState::refusal(password->text(), {})) {
            self->state_->regenerateDeviceId(password->text());  // says why
            return;
        }
        // The question outlives this click handler, so the coroutine takes QPointers and a copy of
        // the typed password rather than captures.
        auto ask = [](QPointer<CloudLinkState> state, QPointer<QWidget> at, QString typed) -> QCoro::Task<> {
            auto* q = new QWidget;
            q->setObjectName(QStringLiteral("regenerateQuestion"));
            auto* qc = new QVBoxLayout(q);
            qc->setContentsMargins(24, 22, 24, 16);
            qc->addWidget(dialogTitle(QStringLiteral("Regenerate Device ID?"), q));
            qc->addWidget(text(QStringLiteral("This will assign a new unique ID to this terminal."), QStringLiteral("body"), q));
            QPushButton* proceed = dialogActions(qc, q, QStringLiteral("PROCEED"), QStringLiteral("warning"));
            // PROCEED closes with true, while CANCEL from dialogActions closes with no value, so
            // only PROCEED makes answer.toBool() true.
            QObject::connect(proceed, &QPushButton::clicked, proceed, [proceed] { AppDialog::of(proceed)->done(true); });
            const QVariant answer = co_await AppDialog::exec(at, q, {.maxWidth = 420});
            // Stops here if the state was destroyed while the question was open, or if the user
            // did not confirm.
            if (!state || answer.toBool() != true) co_return;
            state->regenerateDeviceId(typed);
        };
        startDetached(ask(QPointer<CloudLinkState>(self->state_), QPointer<QWidget>(regenerate), password->text()));
    });
    connect(save, &QPushButton::clicked, content, [self, password, url, save] {
        if (!self) return;
        // saveConnectionSettings resolves to whether the dialog should close. The dialog closes
        // only on true, and only if the SAVE button, and with it the dialog, still exists.
        auto run = [](QPointer<CloudLinkScreen> screen, QPointer<QPushButton> button, QString typed, QString newUrl) -> QCoro::Task<> {
            const bool close = co_await screen->state_->saveConnectionSettings(typed, newUrl);
            if (close && button)
                if (auto* d = AppDialog::of(button)) d->done(true);
        };
        // The password and URL are copied at click time, so later edits do not affect a save that
        // is in flight.
        startDetached(run(self, QPointer<QPushButton>(save), password->text(), url->text()));
    });
    AppDialog::show(this, content, {.maxWidth = 480});
}

// Same pattern as the settings dialog: the password is typed here and checked by the state's
// unlink, whose result decides whether the dialog closes.
void CloudLinkScreen::showUnlinkDialog() {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("unlinkDialog"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(24, 22, 24, 16);
    col->setSpacing(10);
    col->addWidget(dialogTitle(QStringLiteral("Unlink Terminal?"), content));
    auto* words = text(QStringLiteral("This will disconnect the app from the cloud. Data synchronization will stop until re-linked."),
                       QStringLiteral("body"), content);
    words->setWordWrap(true);
    col->addWidget(words);
    AppTextField* password = field(QStringLiteral("Admin Password"), content, true);
    col->addWidget(password);
    QPushButton* go = dialogActions(col, content, QStringLiteral("UNLINK NOW"), QStringLiteral("danger"));
    QPointer<CloudLinkScreen> self(this);
    connect(go, &QPushButton::clicked, content, [self, password, go] {
        if (!self) return;
        auto run = [](QPointer<CloudLinkScreen> screen, QPointer<QPushButton> button, QString typed) -> QCoro::Task<> {
            const bool close = co_await screen->state_->unlink(typed);
            if (close && button)
                if (auto* d = AppDialog::of(button)) d->done(true);
        };
        startDetached(run(self, QPointer<QPushButton>(go), password->text()));
    });
    AppDialog::show(this, content, {.maxWidth = 440});
}
