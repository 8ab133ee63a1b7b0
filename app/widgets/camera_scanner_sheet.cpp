/*
 * Shows a dark sheet over the lower part of the overlay host with the live camera picture, and
 * hands the first code read to a callback. open finds the host and builds the sheet. The
 * constructor wires the scanner's frames into the preview, its detections into a beep, close and
 * callback sequence, and the source's errors into the message label. close stops the scanner and
 * schedules deletion; the closed_ flag turns any later detection or close into a no-op.
 */
#include "widgets/camera_scanner_sheet.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include "services/beep_service.h"
#include "services/devices/camera_scanner.h"
#include "support/async.h"
#include "widgets/overlay_host.h"
#include "widgets/look.h"

namespace {

// The camera's view and its sheet stay dark in every theme, as a viewfinder: the scrim, opaque.
QColor viewfinder() { return ColourRole::withAlpha(Look::roles().scrim, 1.0); }


// The live picture, cropped to fill.
class PreviewView : public QWidget {
public:
    explicit PreviewView(QWidget* parent) : QWidget(parent) {}
    void setFrame(const QImage& image) {
        frame_ = image;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), viewfinder());
        if (frame_.isNull()) return;
        // Scales the frame to cover the whole widget and centres it, so the overflow is cut off at
        // the edges. Example: a 640x480 frame in a 400x400 view scales to 533x400 at x =
        // (400-533)/2 = -66, which trims about 66 pixels from each side.
        const QSize scaled = frame_.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRect target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
                           scaled.height());
        p.drawImage(target, frame_);
    }

private:
    QImage frame_;
};

}  // namespace

CameraScannerSheet* CameraScannerSheet::open(QWidget* context, std::function<void(const QString&)> onCode,
                                             FrameSource* source) {
    QWidget* host = OverlayHost::of(context);
    // Without a host no sheet takes ownership of source, so it is deleted here; the caller gets
    // null.
    if (!host) {
        delete source;
        return nullptr;
    }
    auto* sheet = new CameraScannerSheet(host, std::move(onCode), source ? source : new QtCameraFrameSource);
    sheet->show();
    sheet->raise();
    return sheet;
}

CameraScannerSheet::CameraScannerSheet(QWidget* host, std::function<void(const QString&)> onCode, FrameSource* source)
    : QWidget(host), host_(host), onCode_(std::move(onCode)) {
    setObjectName(QStringLiteral("cameraScannerSheet"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Reparenting makes the sheet own the source, whether it was given or made in open, so it is
    // deleted with the sheet.
    source->setParent(this);
    scanner_ = new CameraBarcodeScanner(source, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 0);
    layout->setSpacing(8);
    auto* header = new QHBoxLayout();
    auto* title = new QLabel(QStringLiteral("SCAN BARCODE"), this);
    Look::setKind(title, QStringLiteral("viewfinder-title"));
    header->addWidget(title);
    header->addStretch();
    auto* closeButton = new QToolButton(this);
    closeButton->setObjectName(QStringLiteral("cameraSheetClose"));
    closeButton->setText(QStringLiteral("\u2715"));
    Look::setKind(closeButton, QStringLiteral("viewfinder-close"));
    connect(closeButton, &QToolButton::clicked, this, &CameraScannerSheet::close);
    header->addWidget(closeButton);
    layout->addLayout(header);
    auto* preview = new PreviewView(this);
    preview_ = preview;
    layout->addWidget(preview_, 1);
    // The label is a child of the preview with its own layout, so notes appear centred over the
    // picture area rather than below it.
    message_ = new QLabel(preview_);
    message_->setAlignment(Qt::AlignCenter);
    Look::setKind(message_, QStringLiteral("viewfinder-note"));
    auto* pl = new QVBoxLayout(preview_);
    pl->addWidget(message_);
    layout->addSpacing(40);

    connect(scanner_, &CameraBarcodeScanner::frameShown, this, [preview](const QImage& image) { preview->setFrame(image); });
    connect(scanner_, &CameraBarcodeScanner::detected, this, [this](const QString& text) {
        if (closed_) return;
        startDetached(BeepService::beep());
        // The callback is copied before close() so it still runs from a local copy once close()
        // has marked the sheet closed and scheduled its deletion.
        auto onCode = onCode_;
        close();
        if (onCode) onCode(text);
    });
    connect(source, &FrameSource::errorOccurred, this, [this](const QString& m) { message_->setText(m); });
    if (scanner_->isAvailable()) {
        message_->hide();
        scanner_->start();
    } else {
        message_->setText(QStringLiteral("No camera found on this terminal."));
    }
    host->installEventFilter(this);
    place();
}

void CameraScannerSheet::close() {
    if (closed_) return;
    closed_ = true;
    scanner_->stop();
    hide();
    deleteLater();
}

void CameraScannerSheet::place() {
    if (!host_) return;
    // Takes 70 % of the host's height at the bottom edge. Example: an 800-pixel-tall host gives h
    // = 560 at y = 240; the host event filter repeats this on every resize.
    const int h = qRound(host_->height() * 0.7);
    setGeometry(0, host_->height() - h, host_->width(), h);
}

bool CameraScannerSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == host_ && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

void CameraScannerSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Extending the rectangle 20 pixels below the widget pushes the lower rounded corners out of
    // sight, so only the top corners appear rounded.
    path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 20), 20, 20);
    p.fillPath(path, viewfinder());
}
