/*
 * A validator that strips whitespace, asks TypedNumber::check about what is left, and still lets a
 * rejected text through when it only deletes from what the field showed. shown_ follows the
 * field's textChanged signal, so during validate it still holds the text from before the edit.
 */
#include "widgets/typed_number_validator.h"

#include <QLineEdit>
#include <QRegularExpression>

namespace {

// `after` is `before` with one run of characters taken out.
bool isDeletion(const QString& before, const QString& after) {
    if (after.size() >= before.size()) return false;
    qsizetype same = 0;
    while (same < after.size() && after[same] == before[same]) ++same;
    // Example: before "1234", after "14". The common start is "1", and "1234" ends with the rest,
    // "4", so this is a deletion.
    return before.endsWith(QStringView(after).mid(same));
}

}  // namespace

TypedNumberValidator::TypedNumberValidator(const NumberRule& rule, QLineEdit* field)
    : QValidator(field), rule_(rule), shown_(field->text()) {
    connect(field, &QLineEdit::textChanged, this, [this](const QString& text) { shown_ = text; });
}

QValidator::State TypedNumberValidator::validate(QString& input, int& pos) const {
    // Blanks never stay in the field: a pasted " 7 " becomes "7", a typed space goes.
    static const QRegularExpression blank(QStringLiteral("\\s"));
    if (input.contains(blank)) {
        QString before = input.left(pos);
        input.remove(blank);
        // The cursor moves back by the blanks removed before it: " 7 " with pos 2 becomes "7" with
        // pos 1.
        pos = int(before.remove(blank).size());
    }
    switch (TypedNumber::check(input, rule_)) {
    case TypedNumber::Progress::acceptable: return Acceptable;
    case TypedNumber::Progress::partial: return Intermediate;
    case TypedNumber::Progress::invalid: break;
    }
    // Intermediate keeps a shortened text in the field without counting it as acceptable.
    return isDeletion(shown_, input) ? Intermediate : Invalid;
}
