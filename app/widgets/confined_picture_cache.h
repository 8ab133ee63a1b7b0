#pragma once
#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <optional>

// Pictures named by a stored path and confined to their folder (a cashier's photo, the
// receipt logo), decoded off the UI thread at the size shown and kept until the file changes.
// get() answers at once: none while the picture is being decoded (ready() tells when to ask
// again), a null image when the file is refused or does not read.
class ConfinedPictureCache : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kByteLimit = 16ll * 1024 * 1024;

    static ConfinedPictureCache& instance();
    std::optional<QImage> get(const QString& path, const QString& folder, QSize box);
    void clear();

signals:
    void ready(const QString& path);

private:
    explicit ConfinedPictureCache(QObject* parent = nullptr);

    QCache<QString, QImage> pictures_;
    QSet<QString> pending_;
    quint64 generation_ = 0;
};
