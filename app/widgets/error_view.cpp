/*
 * Keeps the process-wide error-view builder in a function-local static that starts as
 * defaultBuilder. It wraps page-part construction so that a throwing build is reported and
 * replaced by that builder's widget.
 */
#include "error_view.h"

namespace {
ErrorView::Builder& current() {
    static ErrorView::Builder builder = &ErrorView::defaultBuilder;
    return builder;
}
}  // namespace

ErrorView::Builder ErrorView::builder() { return current(); }

// An empty builder resets to the default, so guard never calls an empty function.
void ErrorView::setBuilder(Builder builder) { current() = builder ? std::move(builder) : &ErrorView::defaultBuilder; }

QWidget* ErrorView::defaultBuilder(const CaughtError& error) {
    ErrorHooks::reportFrameworkError(error);
    auto* empty = new QWidget;
    empty->setFixedSize(0, 0);
    return empty;
}

QWidget* ErrorView::guard(const std::function<QWidget*()>& build) {
    CaughtError error;
    try {
        return build();
    } catch (...) {
        error = CaughtError::from(std::current_exception());
    }
    ErrorHooks::reportFrameworkError(error);
    const Builder b = current();  // a builder may replace itself
    return b(error);
}
