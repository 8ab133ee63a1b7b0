#include "providers/store/item_picker_search.h"

#include "providers/store/inventory_provider.h"
#include "support/app_error.h"

namespace {

// Pages read at most for one page of kept items, so a picker that leaves out most items
// still answers within a frame; the rest comes with the next page asked for.
constexpr int kMaxPagesPerRead = 8;

}  // namespace

ItemPickerSearch::ItemPickerSearch(InventoryProvider& store, Keep keep, QObject* parent)
    : QObject(parent), store_(store), keep_(std::move(keep)) {
    debounce_.setSingleShot(true);
    connect(&debounce_, &QTimer::timeout, this, &ItemPickerSearch::search);
    search();
}

void ItemPickerSearch::setQuery(const QString& text) {
    query_ = text;
    debounce_.start(store_.timing().searchDebounceMs);
}

void ItemPickerSearch::flush() {
    if (!debounce_.isActive()) return;
    debounce_.stop();
    search();
}

void ItemPickerSearch::search() {
    items_.clear();
    end_.reset();
    more_ = true;
    error_.reset();
    items_ = readKept();
    if (error_) items_.clear();
    emit reset();
}

void ItemPickerSearch::loadMore() {
    if (!more_) return;
    const QList<Item> page = readKept();
    if (error_) {
        emit reset();  // what was read stays; the error shows under it
        return;
    }
    if (page.isEmpty()) return;
    const int first = int(items_.size());
    items_.append(page);
    emit appended(first, int(page.size()));
}

QList<Item> ItemPickerSearch::readKept() {
    QList<Item> kept;
    try {
        for (int pages = 0; more_ && pages < kMaxPagesPerRead && kept.size() < kPageSize; ++pages) {
            const QList<Item> page = store_.searchItemsForSelection(query_, end_, kPageSize);
            more_ = page.size() == kPageSize;
            if (page.isEmpty()) break;
            end_ = page.last();
            for (const Item& item : page)
                if (!keep_ || keep_(item)) kept.append(item);
        }
    } catch (const std::exception& e) {
        more_ = false;
        error_ = QStringLiteral("Search failed: ") + errorText(e);
        return {};
    }
    return kept;
}
