/*
 * Declares the value-additions page and the dialog that completes a pending run with its actual
 * yield. Both hold one InventoryProvider by reference, so it has to outlive them.
 */
#pragma once
#include <QCoro/QCoroTask>
#include <QWidget>

#include "models/value_addition.h"
#include "providers/backoffice/conversions_report.h"
#include "providers/backoffice/production_rows.h"

class AppTextField;
class InventoryProvider;
class ListEditorSplit;
class ProductionCardList;
class QLabel;
class QPushButton;
struct ProductionCard;

// Completes a pending run with its actual yield.
class CompleteValueAdditionDialog : public QWidget {
    Q_OBJECT
public:
    CompleteValueAdditionDialog(InventoryProvider& store, ValueAddition run, QWidget* parent = nullptr);
    AppTextField* actualField() const { return actual_; }
    QPushButton* completeButton() const { return complete_; }
    void submit();

private:
    QCoro::Task<> runSubmit();
    InventoryProvider& store_;
    ValueAddition run_;
    // Guards submit so that overlapping clicks send only one completion.
    Production::OnePress press_;
    // Starts null because the scale chip's reader can run before the field has been created.
    AppTextField* actual_ = nullptr;
    QPushButton* complete_;
};

// The runs of the period: complete or cancel the pending ones, start new ones.
class ValueAdditionsTab : public QWidget {
    Q_OBJECT
public:
    explicit ValueAdditionsTab(InventoryProvider& store, QWidget* parent = nullptr);
    ProductionCardList* list() const { return list_; }
    QLabel* emptyLabel() const { return empty_; }
    ListEditorSplit* split() const { return split_; }
    void showNewVADialog();
    void complete(const ValueAddition& run);
    void confirmCancel(const ValueAddition& run);

private:
    void onProviderChanged();
    ProductionCard cardAt(int row) const;

    InventoryProvider& store_;
    ProductionNames names_;
    // The store's runs as last read, in the same row order as the cards, so an action's row
    // indexes into it.
    QList<ValueAddition> shown_;
    ProductionCardList* list_;
    QLabel* empty_;
    ListEditorSplit* split_;
};
