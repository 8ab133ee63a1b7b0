#include <QCoreApplication>
#include <QLoggingCategory>
#include <gtest/gtest.h>
#include <ctime>

int main(int argc, char** argv) {
    // Tests never read the user's folders: without a test's own data folder the paths point nowhere.
    qputenv("KALVORO_DATA_DIR", "/nonexistent/kalvoro-tests");
    // Dates are local time; tests run in one fixed zone without daylight saving.
    qputenv("TZ", "Africa/Nairobi");
    tzset();
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
