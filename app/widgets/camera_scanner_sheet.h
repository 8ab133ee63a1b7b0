#pragma once
#include <QPointer>
#include <QWidget>
#include <functional>

class CameraBarcodeScanner;
class FrameSource;
class QLabel;

// "SCAN BARCODE": a black sheet over the lower 70 % of the screen with the live camera
// picture. The first code read closes it (with the scan beep) and goes to onCode. Without a
// camera the sheet says so. The sale screen, the items screen and the ordering terminal use it.
class CameraScannerSheet : public QWidget {
    Q_OBJECT
public:
    // Opens the sheet over the screen of `context`; source: the terminal's camera unless given
    // (the sheet takes it over).
    static CameraScannerSheet* open(QWidget* context, std::function<void(const QString&)> onCode,
                                    FrameSource* source = nullptr);

    CameraBarcodeScanner* scanner() const { return scanner_; }
    QLabel* message() const { return message_; }
    void close();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CameraScannerSheet(QWidget* host, std::function<void(const QString&)> onCode, FrameSource* source);
    void place();

    QPointer<QWidget> host_;
    std::function<void(const QString&)> onCode_;
    CameraBarcodeScanner* scanner_ = nullptr;
    QWidget* preview_ = nullptr;
    QLabel* message_ = nullptr;
    bool closed_ = false;
};
