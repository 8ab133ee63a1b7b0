#pragma once
#include <QObject>

// Barcode rules and label templates as the label designer edits them. Their loading
// belongs to the label designer; until it is built there is nothing to read.
class LabelDesignerProvider : public QObject {
    Q_OBJECT
public:
    explicit LabelDesignerProvider(QObject* parent = nullptr) : QObject(parent) {}
    // The process-wide state object, made the first time a screen reads it.
    static LabelDesignerProvider& instance();

signals:
    void changed();
};
