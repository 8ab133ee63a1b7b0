#pragma once
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

#include "models/item.h"

class InventoryProvider;

// What an item picker offers for the text typed into it: the whole store searched as the
// items page searches it (name, code or barcode contains the text, most sold first), read a
// page at a time once typing pauses, so a picker keeps up on any number of items.
class ItemPickerSearch : public QObject {
    Q_OBJECT
public:
    static constexpr int kPageSize = 50;
    // Which items the picker offers at all (the item form leaves out services and itself).
    using Keep = std::function<bool(const Item&)>;

    // Starts with the first page of every item.
    explicit ItemPickerSearch(InventoryProvider& store, Keep keep = {}, QObject* parent = nullptr);

    // Searches for `text` once typing pauses.
    void setQuery(const QString& text);
    // Runs a search still waiting for the pause now.
    void flush();
    bool isWaiting() const { return debounce_.isActive(); }

    const QList<Item>& items() const { return items_; }
    bool canLoadMore() const { return more_; }
    // The next page after the items shown; emits appended().
    void loadMore();
    // Why the last read failed; the list is then empty.
    const std::optional<QString>& error() const { return error_; }

signals:
    // items() holds the first page of a new search.
    void reset();
    // `count` items were added at the end, from `first` on.
    void appended(int first, int count);

private:
    void search();
    QList<Item> readKept();

    InventoryProvider& store_;
    Keep keep_;
    QString query_;
    QTimer debounce_;
    QList<Item> items_;
    std::optional<Item> end_;  // the last item read, kept or not
    bool more_ = false;
    std::optional<QString> error_;
};
