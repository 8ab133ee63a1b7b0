/*
 * Holds two widgets. ManualIpEntry lets an ordering or kiosk terminal type the main terminal's
 * address and test it: the address is checked locally, then a detached coroutine asks
 * InventoryProvider to reach the hub, and a toast reports the outcome. OrderingSystemSettingsTab
 * keeps a working copy of the audio, display and scale options in its own fields, and only save
 * writes them to InventoryProvider. The home page and role segments write on click instead.
 * refresh runs at construction and on every InventoryProvider::changed: it realigns the segments,
 * creates or destroys the ManualIpEntry to follow the role, and redraws the network status block.
 */
#include "screens/settings/ordering_system_settings_tab.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

#include "platform/audio_player.h"
#include "providers/settings/ordering_settings_rules.h"
#include "providers/shell/text_editing_controller.h"
#include "providers/store/inventory_provider.h"
#include "screens/settings/settings_widgets.h"
#include "services/audio_alert_service.h"
#include "services/network/local_network_service.h"
#include "support/app_error.h"
#include "support/async.h"
#include "widgets/look.h"
#include "widgets/ui_kit.h"
#include "widgets/app_alert.h"
#include "widgets/app_text_field.h"
#include "widgets/shell_icons.h"

namespace {

// Builds a row of exclusive segment buttons. Each button's id in group is the segment's int, which
// is how the idClicked handlers and refresh map buttons back to enum values. When made is given,
// it receives the buttons in the segments' order. Each button's object name is its label.
QWidget* segmented(QWidget* parent, QButtonGroup* group, const QList<std::pair<QString, int>>& segments,
                   QList<QAbstractButton*>* made = nullptr) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 8);
    layout->setSpacing(0);
    group->setExclusive(true);
    for (int i = 0; i < segments.size(); ++i) {
        QPushButton* b = UiKit::segment(segments[i].first, row);
        b->setObjectName(segments[i].first);
        b->setMinimumHeight(38);
        group->addButton(b, segments[i].second);
        layout->addWidget(b);
        if (made) made->append(b);
    }
    layout->addStretch(1);
    return row;
}

// The small muted caption used above each group of controls in both widgets.
QLabel* heading(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setContentsMargins(0, 6, 0, 0);
    Look::setKind(l, QStringLiteral("muted"));
    Look::setFont(l, 11, true, 1);
    return l;
}

}  // namespace

// ---- ManualIpEntry ----

ManualIpEntry::ManualIpEntry(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("manualIpEntry"));
    // Seeded with the provider's current main terminal address. The tab builds a fresh entry each
    // time the role becomes ordering or kiosk, so the field shows the value stored at that moment.
    ip_ = new TextEditingController(InventoryProvider::instance().mainTerminalIp(), this);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 8, 0, 8);
    col->addWidget(heading(QStringLiteral("Manual Connection (Use if auto-discovery fails)"), this));
    auto* row = new QHBoxLayout;
    AppTextFieldParams p;
    p.controller = ip_;
    p.decoration.labelText = QStringLiteral("Main Terminal IP Address");
    p.decoration.hintText = QStringLiteral("e.g. 192.168.1.100");
    p.keyboardType = TextInputType::numberWithOptions(false, true);
    field_ = new AppTextField(p, this);
    field_->setObjectName(QStringLiteral("mainTerminalIp"));
    row->addWidget(field_, 1);
    row->addSpacing(12);
    auto* test = new QPushButton(QStringLiteral("⚡ TEST"), this);
    test->setObjectName(QStringLiteral("TEST"));
    test->setFixedHeight(48);
    Look::setKind(test, QStringLiteral("neutral"));
    test_ = test;
    connect(test, &QPushButton::clicked, this, &ManualIpEntry::testConnection);
    row->addWidget(test, 0, Qt::AlignBottom);
    col->addLayout(row);
    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("ipError"));
    error_->setWordWrap(true);
    Look::setKind(error_, QStringLiteral("danger"));
    Look::setFont(error_, 12);
    error_->hide();
    col->addWidget(error_);
    // Any edit hides a stale validation error, including a cursor move that the controller reports
    // as a change.
    connect(ip_, &TextEditingController::changed, this, [this] { error_->hide(); });
}

QString ManualIpEntry::errorText() const { return error_->isVisible() || !error_->isHidden() ? error_->text() : QString(); }

// While a test runs, TEST is disabled and shows an ellipsis, so a second press cannot start
// another request.
void ManualIpEntry::refresh() {
    test_->setEnabled(!testing_);
    test_->setText(testing_ ? QStringLiteral("…") : QStringLiteral("⚡ TEST"));
}

void ManualIpEntry::testConnection() {
    const QString address = ip_->text();
    // An empty field, or a test already in flight, ends here with no message.
    if (address.isEmpty() || testing_) return;
    // hubAddressError rejects a malformed address before any network call. testing_ is not set in
    // that case, so TEST stays usable.
    if (const auto error = OrderingSettings::hubAddressError(address)) {
        error_->setText(*error);
        error_->show();
        return;
    }
    testing_ = true;
    refresh();
    // The address is copied into the coroutine frame as a parameter, so later edits to the field
    // do not change what is being tested.
    auto run = [](QPointer<ManualIpEntry> self, QString address) -> QCoro::Task<> {
        bool ok = false;
        try {
            // A thrown error counts as a failed test, so testing_ is still reset and the toast
            // below still appears.
            ok = co_await InventoryProvider::instance().testLocalHubConnection(address);
        } catch (const std::exception&) {
            ok = false;
        }
        // testing_ and the button are touched only if the entry still exists, because the tab's
        // refresh can delete it while the request is pending.
        if (!self) co_return;
        self->testing_ = false;
        self->refresh();
        const auto message =
            OrderingSettings::hubTestMessage(ok, LocalNetworkService::instance().keyRefusedBy() == address);
        AppAlert::showToast(self, message.text, ToastOptions{std::nullopt, message.isError, !message.isError});
    };
    startDetached(run(QPointer<ManualIpEntry>(this), address));
}

// ---- OrderingSystemSettingsTab ----

OrderingSystemSettingsTab::OrderingSystemSettingsTab(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("orderingSystemSettingsTab"));
    const StoreSettings& s = InventoryProvider::instance().settings();
    // The working copy is read once, here, before buildPage, because the builders use these fields
    // as initial switch, slider and combo values. refresh never touches them, so later provider
    // changes do not overwrite unsaved edits.
    audioEnabled_ = s.orderAudioAlertsEnabled;
    audioSpeed_ = s.voiceAnnouncementSpeed;
    statusBoardMode_ = s.customerDisplayViewMode == QLatin1String("statusBoard");
    scaleInPreOrder_ = s.isScaleEnabledInPreOrder;
    adMediaMuted_ = s.isAdMediaMuted;
    // An unset chime path falls back to kDefaultChime.
    chime_ = s.selectedChimePath.value_or(OrderingSettings::kDefaultChime);
    buildPage();
    refresh();
    // Connected after the direct first refresh, so later provider changes keep the segments,
    // manual entry and status block current.
    connect(&InventoryProvider::instance(), &InventoryProvider::changed, this, &OrderingSystemSettingsTab::refresh);
}

void OrderingSystemSettingsTab::buildPage() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* col = nullptr;
    outer->addWidget(settingsScrollPage(this, &col, 24));

    col->addWidget(_sectionHeader(this, QStringLiteral("Announcement Audio")));
    auto* audio = new SettingsCard(this);
    audio->addRow(_buildSwitchSetting(
        [this](bool on) {
            audioEnabled_ = on;
            audioDetails_->setVisible(on);
        },
        QStringLiteral("Voice and chime alerts for new and ready orders"), QStringLiteral("Audio Alerts Enabled"),
        audioEnabled_));
    audioDetails_ = new QWidget(this);
    audioDetails_->setObjectName(QStringLiteral("audioDetails"));
    auto* details = new QVBoxLayout(audioDetails_);
    details->setContentsMargins(0, 0, 0, 0);
    auto* speedRow = new QHBoxLayout;
    speedRow->addWidget(heading(QStringLiteral("ANNOUNCEMENT SPEED"), audioDetails_));
    speedRow->addStretch(1);
    speedLabel_ = new QLabel(OrderingSettings::speedText(audioSpeed_), audioDetails_);
    speedLabel_->setObjectName(QStringLiteral("speedText"));
    Look::setFont(speedLabel_, 0, true);
    speedRow->addWidget(speedLabel_);
    details->addLayout(speedRow);
    auto* slider = new QSlider(Qt::Horizontal, audioDetails_);
    slider->setObjectName(QStringLiteral("announcementSpeed"));
    // Stops 0..15 map to speeds 0.5..2.0 in tenths. For example, speed 1.0 gives lround(0.5 * 10)
    // = 5. A stored speed outside that span is clamped by the slider (3.0 gives 25, shown as 15),
    // while audioSpeed_ keeps 3.0 until the slider is moved.
    slider->setRange(0, 15);
    slider->setValue(static_cast<int>(std::lround((audioSpeed_ - 0.5) * 10)));
    connect(slider, &QSlider::valueChanged, this, [this](int stop) {
        // Rounding to one decimal strips binary error: stop 3 gives 0.5 + 0.30000000000000004,
        // which rounds back to exactly 0.8.
        audioSpeed_ = std::round((0.5 + stop * 0.1) * 10) / 10;
        speedLabel_->setText(OrderingSettings::speedText(audioSpeed_));
    });
    details->addWidget(slider);
    details->addWidget(heading(QStringLiteral("SELECT CHIME SOUND"), audioDetails_));
    auto* chimes = new QComboBox(audioDetails_);
    chimes->setObjectName(QStringLiteral("chimeChoice"));
    for (const auto& c : OrderingSettings::chimes()) chimes->addItem(c.label, c.assetPath);
    // A stored path that matches no built-in chime gets its own "Custom (…)" entry, so the saved
    // choice stays selectable and is not lost.
    if (chimes->findData(chime_) < 0) chimes->addItem(QStringLiteral("Custom (") + chime_ + QLatin1Char(')'), chime_);
    // findData always succeeds at this point, because any missing path was added just above.
    chimes->setCurrentIndex(chimes->findData(chime_));
    // activated fires only on a user pick, not on the setCurrentIndex above, so building the page
    // plays nothing. Each pick stores the path in the working copy and plays it once.
    connect(chimes, &QComboBox::activated, this, [this, chimes](int i) {
        chime_ = chimes->itemData(i).toString();
        auto play = [](QString asset) -> QCoro::Task<> {
            // A new player is made for each preview and lives in the coroutine frame until play
            // finishes. The second argument to startDetached is the prefix used for a failure.
            auto player = AudioPlayer::create();
            co_await player->play(asset);
        };
        startDetached(play(chime_), QStringLiteral("Chime preview failed:"));
    });
    details->addWidget(chimes);
    audio->addRow(audioDetails_);
    // Starts in line with the stored flag. After that, the audio switch's callback shows and hides
    // it.
    audioDetails_->setVisible(audioEnabled_);
    auto* test = new QPushButton(QStringLiteral("TEST AUDIO FLOW"), this);
    test->setObjectName(QStringLiteral("TEST AUDIO FLOW"));
    test->setMinimumHeight(40);
    connect(test, &QPushButton::clicked, this, &OrderingSystemSettingsTab::testAudio);
    audio->addRow(test);
    col->addWidget(audio);

    col->addWidget(_sectionHeader(this, QStringLiteral("Smart Display Override")));
    auto* display = new SettingsCard(this);
    // These two switches, like the scale switch below, change only the working copy until SAVE.
    display->addRow(_buildSwitchSetting([this](bool on) { statusBoardMode_ = on; },
                                        QStringLiteral("Overrides normal customer display with order queue"),
                                        QStringLiteral("Enable Live Status Board"), statusBoardMode_));
    display->addRow(_buildSwitchSetting([this](bool on) { adMediaMuted_ = on; },
                                        QStringLiteral("Silence videos on the customer display"),
                                        QStringLiteral("Mute Advertising Media"), adMediaMuted_));
    auto* note = new QLabel(QStringLiteral("When active, the secondary screen will show real-time \"Preparing\" and "
                                           "\"Ready\" orders using the premium status board layout. Muting ads only "
                                           "affects background video volume."),
                            this);
    note->setWordWrap(true);
    Look::setKind(note, QStringLiteral("muted"));
    Look::setFont(note, 11);
    display->addRow(note);
    col->addWidget(display);

    col->addWidget(_sectionHeader(this, QStringLiteral("Terminal Behavior")));
    auto* behavior = new SettingsCard(this);
    behavior->addRow(_buildSwitchSetting([this](bool on) { scaleInPreOrder_ = on; },
                                         QStringLiteral("Enables automatic scale reading for weighted items"),
                                         QStringLiteral("Use Weighing Scale"), scaleInPreOrder_));
    behavior->addRow(heading(QStringLiteral("DEFAULT HOME PAGE"), this));
    homePages_ = new QButtonGroup(this);
    // preOrderPages_ first collects all four buttons. The next line drops POS, so refresh hides
    // only ORDERING, PENDING and KIOSK when the pre-order system is off.
    behavior->addRow(segmented(this, homePages_,
                               {{QStringLiteral("POS"), int(TerminalHomePage::pos)},
                                {QStringLiteral("ORDERING"), int(TerminalHomePage::ordering)},
                                {QStringLiteral("PENDING"), int(TerminalHomePage::pendingOrders)},
                                {QStringLiteral("KIOSK"), int(TerminalHomePage::kiosk)}},
                               &preOrderPages_));
    preOrderPages_.removeFirst();  // POS is always offered
    // The home page and the role bypass the working copy: a click writes straight to the provider
    // and is not part of save.
    connect(homePages_, &QButtonGroup::idClicked, this, [](int id) {
        InventoryProvider::instance().setTerminalHomePage(static_cast<TerminalHomePage>(id));
    });
    col->addWidget(behavior);

    col->addWidget(_sectionHeader(this, QStringLiteral("Network Role & Topology")));
    auto* network = new SettingsCard(this);
    network->addRow(heading(QStringLiteral("TERMINAL ROLE"), this));
    roles_ = new QButtonGroup(this);
    network->addRow(segmented(this, roles_,
                              {{QStringLiteral("Standalone"), int(TerminalRole::standalone)},
                               {QStringLiteral("Main Hub"), int(TerminalRole::main)},
                               {QStringLiteral("Ordering"), int(TerminalRole::ordering)},
                               {QStringLiteral("Kiosk"), int(TerminalRole::kiosk)}}));
    connect(roles_, &QButtonGroup::idClicked, this, [](int id) {
        InventoryProvider::instance().setTerminalRole(static_cast<TerminalRole>(id));
    });
    // ipHost stays in the card permanently. refresh adds a ManualIpEntry to manualIpHost_ or takes
    // it out.
    auto* ipHost = new QWidget(this);
    manualIpHost_ = new QVBoxLayout(ipHost);
    manualIpHost_->setContentsMargins(0, 0, 0, 0);
    network->addRow(ipHost);
    statusBlock_ = new QFrame(this);
    statusBlock_->setObjectName(QStringLiteral("networkStatus"));
    auto* statusRow = new QHBoxLayout(statusBlock_);
    statusRow->setContentsMargins(14, 10, 14, 10);
    auto* hub = new QLabel(statusBlock_);
    UiKit::onThemeChange(hub, [hub] {
        hub->setPixmap(ShellIcons::pixmap(ShellIcon::hubOutlined, Look::roles().muted, 24, hub->devicePixelRatioF()));
    });
    auto* texts = new QVBoxLayout;
    auto* caption = new QLabel(QStringLiteral("Network Status"), statusBlock_);
    Look::setKind(caption, QStringLiteral("muted"));
    Look::setFont(caption, 11);
    status_ = new QLabel(statusBlock_);
    status_->setObjectName(QStringLiteral("networkStatusText"));
    texts->addWidget(caption);
    texts->addWidget(status_);
    statusRow->addWidget(hub);
    statusRow->addLayout(texts, 1);
    network->addRow(statusBlock_);
    col->addWidget(network);

    auto* save = settingsPrimaryButton(QStringLiteral("SAVE ORDERING SETTINGS"), this);
    connect(save, &QAbstractButton::clicked, this, &OrderingSystemSettingsTab::save);
    col->addSpacing(20);
    col->addWidget(save);
    col->addStretch(1);
}

// Empty whenever the status block is hidden, which refresh does while P2P is off.
QString OrderingSystemSettingsTab::statusText() const { return statusBlock_->isHidden() ? QString() : status_->text(); }

void OrderingSystemSettingsTab::refresh() {
    auto& store = InventoryProvider::instance();
    const StoreSettings& s = store.settings();
    for (auto* b : preOrderPages_) b->setVisible(s.isPreOrderSystemEnabled);
    // Checks the segment matching the stored value. A value with no button leaves the previous
    // check in place.
    if (auto* b = homePages_->button(int(s.terminalHomePage))) b->setChecked(true);
    if (auto* b = roles_->button(int(s.terminalRole))) b->setChecked(true);

    // Only ordering and kiosk terminals get the manual address entry. Standalone and main
    // terminals do not.
    const bool networked = s.terminalRole == TerminalRole::ordering || s.terminalRole == TerminalRole::kiosk;
    if (networked && !manualIp_) {
        manualIp_ = new ManualIpEntry(this);
        manualIpHost_->addWidget(manualIp_);
    } else if (!networked && manualIp_) {
        // The entry is taken out of the widget tree at once but destroyed through deleteLater, so
        // a slot running on it can return first. A pending TEST coroutine sees the deletion
        // through its QPointer. Switching back to a networked role builds a new entry.
        manualIp_->hide();
        manualIp_->setParent(nullptr);
        manualIp_->deleteLater();
        manualIp_ = nullptr;
    }

    // The status block appears only while terminal-to-terminal orders are enabled, although its
    // text is recomputed every time.
    statusBlock_->setVisible(s.isP2PEnabled);
    const auto& net = LocalNetworkService::instance();
    const auto status =
        OrderingSettings::networkStatus(s.terminalRole, net.isServerRunning(), store.mainTerminalIp(), net.keyRefusedBy(),
                                        net.hasHubKey());
    // Maps the status tone to a style: good becomes success, pending becomes warning, and anything
    // else becomes neutral.
    const QString tone = status.tone == OrderingSettings::StatusTone::good      ? QStringLiteral("success")
                         : status.tone == OrderingSettings::StatusTone::pending ? QStringLiteral("warning")
                                                                                : QStringLiteral("neutral");
    status_->setText(status.text);
    Look::setFont(status_, 0, true);
    // Neutral status text gets the muted kind, while the block itself still gets notice-neutral.
    Look::setKind(status_, tone == QLatin1String("neutral") ? QStringLiteral("muted") : tone);
    Look::setKind(statusBlock_, QStringLiteral("notice-") + tone);
}

// Writes all six working fields in one update. The home page and role are not included, since
// their clicks already wrote them. On an exception the error is shown and the working copy stays
// as edited, so SAVE can be pressed again.
void OrderingSystemSettingsTab::save() {
    SettingsUpdate u;
    u.orderAudioAlertsEnabled = audioEnabled_;
    u.voiceAnnouncementSpeed = audioSpeed_;
    // The working copy keeps a bool, but the setting is a mode string: true stores statusBoard,
    // false stores cart.
    u.customerDisplayViewMode = statusBoardMode_ ? QStringLiteral("statusBoard") : QStringLiteral("cart");
    u.isScaleEnabledInPreOrder = scaleInPreOrder_;
    u.isAdMediaMuted = adMediaMuted_;
    u.selectedChimePath = chime_;
    try {
        InventoryProvider::instance().updateSettings(u);
    } catch (const std::exception& e) {
        showSettingsSnack(this, QStringLiteral("Error: ") + errorText(e), SnackTone::failure);
        return;
    }
    showSettingsSnack(this, QStringLiteral("Ordering settings saved"), SnackTone::success);
}

void OrderingSystemSettingsTab::testAudio() {
    // Builds a four-digit zero-padded test order number from 0..9999. For example, 42 becomes
    // TEST-0042.
    const QString number = QStringLiteral("TEST-%1").arg(QRandomGenerator::global()->bounded(10000), 4, 10, QLatin1Char('0'));
    // Plays at the slider's current speed, even when it has not been saved yet.
    startDetached(AudioAlertService::instance().playOrderAlert(number, OrderAlertOptions{false, audioSpeed_}));
}
