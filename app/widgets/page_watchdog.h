#pragma once
#include <QWidget>
#include <functional>

#include "models/hardware_log.h"
#include "platform/error_hooks.h"
#include "widgets/error_view.h"

// Wraps a complex back-office page. While it is shown, a page part that fails to build
// anywhere is replaced by a recovery notice; the first failure is logged, recorded as a
// hardware-log row, and the user is taken back to the till with a message.
class PageWatchdog : public QWidget {
    Q_OBJECT
public:
    PageWatchdog(QWidget* child, const QString& pageName, QWidget* parent = nullptr);
    ~PageWatchdog() override;

    // The root connects these: where the hardware-log row goes, and how the user gets
    // back to the till (close the pages above the first, ask the home screen for the till).
    static void setHardwareLogWriter(std::function<void(const HardwareLog&)> writer);
    static void setReturnToPos(std::function<void()> returnToPos);

    const QString& pageName() const { return pageName_; }
    bool hasCrashed() const { return hasCrashed_; }

    void _handleCrash(const CaughtError& error);
    // The notice that takes a failed part's place.
    static QWidget* recoveryNotice();

private:
    QWidget* buildErrorView(const CaughtError& error);

    QString pageName_;
    ErrorView::Builder previousErrorBuilder;
    bool hasCrashed_ = false;
};
