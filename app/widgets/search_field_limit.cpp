/*
 * limitSearchField caps a QLineEdit editor at kMaxSearchTextLength and also rewrites controller
 * text that grows past that length through searchTextOf. The error helpers make a hidden, wrapping
 * label, which showSearchError fills and shows only when an error is given.
 */
#include "widgets/search_field_limit.h"

#include <QLabel>
#include <QLineEdit>

#include "providers/shell/text_editing_controller.h"
#include "support/search_text.h"
#include "widgets/app_text_field.h"
#include "widgets/look.h"

void limitSearchField(TextFieldBase* field) {
    // The cap applies only when the editor is a QLineEdit; the controller check below covers text
    // set in other ways.
    if (auto* line = qobject_cast<QLineEdit*>(field->editor())) line->setMaxLength(int(kMaxSearchTextLength));
    TextEditingController* controller = field->controller();
    QObject::connect(controller, &TextEditingController::changed, field, [controller] {
        if (controller->text().size() > kMaxSearchTextLength) controller->setText(searchTextOf(controller->text()));
    });
}

QLabel* makeSearchErrorLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("searchError"));
    label->setWordWrap(true);
    label->setContentsMargins(4, 0, 4, 0);
    Look::setFont(label, 12);
    Look::setKind(label, QStringLiteral("danger"));
    label->hide();
    return label;
}

void showSearchError(QLabel* label, const std::optional<QString>& error) {
    label->setText(error.value_or(QString()));
    // Visibility follows has_value, so an empty error string still shows the label.
    label->setVisible(error.has_value());
}
