#include <QApplication>
#include <QLoggingCategory>
#include <gtest/gtest.h>
#include <ctime>

#include "widgets/focused_wheel.h"
#include "widgets/look.h"
#include "widgets/plain_labels.h"

int main(int argc, char** argv) {
    // Tests never read the user's folders: without a test's own data folder the paths point nowhere.
    qputenv("KALVORO_DATA_DIR", "/nonexistent/kalvoro-tests");
    qputenv("TZ", "Africa/Nairobi");
    tzset();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The program's look, as the screens are seen.
    Look::install();
    PlainLabels::install(app);
    FocusedWheel::install(app);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
