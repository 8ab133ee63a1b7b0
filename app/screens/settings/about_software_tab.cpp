/*
 * Builds a centred about page with a themed storefront emblem, the product name in heavy spaced
 * type, a version line and two buttons. The version line first shows the header's placeholder
 * architecture text. A zero-delay timer then detects the processor architecture after the
 * constructor has returned and rewrites the line. The update button opens an address built from
 * the cloud service's base URL. The test button writes a log entry through the logger service and
 * shows a snack message before and after that call.
 */
#include "screens/settings/about_software_tab.h"

#include <QDebug>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/url_launcher.h"
#include "providers/settings/about_info.h"
#include "providers/shell/theme_provider.h"
#include "screens/settings/settings_widgets.h"
#include "services/cloud/cloud_service.h"
#include "services/logger_service.h"
#include "widgets/look.h"
#include "widgets/shell_icons.h"
#include "widgets/ui_kit.h"

AboutSoftwareTab::AboutSoftwareTab(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("aboutSoftwareTab"));
    auto* col = new QVBoxLayout(this);
    col->setAlignment(Qt::AlignCenter);
    col->setSpacing(14);
    auto* emblem = new QLabel(this);
    // The emblem is drawn in the current primary text colour at the label's device pixel ratio, so
    // the 60-pixel icon stays sharp on high-density screens; the drawing is passed to the theme
    // hook instead of being done only once here.
    UiKit::onThemeChange(emblem, [emblem] {
        emblem->setPixmap(ShellIcons::pixmap(ShellIcon::storefront, Look::roles().primaryText, 60, emblem->devicePixelRatioF()));
    });
    emblem->setFixedSize(120, 120);
    emblem->setAlignment(Qt::AlignCenter);
    Look::setKind(emblem, QStringLiteral("emblem"));
    col->addWidget(emblem, 0, Qt::AlignHCenter);
    auto* name = new QLabel(QStringLiteral("KALVORO POS"), this);
    name->setObjectName(QStringLiteral("productName"));
    // The font starts as a copy of the label's own font, so only size, weight and letter spacing
    // change.
    QFont heavy = name->font();
    heavy.setPixelSize(30);
    heavy.setWeight(QFont::Black);
    heavy.setLetterSpacing(QFont::AbsoluteSpacing, 6);
    name->setFont(heavy);
    col->addWidget(name, 0, Qt::AlignHCenter);
    // At this point architecture_ still holds its default, so the first text shows the
    // placeholder.
    version_ = new QLabel(versionLine(), this);
    version_->setObjectName(QStringLiteral("versionLine"));
    Look::setKind(version_, QStringLiteral("muted"));
    Look::setFont(version_, 14);
    col->addWidget(version_, 0, Qt::AlignHCenter);
    col->addSpacing(16);
    auto* update = settingsPrimaryButton(QStringLiteral("⟳  CHECK FOR UPDATES"), this);
    update->setObjectName(QStringLiteral("CHECK FOR UPDATES"));
    update->setMinimumWidth(280);
    connect(update, &QAbstractButton::clicked, this, &AboutSoftwareTab::checkForUpdates);
    col->addWidget(update, 0, Qt::AlignHCenter);
    QPushButton* test = UiKit::button(QStringLiteral("SEND TEST ERROR LOG"), QStringLiteral("danger-text"), this);
    test->setObjectName(QStringLiteral("SEND TEST ERROR LOG"));
    connect(test, &QPushButton::clicked, this, &AboutSoftwareTab::sendTestLog);
    col->addWidget(test, 0, Qt::AlignHCenter);

    // Detected after the first paint, as the page opens.
    QPointer<AboutSoftwareTab> self(this);
    // Detection is deferred to the first event-loop turn, so building the page does not wait on
    // it; the QPointer check skips the update if the tab has already gone.
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->architecture_ = AboutInfo::detectArchitecture();
        // versionLine reads architecture_, so the label is rebuilt from the detected value.
        self->version_->setText(self->versionLine());
    });
}

QString AboutSoftwareTab::versionLine() const { return AboutInfo::versionLine(architecture_); }

void AboutSoftwareTab::checkForUpdates() {
    const QString address = AboutInfo::updatePageUrl(CloudService::instance().getBaseUrl());
    // A failed launch only writes to debug output; the user gets no message.
    if (!UrlLauncher::instance().launch(QUrl(address))) qDebug().noquote() << "Fail: " + address;
}

void AboutSoftwareTab::sendTestLog() {
    showSettingsSnack(this, QStringLiteral("Sending test log to back office..."), SnackTone::neutral);
    // If this runs before the deferred detection, the entry carries the placeholder architecture
    // text.
    LoggerService::instance().log(QStringLiteral("DEBUG_TEST"), QStringLiteral("MANUAL_UI_TEST"),
                                  QStringLiteral("Manual test log triggered from Settings UI. Architecture: ") + architecture_,
                                  true);
    // The log call's result is not checked before this message is shown.
    showSettingsSnack(this, QStringLiteral("Test log sent! Check Superadmin console."), SnackTone::neutral);
}
