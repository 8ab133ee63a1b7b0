#pragma once
#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>
#include <optional>

#include "models/item.h"

class InventoryProvider;
class ItemSearchModel;
class QListView;
class AppTextField;

// The full-window item search of the transfer and stock request dialogs: the whole store
// searched by name, code or barcode as the user types, a page at a time; each row shows the
// item's name over a line the page chooses. It gives back the item tapped.
class CloudItemSearchPage : public QWidget {
    Q_OBJECT
public:
    using Subtitle = std::function<QString(const Item&)>;

    static CloudItemSearchPage* open(QWidget* context, InventoryProvider& store, Subtitle subtitle);
    // Completes with the item tapped, or none when closed; check the caller still exists after.
    static QCoro::Task<std::optional<Item>> pick(QWidget* context, InventoryProvider& store, Subtitle subtitle);

    ItemSearchModel* model() const { return model_; }
    QListView* list() const { return list_; }
    AppTextField* queryField() const { return field_; }
    QString subtitleOf(const Item& item) const { return subtitle_(item); }
    void choose(int row);
    void dismiss();

signals:
    void finished(std::optional<Item> item);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CloudItemSearchPage(QWidget* host, InventoryProvider& store, Subtitle subtitle);
    void finish(std::optional<Item> item);

    Subtitle subtitle_;
    ItemSearchModel* model_ = nullptr;
    QListView* list_ = nullptr;
    AppTextField* field_ = nullptr;
    bool done_ = false;
};

// The transfer dialogs' search: "Code: <code> | Stock: 12.0".
namespace TransferDialogs {
class ItemSearchDelegate {
public:
    static QString subtitle(const Item& item);
    static QCoro::Task<std::optional<Item>> pick(QWidget* context, InventoryProvider& store);
};
}  // namespace TransferDialogs

// The stock request dialog's search: "Code: <code> | Bal: 12".
namespace StockRequestDialogs {
class ItemSearchDelegate {
public:
    static QString subtitle(const Item& item);
    static QCoro::Task<std::optional<Item>> pick(QWidget* context, InventoryProvider& store);
};
}  // namespace StockRequestDialogs
