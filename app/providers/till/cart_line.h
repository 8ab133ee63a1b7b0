#pragma once
#include <QString>
#include <optional>

#include "support/json.h"

class Item;
class PreOrderItem;

// One line of the till's cart. The line is a map from text keys to values, kept as it is, because
// held carts store these maps unchanged and lines taken over from a pre-order carry only seven of
// the keys: "id", "name", "imagePath", "price", "qty", "isWeighted", "unit", "uom", "isDiscounted",
// "isSurcharged", "originalPrice", "isService". An absent key reads as none, an absent flag as false.
//
// Each line made here also gets a key of its own (not part of the map) that copies keep, so that a
// dialog opened on a line finds that line again after other lines were added above it.
class CartLine {
public:
    CartLine();
    // A line read back from a held cart.
    static CartLine fromMap(Json map);
    // A line added from the catalogue: all twelve keys; withSurchargeFlag false leaves
    // "isSurcharged" out (a line added past the reserved-stock warning).
    static CartLine fromItem(const Item& item, double qty, double price, bool withSurchargeFlag = true);
    // A line taken over from a pre-order: "id", "name", "price", "qty", "isWeighted", "uom" and
    // "unit" (the same text as "uom").
    static CartLine fromPreOrderItem(const PreOrderItem& line);

    const Json& toMap() const { return map_; }
    quint64 key() const { return key_; }

    qint64 id() const;
    QString name() const;
    std::optional<QString> imagePath() const;
    double price() const;
    double qty() const;
    bool isWeighted() const;
    QString unit() const;
    QString uom() const;
    bool isDiscounted() const;
    bool isSurcharged() const;
    std::optional<double> originalPrice() const;
    bool isService() const;

    // "price" x "qty".
    double lineTotal() const { return price() * qty(); }

    void setPrice(double price);
    void setQty(double qty);
    void setDiscounted(bool on);
    void setSurcharged(bool on);

    bool operator==(const CartLine& other) const { return map_ == other.map_; }

private:
    bool flag(const char* key) const;

    Json map_ = Json::object();
    quint64 key_ = 0;
};
