/*
 * Opens the terminal's default camera, converts its frames to pictures, and reads barcodes from
 * those pictures. QtCameraFrameSource routes camera frames through a capture session into a video
 * sink, converts each frame to a QImage on the global thread pool, and emits frame on the
 * application's main thread. CameraBarcodeScanner listens to any FrameSource, keeps and re-emits
 * each picture, and decodes one picture at a time with ZXing on the pool. Each class shares a busy
 * flag with its worker lambdas through a shared_ptr, so the flag outlives the object. A QPointer
 * tells the delivered result whether the object still exists.
 */
#include "services/devices/camera_scanner.h"

#include <QCamera>
#include <QCoreApplication>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QThreadPool>
#include <QVideoFrame>
#include <QVideoSink>
// This must come before the ZXing include so that result.text() yields a std::string, which
// decode() hands to QString::fromStdString.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

// ---- Qt camera ----

QtCameraFrameSource::QtCameraFrameSource(QObject* parent) : FrameSource(parent) {}

// Stopping here deletes the camera objects before QObject child cleanup would.
QtCameraFrameSource::~QtCameraFrameSource() { stop(); }

bool QtCameraFrameSource::isAvailable() const { return !QMediaDevices::videoInputs().isEmpty(); }

void QtCameraFrameSource::start() {
    // A second start() while running does nothing.
    if (camera_ || !isAvailable()) return;
    camera_ = new QCamera(QMediaDevices::defaultVideoInput(), this);
    session_ = new QMediaCaptureSession(this);
    sink_ = new QVideoSink(this);
    session_->setCamera(camera_);
    session_->setVideoSink(sink_);
    // The queued connection runs onVideoFrame on this object's thread, whatever thread the sink
    // emits from.
    connect(sink_, &QVideoSink::videoFrameChanged, this, &QtCameraFrameSource::onVideoFrame, Qt::QueuedConnection);
    connect(camera_, &QCamera::errorOccurred, this,
            [this](QCamera::Error, const QString& message) { emit errorOccurred(message); });
    camera_->start();
}

void QtCameraFrameSource::stop() {
    // The camera is stopped before its session and sink are deleted, and all three pointers are
    // nulled, so start() can build them again and a repeated stop() does nothing.
    if (camera_) camera_->stop();
    delete session_;
    delete sink_;
    delete camera_;
    session_ = nullptr;
    sink_ = nullptr;
    camera_ = nullptr;
}

void QtCameraFrameSource::onVideoFrame(const QVideoFrame& frame) {
    // Frames that arrive while a conversion is in flight are dropped.
    if (*converting_ || !frame.isValid()) return;
    *converting_ = true;
    QPointer<QtCameraFrameSource> self(this);
    // The lambdas copy the shared_ptr, so the flag stays valid after this object is deleted.
    auto flag = converting_;
    QThreadPool::globalInstance()->start([self, flag, frame] {
        const QImage image = frame.toImage();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, flag, image] {
                *flag = false;
                // The flag is cleared even when the source is gone, and a failed conversion emits
                // nothing.
                if (self && !image.isNull()) emit self->frame(image);
            },
            Qt::QueuedConnection);
    });
}

// ---- Scanner ----

CameraBarcodeScanner::CameraBarcodeScanner(FrameSource* source, QObject* parent) : QObject(parent), source_(source) {
    if (source_) connect(source_, &FrameSource::frame, this, &CameraBarcodeScanner::onFrame);
}

CameraBarcodeScanner::~CameraBarcodeScanner() { stop(); }

void CameraBarcodeScanner::start() {
    // Clearing reported_ lets the next read code be reported again.
    running_ = true;
    reported_ = false;
    if (source_) source_->start();
}

void CameraBarcodeScanner::stop() {
    running_ = false;
    if (source_) source_->stop();
}

std::optional<QString> CameraBarcodeScanner::decode(const QImage& image) {
    if (image.isNull()) return std::nullopt;
    // An 8-bit grey copy matches ZXing's Lum format, and bytesPerLine gives the row stride
    // including Qt's padding.
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                static_cast<int>(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    const auto result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid()) return std::nullopt;
    const QString text = QString::fromStdString(result.text());
    // A valid result with empty text counts as no code.
    if (text.isEmpty()) return std::nullopt;
    return text;
}

void CameraBarcodeScanner::onFrame(const QImage& image) {
    // The picture is still stored and shown while a decode runs or after a code was reported; only
    // decoding is skipped.
    if (!running_) return;
    lastFrame_ = image;
    emit frameShown(image);
    if (reported_ || *decoding_) return;
    *decoding_ = true;
    QPointer<CameraBarcodeScanner> self(this);
    auto flag = decoding_;
    QThreadPool::globalInstance()->start([self, flag, image] {
        const auto code = decode(image);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, flag, code] {
                *flag = false;
                // This re-checks on the main thread, because stop() may have run during the
                // decode, or another result may already have set reported_.
                if (!self || !code || !self->running_ || self->reported_) return;
                self->reported_ = true;
                emit self->detected(*code);
            },
            Qt::QueuedConnection);
    });
}
