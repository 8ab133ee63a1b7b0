#pragma once
#include <QWidget>
#include <functional>

#include "platform/error_hooks.h"

// What takes the place of a page part that failed to build. The builder is process-wide
// (a page watchdog replaces it while its page is shown).
class ErrorView {
public:
    using Builder = std::function<QWidget*(const CaughtError& error)>;

    static Builder builder();
    static void setBuilder(Builder builder);
    // The application's own: the error goes to the framework hook, an empty view takes its place.
    static QWidget* defaultBuilder(const CaughtError& error);

    // Builds one part of a page. When the build throws, the framework hook receives the
    // error and the current builder's view is returned instead.
    static QWidget* guard(const std::function<QWidget*()>& build);
};
