#pragma once
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QObject>
#include <QString>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "models/pre_order.h"
#include "support/date_time.h"

// Helpers shared by the implementation files of InventoryProvider.
namespace inventorydetail {

// "Completed" and "Cancelled": an order in either has ended.
inline bool isFinalStatus(const QString& status) {
    return status == QLatin1String("Completed") || status == QLatin1String("Cancelled");
}

// Line ids belong to the store that made them; another store numbers the lines itself.
inline PreOrder withoutLineIds(PreOrder order) {
    for (auto& line : order.items) line.id.reset();
    return order;
}

inline QString orderNumberTaken(const QString& number) {
    return QStringLiteral("Order number %1 is already used by another order.").arg(number);
}

template <typename T>
QList<T> toList(std::vector<T>&& v) {
    return QList<T>(std::make_move_iterator(v.begin()), std::make_move_iterator(v.end()));
}
template <typename T>
QList<T> toList(QList<T>&& v) {
    return std::move(v);
}

// Whether the file exists and its canonical path lies inside the folder (links resolved).
inline bool isFileInFolder(const QString& path, const QString& folder) {
    const QFileInfo file(path);
    if (!file.isFile()) return false;
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QString canonical = file.canonicalFilePath();
    return !root.isEmpty() && canonical.startsWith(root + QLatin1Char('/'));
}

// The expenses list's range, kept on the store state object so that every full load reads the
// list and total of that range again (none: all dates).
inline std::pair<std::optional<DateTime>, std::optional<DateTime>> expensesRange(const QObject& store) {
    auto read = [&](const char* name) -> std::optional<DateTime> {
        const QVariant v = store.property(name);
        return v.isValid() ? std::optional<DateTime>(DateTime::fromMicrosSinceEpoch(v.toLongLong())) : std::nullopt;
    };
    return {read("expensesStart"), read("expensesEnd")};
}
inline void setExpensesRange(QObject& store, const std::optional<DateTime>& start, const std::optional<DateTime>& end) {
    store.setProperty("expensesStart", start ? QVariant(start->microsSinceEpoch()) : QVariant());
    store.setProperty("expensesEnd", end ? QVariant(end->microsSinceEpoch()) : QVariant());
}

}  // namespace inventorydetail
