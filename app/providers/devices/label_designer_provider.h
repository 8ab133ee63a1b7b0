#pragma once
#include <QObject>

#include "models/barcode_rule.h"

// Barcode rules and label templates as the label designer edits them. Their loading
// belongs to the label designer; until it is built there is nothing to read.
class LabelDesignerProvider : public QObject {
    Q_OBJECT
public:
    explicit LabelDesignerProvider(QObject* parent = nullptr) : QObject(parent) {}
    // The process-wide state object, made the first time a screen reads it.
    static LabelDesignerProvider& instance();

    // The barcode rules of weighed and per-piece item labels (the built-in ones until edited).
    const BarcodeRule& weightedRule() const { return weightedRule_; }
    const BarcodeRule& pcsRule() const { return pcsRule_; }

signals:
    void changed();

private:
    BarcodeRule weightedRule_ = BarcodeRule::defaultWeighted();
    BarcodeRule pcsRule_ = BarcodeRule::defaultPcs();
};
