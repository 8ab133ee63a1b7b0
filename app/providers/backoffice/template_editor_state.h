#pragma once
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "models/breakdown_template.h"
#include "models/item.h"

// The breakdown template editor's contents and its save checks.
class TemplateEditorState {
public:
    struct Row {
        std::optional<Item> item;
        QString qty;
    };

    QString name;
    std::optional<Item> inputItem;
    QList<Row> rows;

    // A new template: one empty row.
    TemplateEditorState();
    // Fills from a stored template; items are looked up over the whole store, and one
    // that is gone becomes a placeholder without id named as stored or "Deleted Item".
    void load(const BreakdownTemplate& stored, const std::function<std::optional<Item>(qint64)>& findItem);
    void addRow() { rows.append(Row{}); }
    // The last remaining row stays.
    void removeRow(int index);
    void reset();

    static bool isPlaceholder(const Item& item) { return !item.id; }

    struct Outcome {
        std::optional<QString> error;
        BreakdownTemplate value;
    };
    // The checks in their order; rows without an item, with a placeholder item or without a
    // quantity above 0 are left out, a quantity that does not read is refused. A placeholder
    // input counts as none.
    Outcome build(const std::optional<qint64>& templateId) const;
};
