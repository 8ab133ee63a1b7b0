#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

#include "support/json.h"

class InventoryProvider;
class QWidget;

// The dialogs of the inter-store transfer page. Each reads the store state when it opens; the
// three that send run the store state's call under a progress overlay, then close and say how
// it went on the page.
namespace TransferDialogs {

struct AddedLine {
    qint64 itemId = 0;
    QString name;
    double qty = 0;
};

// The new transfer: destination, lines, CONFIRM & SEND.
QWidget* showNewTransferDialog(QWidget* page, InventoryProvider& store);
// One product and its quantity for the new transfer.
QWidget* showAddItemDialog(QWidget* context, InventoryProvider& store, std::function<void(const AddedLine&)> onAdded);
// Receives a transfer in transit to this branch.
QWidget* showReceiveTransferDialog(QWidget* page, InventoryProvider& store, const Json& transfer);
// Sends what a sister branch asked for.
QWidget* showFulfillRequestDialog(QWidget* page, InventoryProvider& store, const Json& request);

// Shows a modal spinner with the text while the call runs; closes it when the call ends, and
// passes a failure on.
QCoro::Task<Json> smartLoader(QWidget* context, QCoro::Task<Json> running, QString text);

}  // namespace TransferDialogs
