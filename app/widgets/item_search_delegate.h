#pragma once
#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>
#include <optional>

#include "models/item.h"

class QListView;
class AppTextField;

// The items of a search page that match its query: name, code or barcode contains it,
// ignoring case; an empty query lists every item.
class ItemSearchModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit ItemSearchModel(QList<Item> items, QObject* parent = nullptr);
    void setQuery(const QString& query);
    const Item& itemAt(int row) const { return items_[shown_[row]]; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    static bool matches(const Item& item, const QString& lowerQuery);

private:
    QList<Item> items_;
    QList<QString> keys_;  // lower-case name, code and barcode, read once
    QList<int> shown_;
};

// A full-window search over a given list of items that gives back the item tapped.
class ItemSearchDelegate : public QWidget {
    Q_OBJECT
public:
    // Opens over the window of `context`; completes with the item tapped, or none when the
    // page was closed. Check the caller still exists after waiting.
    static QCoro::Task<std::optional<Item>> pick(QWidget* context, QList<Item> items);
    static ItemSearchDelegate* open(QWidget* context, QList<Item> items);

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
    ItemSearchDelegate(QWidget* host, QList<Item> items);
    void finish(std::optional<Item> item);

    ItemSearchModel* model_ = nullptr;
    QListView* list_ = nullptr;
    AppTextField* field_ = nullptr;
    bool done_ = false;
};
