#pragma once
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

#include "models/breakdown_template.h"
#include "models/conversion.h"
#include "models/item.h"
#include "providers/backoffice/production_rows.h"
#include "support/date_time.h"

class InventoryProvider;

// The new-breakdown form: one input item split into output rows, what happens to a remainder,
// the unit cost carried to the outputs, and the saved templates that fill the rows.
class BreakdownFormState {
public:
    std::optional<Item> sourceItem;  // as picked; its stock is not refreshed
    QString inputQty;
    QList<Production::Row> rows;
    QString notes;
    bool saveAsTemplate = false;
    bool isLoadingTemplate = false;

    // One empty row.
    BreakdownFormState();
    void addRow() { rows.append(Production::Row{}); }
    void removeRow(int index) { Production::removeRow(rows, index); }
    void reset();

    double inputQuantity() const { return Production::readQty(inputQty); }
    // Rows without an item count for nothing, whatever their text.
    double totalOutputQty() const;
    double spoilage() const { return inputQuantity() - totalOutputQty(); }
    bool outputsExceedInput() const { return totalOutputQty() > inputQuantity(); }

    // Fills the rows from the first template of the item, in the order the store holds them:
    // the items over the whole catalogue and empty quantities, since each output is weighed or
    // typed afresh. Leaves the rows alone when the item has no template; false then.
    bool loadTemplate(const QList<BreakdownTemplate>& templates, qint64 inputItemId,
                      const Production::FindItem& findItem);
    // A template picked from the whole list: its input becomes the source, then the rows come
    // from that item's first template.
    void chooseTemplate(const BreakdownTemplate& chosen, const QList<BreakdownTemplate>& templates,
                        const Production::FindItem& findItem);

    enum class Remainder { returnToStock, markAsSpoilage };
    struct Check {
        std::optional<QString> error;
        double remainder = 0;  // above 0: ask what happens to it before recording
    };
    // The checks in their order, stopping at the first that fails.
    Check check() const;
    static QString remainderPrompt(double remainder);
    // The record of a form that passed the checks; the choice matters only with a remainder.
    // Its costs are estimates the store replaces with the cost of the stock it draws.
    Conversion build(Remainder choice, const DateTime& now, qint64 cashierId) const;

    // Records, then stores the template when asked; the error text of a failure, none on success.
    static QCoro::Task<std::optional<QString>> record(InventoryProvider& store, Conversion conversion,
                                                      bool saveAsTemplate);
};
