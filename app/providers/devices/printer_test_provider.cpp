#include "providers/devices/printer_test_provider.h"

namespace {
std::function<void(const QString&)>& errorToastSink() {
    static std::function<void(const QString&)> sink;
    return sink;
}
}  // namespace

PrinterTestProvider& PrinterTestProvider::instance() {
    static PrinterTestProvider* provider = new PrinterTestProvider();  // lives as long as the process
    return *provider;
}

void PrinterTestProvider::setErrorToastSink(std::function<void(const QString&)> sink) { errorToastSink() = std::move(sink); }

void PrinterTestProvider::_showErrorToast(const QString& source, const QString& message) {
    if (const auto& sink = errorToastSink()) sink(source + QLatin1Char(' ') + message);
}
