/*
 * Wraps one page and, while it lives, installs itself as the global ErrorView builder, so any part
 * that fails to build becomes a recovery notice. The first failure runs _handleCrash. It logs the
 * failure and writes a hardware-log row through the static writer when one is set. On a later
 * event-loop turn it then calls the static return hook and shows a warning snack bar. The
 * destructor puts back the builder that was in place at construction.
 */
#include "page_watchdog.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "services/logger_service.h"
#include "support/clock.h"
#include "widgets/app_alert.h"
#include "widgets/look.h"
#include "widgets/overlay_host.h"
#include "widgets/ui_kit.h"

namespace {

// Function-local statics hold the hooks that every watchdog shares; until the root sets them they
// are empty and their use is skipped.
std::function<void(const HardwareLog&)>& hardwareLogWriter() {
    static std::function<void(const HardwareLog&)> writer;
    return writer;
}

std::function<void()>& returnToPosHook() {
    static std::function<void()> hook;
    return hook;
}

QString firstLines(const QString& text, int count) { return text.split(QLatin1Char('\n')).mid(0, count).join(QLatin1Char('\n')); }

}  // namespace

PageWatchdog::PageWatchdog(QWidget* child, const QString& pageName, QWidget* parent)
    : QWidget(parent), pageName_(pageName), previousErrorBuilder(ErrorView::builder()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    child->setParent(this);
    layout->addWidget(child);
    QPointer<PageWatchdog> self(this);
    // The guard makes a builder that outlives this watchdog fall back to the default view instead
    // of calling a deleted object.
    ErrorView::setBuilder([self](const CaughtError& error) -> QWidget* {
        return self ? self->buildErrorView(error) : ErrorView::defaultBuilder(error);
    });
}

PageWatchdog::~PageWatchdog() { ErrorView::setBuilder(previousErrorBuilder); }

void PageWatchdog::setHardwareLogWriter(std::function<void(const HardwareLog&)> writer) {
    hardwareLogWriter() = std::move(writer);
}

void PageWatchdog::setReturnToPos(std::function<void()> returnToPos) { returnToPosHook() = std::move(returnToPos); }

QWidget* PageWatchdog::buildErrorView(const CaughtError& error) {
    // Only the first failure is logged and reported; later failed parts of the same page only get
    // another notice.
    if (!hasCrashed_) {
        hasCrashed_ = true;
        _handleCrash(error);
    }
    return recoveryNotice();
}

QWidget* PageWatchdog::recoveryNotice() {
    auto* notice = new QWidget;
    notice->setObjectName(QStringLiteral("recoveryNotice"));
    notice->setAttribute(Qt::WA_StyledBackground);
    Look::setKind(notice, QStringLiteral("page"));
    auto* column = new QVBoxLayout(notice);
    column->addStretch(1);
    auto* spinner = new Spinner(36, notice);
    spinner->setColour(Look::roles().warning);  // orange
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    auto* text = new QLabel(QStringLiteral("Recovering from a system hitch..."), notice);
    Look::setFont(text, 0, true);
    Look::setKind(text, QStringLiteral("muted"));
    column->addWidget(text, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return notice;
}

void PageWatchdog::_handleCrash(const CaughtError& error) {
    LoggerService::instance().log(QStringLiteral("SYSTEM_WATCHDOG"), QStringLiteral("CRASH_RECOVERY"),
                                  QStringLiteral("Page: ") + pageName_ + QStringLiteral("\nError: ") + error.message +
                                      QStringLiteral("\nStack: ") + firstLines(error.stack, 10));
    if (const auto& writer = hardwareLogWriter()) {
        HardwareLog row;
        row.dateTime = Clock::instance().now();
        row.deviceType = QStringLiteral("SYSTEM");
        row.event = QStringLiteral("CRASH_RECOVERY");
        row.details = QStringLiteral("Page: ") + pageName_ + QStringLiteral(" - Error: ") + error.message;
        // A writer that throws a std::exception is caught and warned about, so the return to the
        // till still happens.
        try {
            writer(row);
        } catch (const std::exception& e) {
            qWarning().noquote() << "Crash recovery row not written:" << e.what();
        }
    }
    QPointer<PageWatchdog> self(this);
    const QString message = QStringLiteral("Recovered from a hitch in ") + pageName_ + QStringLiteral(". Returning to POS.");
    // A zero timer defers the return until after the error view is built. It is dropped if the
    // watchdog has been deleted or is hidden by then.
    QTimer::singleShot(0, [self, message] {
        if (!self || !self->isVisible()) return;
        // The message goes to the root's page area: the watchdog's own page is about to close.
        QPointer<QWidget> host = OverlayHost::root() ? OverlayHost::root() : self->window();
        // The host was picked before the hook closes pages; its guard skips the snack bar if the
        // hook deleted it.
        if (const auto& back = returnToPosHook()) back();
        if (host) AppAlert::showSnackBar(host, message, Look::roles().warning, 4000);
    });
}
