/*
 * Drives the first-run cloud setup screen: a stacked widget with a choice page at index 0 and an
 * online page at index 1, both built once in the constructor. State lives in an OnboardingFlow
 * built over the cloud service and inventory provider instances; its changed signal runs refresh,
 * which shows either the two-step form or the download view and copies fields, branch list and
 * progress from the flow. Its finished signal replaces this screen with the landing or login
 * screen. The gear opens an admin password dialog which, once accepted, leads on to the connection
 * settings dialog.
 */
#include "screens/cloud/onboarding_screen.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "providers/store/inventory_provider.h"
#include "screens/cloud/cloud_screen_parts.h"
#include "screens/start/landing_screen.h"
#include "screens/start/login_screen.h"
#include "screens/start/start_navigation.h"
#include "services/cloud/cloud_service.h"
#include "support/async.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text_field.h"
#include "widgets/look.h"
#include "widgets/shell_icons.h"
#include "widgets/ui_kit.h"

using namespace CloudScreenParts;

namespace {

QLabel* text(const QString& t, const QString& kind, QWidget* parent, int size, bool bold = false) {
    auto* l = new QLabel(t, parent);
    Look::setFont(l, size, bold);
    Look::setKind(l, kind);
    l->setWordWrap(true);
    return l;
}

// A labelled field with a muted 20 px prefix icon, masked when obscured; the label doubles as its
// object name, so fields can be looked up by label. The icon colour is read once, at build time.
AppTextField* iconField(const QString& label, ShellIcon icon, bool obscured, QWidget* parent) {
    AppTextFieldParams p;
    p.decoration.labelText = label;
    p.decoration.prefixIcon = ShellIcons::icon(icon, Look::roles().muted, 20);
    p.obscureText = obscured;
    auto* f = new AppTextField(p, parent);
    f->setObjectName(label);
    return f;
}

}  // namespace

OnboardingScreen::OnboardingScreen(QWidget* parent)
    : QWidget(parent), flow_(new OnboardingFlow(CloudService::instance(), InventoryProvider::instance(), this)) {
    setObjectName(QStringLiteral("onboardingScreen"));
    setAttribute(Qt::WA_StyledBackground);
    Look::setKind(this, QStringLiteral("page-solid"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(this);
    pages_->addWidget(buildChoicePage());
    pages_->addWidget(buildOnlinePage());
    column->addWidget(pages_);
    connect(flow_, &OnboardingFlow::changed, this, &OnboardingScreen::refresh);
    // Flow messages go to the message bar with the flow's own tone and duration.
    connect(flow_, &OnboardingFlow::message, this, [this](const QString& t, const QString& tone, int ms) { say(this, t, tone, ms); });
    // leaving_ makes the replacement happen once, even if finished is emitted again before this
    // screen goes away.
    connect(flow_, &OnboardingFlow::finished, this, [this](bool toLanding) {
        if (leaving_) return;
        leaving_ = true;
        StartNavigation::replace(this, toLanding ? static_cast<QWidget*>(new LandingScreen) : new LoginScreen, true);
    });
    // Sets the visible state from the flow before the first show.
    refresh();
}

int OnboardingScreen::pageIndex() const { return pages_->currentIndex(); }

// The choice page: a gear at top right, a heading and one clickable card for online setup, held
// between stretches weighted 1 and 2.
QWidget* OnboardingScreen::buildChoicePage() {
    auto* page = new QWidget(this);
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(48, 24, 48, 48);
    col->setSpacing(14);
    auto* top = new QHBoxLayout;
    top->addStretch(1);
    gear_ = new QToolButton(page);
    gear_->setObjectName(QStringLiteral("settingsGear"));
    gear_->setToolTip(QStringLiteral("Connection settings"));
    gear_->setAutoRaise(true);
    gear_->setIconSize(QSize(26, 26));
    UiKit::setIcon(gear_, [](const ColourRoles& r) { return ShellIcons::icon(ShellIcon::settings, r.muted, 26); });
    top->addWidget(gear_);
    col->addLayout(top);
    connect(gear_, &QToolButton::clicked, this, &OnboardingScreen::_showSettings);
    col->addStretch(1);
    col->addWidget(text(QStringLiteral("GETTING STARTED"), QStringLiteral("warning"), page, 13, true));
    col->addWidget(text(QStringLiteral("Choose your\nsetup mode."), QStringLiteral("body"), page, 34, true));
    col->addSpacing(12);

    auto* card = new QFrame(page);
    card->setObjectName(QStringLiteral("onlineCard"));
    card->setCursor(Qt::PointingHandCursor);
    card->setMaximumWidth(560);
    Look::setKind(card, QStringLiteral("bar-info"));
    // The card is a plain frame with no clicked signal, so this screen filters its events to catch
    // a release.
    card->installEventFilter(this);
    onlineCard_ = card;
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(22, 22, 22, 22);
    row->setSpacing(16);
    auto* badgeIcon = new QLabel(card);
    badgeIcon->setFixedSize(56, 56);
    badgeIcon->setAlignment(Qt::AlignCenter);
    // The pixmap is rebuilt on each theme change, as the on-info colour comes from the current
    // roles.
    UiKit::onThemeChange(badgeIcon, [badgeIcon] { badgeIcon->setPixmap(ShellIcons::pixmap(ShellIcon::cloudSync, Look::roles().onInfo, 36)); });
    row->addWidget(badgeIcon, 0, Qt::AlignTop);
    auto* words = new QVBoxLayout;
    words->setSpacing(4);
    words->addWidget(text(QStringLiteral("Cloud Sync enabled").toUpper(), QStringLiteral("on-info"), card, 11, true));
    words->addWidget(text(QStringLiteral("Online Setup"), QStringLiteral("on-info"), card, 22, true));
    words->addWidget(text(QStringLiteral("Link this terminal to your store's cloud branch and bring in its catalogue, "
                                         "staff and settings. Recommended for multi-till outlets."),
                          QStringLiteral("on-info"), card, 13));
    row->addLayout(words, 1);
    auto* arrow = new QLabel(card);
    UiKit::onThemeChange(arrow, [arrow] {
        // The forward arrow is the back arrow turned 180 degrees.
        arrow->setPixmap(ShellIcons::pixmap(ShellIcon::arrowBack, Look::roles().onInfo, 24).transformed(QTransform().rotate(180)));
    });
    row->addWidget(arrow, 0, Qt::AlignVCenter);
    col->addWidget(card);
    col->addStretch(2);
    return page;
}

// A mouse button release on the card opens the online page and is consumed; other events pass on
// as usual.
bool OnboardingScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == onlineCard_ && event->type() == QEvent::MouseButtonRelease) {
        showOnlineFlow();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void OnboardingScreen::showOnlineFlow() { pages_->setCurrentIndex(1); }

QWidget* OnboardingScreen::buildOnlinePage() {
    auto* page = new QWidget(this);
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(48, 24, 48, 48);

    form_ = new QWidget(page);
    form_->setFixedWidth(480);
    auto* col = new QVBoxLayout(form_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    auto* head = new QHBoxLayout;
    back_ = new QToolButton(form_);
    back_->setObjectName(QStringLiteral("onboardingBack"));
    back_->setAutoRaise(true);
    back_->setIconSize(QSize(22, 22));
    UiKit::setIcon(back_, [](const ColourRoles& r) { return ShellIcons::icon(ShellIcon::arrowBack, r.text, 22); });
    head->addWidget(back_);
    head->addWidget(text(QStringLiteral("CLOUD CONNECTIVITY"), QStringLiteral("heading"), form_, 12, true), 1);
    col->addLayout(head);
    // Only when the flow's back() returns true does the screen return to the choice page.
    connect(back_, &QToolButton::clicked, this, [this] {
        if (flow_->back()) pages_->setCurrentIndex(0);
    });
    heading_ = text({}, QStringLiteral("body"), form_, 34, true);
    heading_->setObjectName(QStringLiteral("onboardingHeading"));
    col->addWidget(heading_);
    companyId_ = iconField(QStringLiteral("Company ID"), ShellIcon::business, false, form_);
    companyPassword_ = iconField(QStringLiteral("Company Password"), ShellIcon::adminPanelSettings, true, form_);
    col->addWidget(companyId_);
    col->addWidget(companyPassword_);
    branchChoice_ = new QComboBox(form_);
    branchChoice_->setObjectName(QStringLiteral("branchChoice"));
    branchChoice_->setPlaceholderText(QStringLiteral("Select Branch"));
    branchChoice_->setMinimumHeight(44);
    Look::setKind(branchChoice_, QStringLiteral("field"));
    col->addWidget(branchChoice_);
    // Only items carrying an integer id change the selection; an item with an invalid id leaves
    // the flow's previous choice in place.
    connect(branchChoice_, &QComboBox::activated, this, [this](int index) {
        const QVariant id = branchChoice_->itemData(index);
        if (id.isValid()) flow_->selectedBranchId = id.toLongLong();
    });
    linkKey_ = iconField(QStringLiteral("Branch Link Key"), ShellIcon::adminPanelSettingsOutlined, true, form_);
    col->addWidget(linkKey_);
    step_ = UiKit::button(QStringLiteral("VERIFY COMPANY"), QStringLiteral("primary"), form_);
    step_->setObjectName(QStringLiteral("stepButton"));
    step_->setMinimumHeight(48);
    col->addWidget(step_);
    // One button serves both steps: step 1 checks the company ID and password and fetches
    // branches, any other step links with the entered key; both run detached and report back
    // through the flow's signals.
    connect(step_, &QPushButton::clicked, this, [this] {
        if (flow_->step == 1)
            startDetached(flow_->fetchBranches(companyId_->text(), companyPassword_->text()));
        else
            startDetached(flow_->link(linkKey_->text()));
    });
    outer->addStretch(1);
    outer->addWidget(form_, 0, Qt::AlignHCenter);
    outer->addStretch(2);

    // The download view, shown while the flow is busy: spinner, headings, a thin progress bar and
    // the status line.
    download_ = new QWidget(page);
    download_->setObjectName(QStringLiteral("downloadView"));
    download_->setFixedWidth(520);
    auto* d = new QVBoxLayout(download_);
    d->setSpacing(12);
    auto* spin = new Spinner(56, download_);
    spin->setFixedSize(56, 56);
    d->addWidget(spin, 0, Qt::AlignHCenter);
    auto* init = text(QStringLiteral("INITIALIZING SYSTEM"), QStringLiteral("heading"), download_, 12, true);
    init->setAlignment(Qt::AlignCenter);
    d->addWidget(init);
    auto* big = text(QStringLiteral("Downloading\nCloud Data."), QStringLiteral("body"), download_, 30, true);
    big->setAlignment(Qt::AlignCenter);
    d->addWidget(big);
    progress_ = new QProgressBar(download_);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(6);
    d->addWidget(progress_);
    status_ = text({}, QStringLiteral("muted"), download_, 11, true);
    status_->setObjectName(QStringLiteral("downloadStatus"));
    status_->setAlignment(Qt::AlignCenter);
    d->addWidget(status_);
    auto* note = text(QStringLiteral("Please keep the device connected to the internet. This may take a few minutes "
                                     "depending on your inventory size."),
                      QStringLiteral("muted"), download_, 12);
    note->setAlignment(Qt::AlignCenter);
    d->addWidget(note);
    // The outer column holds stretch, form, stretch, so index 2 puts the download view between the
    // form and the bottom stretch; refresh shows only one of the two.
    outer->insertWidget(2, download_, 0, Qt::AlignHCenter);
    return page;
}

// Mirrors the flow into the widgets on each change: busy swaps the form for the download view,
// step 2 swaps the company fields for branch choice and link key, and the button text follows the
// step.
void OnboardingScreen::refresh() {
    const OnboardingFlow& f = *flow_;
    form_->setVisible(!f.isBusy);
    download_->setVisible(f.isBusy);
    const bool two = f.step == 2;
    heading_->setText(two ? QStringLiteral("Select your\nbranch.") : QStringLiteral("Link your\ncompany."));
    companyId_->setVisible(!two);
    companyPassword_->setVisible(!two);
    branchChoice_->setVisible(two);
    linkKey_->setVisible(two);
    step_->setText(two ? QStringLiteral("LINK && DOWNLOAD")  /* "&&": a lone "&" marks a shortcut */ : QStringLiteral("VERIFY COMPANY"));
    step_->setEnabled(!f.isBusy);
    // The branch list is refilled only when its serialised JSON differs from the copy kept in the
    // combo box's serial property, so unchanged branches are not cleared and re-added on every
    // refresh.
    const QString serial = QString::fromStdString(f.branches.dump());
    if (branchChoice_->property("serial").toString() != serial) {
        branchChoice_->clear();
        for (const auto& b : f.branches)
            branchChoice_->addItem(OnboardingFlow::branchLabel(b),
                                   b.contains("id") && b.at("id").is_number_integer() ? QVariant(b.at("id").get<qint64>()) : QVariant());
        branchChoice_->setProperty("serial", serial);
    }
    // The shown branch follows the flow: no selection, or an id findData cannot find, gives index
    // -1 and the placeholder.
    branchChoice_->setCurrentIndex(f.selectedBranchId ? branchChoice_->findData(QVariant(*f.selectedBranchId)) : -1);
    // A positive progress is clamped to 0..1 and scaled to 1000 steps, so 0.375 shows 375.
    if (f.progress > 0) {
        progress_->setRange(0, 1000);
        progress_->setValue(int(qBound(0.0, f.progress, 1.0) * 1000));
    } else {
        progress_->setRange(0, 0);  // running without a value
    }
    status_->setText(f.status.toUpper());
}

// Admin gate for the connection settings: a masked numeric password field and VERIFY. A refusal
// text from adminRefusal is shown in red and keeps the dialog open; otherwise the dialog closes
// and the connection dialog opens.
void OnboardingScreen::_showSettings() {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("adminAccessDialog"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(24, 22, 24, 16);
    col->setSpacing(10);
    col->addWidget(dialogTitle(QStringLiteral("Admin Access"), content));
    col->addWidget(text(QStringLiteral("Enter admin password to view or edit connection settings."), QStringLiteral("body"), content, 13));
    AppTextFieldParams p;
    p.decoration.labelText = QStringLiteral("Password");
    p.obscureText = true;
    p.virtualKeyboardType = KeyboardType::numeric;
    auto* password = new AppTextField(p, content);
    password->setObjectName(QStringLiteral("Password"));
    col->addWidget(password);
    QPushButton* verify = dialogActions(col, content, QStringLiteral("VERIFY"));
    QPointer<OnboardingScreen> self(this);
    // The handler is tied to the dialog content and holds the screen by QPointer, so it does
    // nothing if the screen has gone while the dialog was open.
    connect(verify, &QPushButton::clicked, content, [self, password, verify] {
        if (!self) return;
        if (const auto no = OnboardingFlow::adminRefusal(password->text())) {
            say(self, *no, QStringLiteral("danger"), 4000);
            return;
        }
        AppDialog::of(verify)->done(true);
        self->_showConnectionDialog();
    });
    AppDialog::show(this, content, {.maxWidth = 420});
}

// Edits the cloud API base URL: the field's hint is the default address, RESET puts the default
// in, and SAVE hands the text to the flow.
void OnboardingScreen::_showConnectionDialog() {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("connectionDialog"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(24, 22, 24, 16);
    col->setSpacing(10);
    col->addWidget(dialogTitle(QStringLiteral("Connection Settings"), content));
    AppTextField* url = field(QStringLiteral("API Endpoint URL"), content, false, CloudService::defaultBaseUrl());
    col->addWidget(url);
    auto* reset = UiKit::button(QStringLiteral("RESET TO DEFAULT URL"), QStringLiteral("text"), content);
    reset->setObjectName(QStringLiteral("RESET TO DEFAULT URL"));
    UiKit::setIcon(reset, [](const ColourRoles& r) { return ShellIcons::icon(ShellIcon::cloudSync, r.primaryText, 16); });
    col->addWidget(reset, 0, Qt::AlignLeft);
    connect(reset, &QPushButton::clicked, url, [url] { url->controller()->setText(CloudService::defaultBaseUrl()); });
    QPushButton* save = dialogActions(col, content, QStringLiteral("SAVE"));
    // The stored address fills the field unless something was typed meanwhile.
    const QString stored = CloudService::instance().getBaseUrl();
    if (url->text().isEmpty()) url->controller()->setText(stored);
    QPointer<OnboardingScreen> self(this);
    connect(save, &QPushButton::clicked, content, [self, url, save] {
        if (!self) return;
        // saveBaseUrl returns a message on failure, shown for five seconds with the dialog left
        // open; on success the dialog closes and the confirmation reads the address back from the
        // cloud service.
        if (const auto failure = self->flow_->saveBaseUrl(url->text())) {
            say(self, *failure, QStringLiteral("danger"), 5000);
            return;
        }
        AppDialog::of(save)->done(true);
        say(self, QStringLiteral("API URL updated: ") + CloudService::instance().getBaseUrl(), QStringLiteral("success"), 4000);
    });
    AppDialog::show(this, content, {.maxWidth = 480});
}
