#pragma once
#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>
#include <optional>

#include "models/item.h"
#include "providers/store/item_picker_search.h"

class QLabel;
class QListView;
class AppTextField;

// The rows of an item picker: the items its search has read so far (name over code, the
// marked one ticked); a view scrolled to the end reads the next page.
class ItemSearchModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit ItemSearchModel(ItemPickerSearch* search, QObject* parent = nullptr);
    ItemPickerSearch* search() const { return search_; }
    void setQuery(const QString& query) { search_->setQuery(query); }
    const Item& itemAt(int row) const { return rows_[row]; }
    void setMarked(std::optional<qint64> id);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    ItemPickerSearch* search_;
    QList<Item> rows_;
    std::optional<qint64> marked_;
};

// A full-window search over the store's items that gives back the item tapped.
class ItemSearchDelegate : public QWidget {
    Q_OBJECT
public:
    // Opens over the window of `context`; completes with the item tapped, or none when the
    // page was closed. Check the caller still exists after waiting.
    static QCoro::Task<std::optional<Item>> pick(QWidget* context, InventoryProvider& store);
    static ItemSearchDelegate* open(QWidget* context, InventoryProvider& store);

    ItemSearchModel* model() const { return model_; }
    QListView* list() const { return list_; }
    AppTextField* queryField() const { return field_; }
    void choose(int row);
    void dismiss();

signals:
    void finished(std::optional<Item> item);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ItemSearchDelegate(QWidget* host, InventoryProvider& store);
    void finish(std::optional<Item> item);

    ItemSearchModel* model_ = nullptr;
    QLabel* error_ = nullptr;
    QListView* list_ = nullptr;
    AppTextField* field_ = nullptr;
    bool done_ = false;
};
