#pragma once
#include <QHash>
#include <QWidget>
#include <functional>
#include <optional>

#include "models/stock_request.h"

class AppTextField;
class InventoryProvider;
class QLabel;
class QPushButton;
class QToolButton;
class ScaleTestProvider;

// Records goods received against a request: quantity and unit cost per line still open. A
// line made active follows the scale's net weight.
class ReceiveStockDialog : public QWidget {
    Q_OBJECT
public:
    using OnConfirm = std::function<void(const QList<StockRequestItem>&)>;
    // `scales` may be null (no scale on this terminal).
    ReceiveStockDialog(const StockRequest& request, OnConfirm onConfirm, ScaleTestProvider* scales,
                       QWidget* parent = nullptr);

    AppTextField* qtyField(qint64 lineId) const { return qty_.value(lineId); }
    AppTextField* costField(qint64 lineId) const { return cost_.value(lineId); }
    QToolButton* scaleButton(qint64 lineId) const { return scaleButtons_.value(lineId); }
    QLabel* scaleBadge() const { return badge_; }
    QPushButton* confirmButton() const { return confirm_; }
    std::optional<qint64> activeLine() const { return active_; }
    // A reading of the selected scale: the active line takes it.
    void onScaleReading(double netWeight, bool connected);
    void confirm();

private:
    void toggleActive(qint64 lineId);
    void refreshLines();

    StockRequest request_;
    OnConfirm onConfirm_;
    QHash<qint64, AppTextField*> qty_;
    QHash<qint64, AppTextField*> cost_;
    QHash<qint64, QToolButton*> scaleButtons_;
    QHash<qint64, QWidget*> cards_;
    QLabel* badge_ = nullptr;
    QPushButton* confirm_ = nullptr;
    std::optional<qint64> active_;
    bool connected_ = false;
};

// Records goods sent back against a request: quantity and reason per received line, each
// limited to what was received and what is in stock.
class ReturnStockDialog : public QWidget {
    Q_OBJECT
public:
    using OnConfirm = std::function<void(const QList<StockRequestItem>&)>;
    ReturnStockDialog(const StockRequest& request, OnConfirm onConfirm, ScaleTestProvider* scales,
                      std::function<double(qint64 itemId)> inStock, QWidget* parent = nullptr);

    AppTextField* qtyField(qint64 lineId) const { return qty_.value(lineId); }
    AppTextField* reasonField(qint64 lineId) const { return reason_.value(lineId); }
    QToolButton* scaleButton(qint64 lineId) const { return scaleButtons_.value(lineId); }
    QPushButton* confirmButton() const { return confirm_; }
    void onScaleReading(double netWeight, bool connected);
    void confirm();

private:
    void toggleActive(qint64 lineId);
    void refreshLines();

    StockRequest request_;
    OnConfirm onConfirm_;
    std::function<double(qint64)> inStock_;
    QHash<qint64, double> stock_;
    QHash<qint64, AppTextField*> qty_;
    QHash<qint64, AppTextField*> reason_;
    QHash<qint64, QToolButton*> scaleButtons_;
    QHash<qint64, QWidget*> cards_;
    QLabel* badge_ = nullptr;
    QPushButton* confirm_ = nullptr;
    std::optional<qint64> active_;
    bool connected_ = false;
};

namespace StockRequestDialogs {
// "NEW STOCK REQUEST": a supplier or a sister branch, the lines, CREATE REQUEST.
QWidget* showCreateRequestDialog(QWidget* page, InventoryProvider& store);
// One product and its quantity.
QWidget* showAddItemDialog(QWidget* context, InventoryProvider& store, std::function<void(const StockRequestItem&)> onAdded);
}  // namespace StockRequestDialogs
