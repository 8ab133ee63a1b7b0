#pragma once
#include <QValidator>

#include "support/typed_number.h"

class QLineEdit;

// Lets a number field hold only what its rule can take. Deleting is always allowed, so a
// field filled with an old value out of range can still be cleared key by key.
class TypedNumberValidator : public QValidator {
    Q_OBJECT
public:
    TypedNumberValidator(const NumberRule& rule, QLineEdit* field);
    const NumberRule& rule() const { return rule_; }
    State validate(QString& input, int& pos) const override;

private:
    NumberRule rule_;
    QString shown_;  // the field's text before the edit being checked
};
