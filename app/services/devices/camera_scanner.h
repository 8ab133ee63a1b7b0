#pragma once
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

class QCamera;
class QMediaCaptureSession;
class QVideoFrame;
class QVideoSink;

// Where camera pictures come from: the terminal's camera, or pictures handed in by tests.
class FrameSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // False when there is no camera to start.
    virtual bool isAvailable() const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;

signals:
    // A picture, on the UI thread.
    void frame(const QImage& image);
    void errorOccurred(const QString& message);
};

// The first camera of the terminal through Qt Multimedia. Pictures are converted off the UI
// thread, and while one is being converted newer ones are dropped.
class QtCameraFrameSource : public FrameSource {
    Q_OBJECT
public:
    explicit QtCameraFrameSource(QObject* parent = nullptr);
    ~QtCameraFrameSource() override;
    bool isAvailable() const override;
    void start() override;
    void stop() override;

private:
    void onVideoFrame(const QVideoFrame& frame);

    QCamera* camera_ = nullptr;
    QMediaCaptureSession* session_ = nullptr;
    QVideoSink* sink_ = nullptr;
    std::shared_ptr<bool> converting_ = std::make_shared<bool>(false);
};

// Reads barcodes in camera pictures. Decoding runs on a worker thread, one picture at a time
// (pictures arriving meanwhile are skipped), so the screen keeps answering; a code read is
// reported once on the UI thread.
class CameraBarcodeScanner : public QObject {
    Q_OBJECT
public:
    explicit CameraBarcodeScanner(FrameSource* source, QObject* parent = nullptr);
    ~CameraBarcodeScanner() override;

    bool isAvailable() const { return source_ && source_->isAvailable(); }
    void start();
    void stop();
    const QImage& lastFrame() const { return lastFrame_; }

    // The text of the first barcode in the picture, none when it holds no readable code.
    static std::optional<QString> decode(const QImage& image);

signals:
    void frameShown(const QImage& image);
    // The first code read after start(); later ones are ignored until the next start().
    void detected(const QString& text);

private:
    void onFrame(const QImage& image);

    QPointer<FrameSource> source_;
    QImage lastFrame_;
    std::shared_ptr<bool> decoding_ = std::make_shared<bool>(false);
    bool running_ = false;
    bool reported_ = false;
};
