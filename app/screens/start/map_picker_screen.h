#pragma once
#include <QPointF>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

// The member location picker. No map view exists on this platform: the screen says to type
// the coordinates into the member form and closes without a result.
class MapPickerScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLookupDelayMs = 500;
    using Result = std::optional<QVariantMap>;  // {"address", "latlng"}

    // initialPosition: latitude (x) and longitude (y) in degrees.
    explicit MapPickerScreen(QPointF initialPosition, QWidget* parent = nullptr);
    ~MapPickerScreen() override;

    // Opens the picker over the current screen; onResult runs once when it closes.
    static MapPickerScreen* open(QPointF initialPosition, std::function<void(const Result&)> onResult);

    QPointF currentPosition() const { return currentPosition_; }
    // "Searching address..." until the lookup has run, then the address text.
    const QString& addressText() const { return addressText_; }
    bool lookupStarted() const { return lookupStarted_; }

private:
    void _reverseGeocode();

    QPointF currentPosition_;
    QString addressText_ = QStringLiteral("Searching address...");
    bool lookupStarted_ = false;
    std::function<void(const Result&)> onResult_;
};
