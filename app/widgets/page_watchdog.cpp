#include "page_watchdog.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "services/logger_service.h"
#include "support/clock.h"
#include "support/material_colors.h"
#include "widgets/app_alert.h"
#include "widgets/overlay_host.h"

namespace {

std::function<void(const HardwareLog&)>& hardwareLogWriter() {
    static std::function<void(const HardwareLog&)> writer;
    return writer;
}

std::function<void()>& returnToPosHook() {
    static std::function<void()> hook;
    return hook;
}

// An orange progress spinner.
class Spinner : public QWidget {
public:
    explicit Spinner(QWidget* parent = nullptr) : QWidget(parent) {
        setFixedSize(36, 36);
        auto* turn = new QVariantAnimation(this);
        turn->setStartValue(0);
        turn->setEndValue(360);
        turn->setDuration(1000);
        turn->setLoopCount(-1);
        connect(turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            angle_ = v.toInt();
            update();
        });
        turn->start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(Material::orange.shade500), 4, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(rect().adjusted(4, 4, -4, -4), -angle_ * 16, 270 * 16);
    }

private:
    int angle_ = 0;
};

QString firstLines(const QString& text, int count) { return text.split(QLatin1Char('\n')).mid(0, count).join(QLatin1Char('\n')); }

}  // namespace

PageWatchdog::PageWatchdog(QWidget* child, const QString& pageName, QWidget* parent)
    : QWidget(parent), pageName_(pageName), previousErrorBuilder(ErrorView::builder()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    child->setParent(this);
    layout->addWidget(child);
    QPointer<PageWatchdog> self(this);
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
    notice->setStyleSheet(QStringLiteral("QWidget#recoveryNotice { background: white; }"));
    auto* column = new QVBoxLayout(notice);
    column->addStretch(1);
    column->addWidget(new Spinner(notice), 0, Qt::AlignHCenter);
    column->addSpacing(20);
    auto* text = new QLabel(QStringLiteral("Recovering from a system hitch..."), notice);
    text->setStyleSheet(QStringLiteral("color: #9E9E9E; font-weight: bold;"));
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
        try {
            writer(row);
        } catch (const std::exception& e) {
            qWarning().noquote() << "Crash recovery row not written:" << e.what();
        }
    }
    QPointer<PageWatchdog> self(this);
    const QString message = QStringLiteral("Recovered from a hitch in ") + pageName_ + QStringLiteral(". Returning to POS.");
    QTimer::singleShot(0, [self, message] {
        if (!self || !self->isVisible()) return;
        // The message goes to the root's page area: the watchdog's own page is about to close.
        QPointer<QWidget> host = OverlayHost::root() ? OverlayHost::root() : self->window();
        if (const auto& back = returnToPosHook()) back();
        if (host) AppAlert::showSnackBar(host, message, QColor(Material::orange.shade500), 4000);
    });
}
