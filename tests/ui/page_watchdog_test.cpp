/*
 * Tests PageWatchdog, which catches a part of a page that fails while it is being built. Each part
 * is made through ErrorView::guard with a builder that throws. While a watchdog is shown, the
 * failed part becomes a recovery notice. The first failure also writes one watchdog log line and
 * one hardware log row, and once events run it calls return-to-POS and shows a warning toast. The
 * fixture sends the hardware-log writer and the return-to-POS callback into its own vector and
 * counter, and the tests read the logger's file for entries at each level.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QVBoxLayout>

#include "services/logger_service.h"
#include "support/app_error.h"
#include "support/material_colors.h"
#include "testlib/test_env.h"
#include "widgets/app_alert.h"
#include "widgets/error_view.h"
#include "widgets/page_watchdog.h"
#include "widgets/look.h"

namespace {

// Builds a part whose builder always throws, so only the guard's failure path decides which widget
// comes back.
QWidget* failingPart() {
    return ErrorView::guard([]() -> QWidget* { throw AppError("Null check operator used on a null value"); });
}

// Shared state for each test: rows gathers every HardwareLog the watchdog writes, and returnsToPos
// counts the return-to-POS calls.
struct PageWatchdogTest : ::testing::Test {
    TestEnv env;
    QWidget root;  // stands for the root's page area
    std::vector<HardwareLog> rows;
    int returnsToPos = 0;

    // The logger is reset before the hooks are installed, so the exact entry counts checked below
    // see only this test's log lines.
    PageWatchdogTest() {
        LoggerService::resetForTests();
        ErrorHooks::install();
        root.resize(900, 600);
        new QVBoxLayout(&root);
        root.show();
        // Both setters are static and their lambdas capture this, so the destructor must clear
        // them; otherwise a later failure would call into a fixture that no longer exists.
        PageWatchdog::setHardwareLogWriter([this](const HardwareLog& row) { rows.push_back(row); });
        PageWatchdog::setReturnToPos([this] { ++returnsToPos; });
    }
    ~PageWatchdogTest() override {
        PageWatchdog::setHardwareLogWriter({});
        PageWatchdog::setReturnToPos({});
        ErrorHooks::uninstallForTests();
        LoggerService::resetForTests();
    }
    // The bare page goes inside a watchdog named "Item Management", and the watchdog goes into
    // root's layout, so the watchdog is shown. The tests reach the page again as the watchdog's
    // first layout item.
    PageWatchdog* showItemsPage() {
        auto* page = new QWidget;
        new QVBoxLayout(page);
        auto* watchdog = new PageWatchdog(page, "Item Management");
        root.layout()->addWidget(watchdog);
        return watchdog;
    }
    // Reads the whole log file and keeps the lines tagged with the given level, for example "]
    // [SYSTEM_WATCHDOG] ". Returns an empty list if the file cannot be opened.
    QStringList logLines(const QString& level) const {
        QFile f(LoggerService::instance().logFile());
        if (!f.open(QIODevice::ReadOnly)) return {};
        QStringList out;
        for (const QString& line : QString::fromUtf8(f.readAll()).split('\n')) {
            if (line.contains("] [" + level + "] ")) out << line;
        }
        return out;
    }
};

// Looks through every descendant label for the exact notice text. Nested labels count too.
bool showsRecoveryNotice(QWidget* part) {
    for (auto* l : part->findChildren<QLabel*>()) {
        if (l->text() == "Recovering from a system hitch...") return true;
    }
    return false;
}

}  // namespace

TEST_F(PageWatchdogTest, AFailingPartIsReplacedAndTheUserIsTakenBackToTheTill) {
    PageWatchdog* watchdog = showItemsPage();
    // The part fails as soon as it is built, before it is added to the page, so the notice and the
    // log entries are already there when it is checked.
    QWidget* part = failingPart();
    watchdog->layout()->itemAt(0)->widget()->layout()->addWidget(part);
    EXPECT_TRUE(showsRecoveryNotice(part));

    EXPECT_EQ(logLines("SYSTEM_WATCHDOG"),
              QStringList{"[2024-03-05 10:00:00] [SYSTEM_WATCHDOG] [CRASH_RECOVERY] Page: Item Management"});
    EXPECT_EQ(logLines("CRITICAL_CRASH").size(), 1);  // the framework hook's own entry
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].deviceType, "SYSTEM");
    EXPECT_EQ(rows[0].event, "CRASH_RECOVERY");
    EXPECT_EQ(rows[0].details, "Page: Item Management - Error: Null check operator used on a null value");
    EXPECT_EQ(returnsToPos, 0);  // after the current frame

    // Running events lets the deferred return-to-POS and the toast happen.
    processEvents(20);
    EXPECT_EQ(returnsToPos, 1);
    auto* toast = root.findChild<AppToast*>();
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->message(), "Recovered from a hitch in Item Management. Returning to POS.");
    EXPECT_EQ(toast->background().rgb(), Look::roles().warning.rgb());  // orange
    EXPECT_EQ(toast->durationMs(), 4000);

    // A second failure only shows the notice.
    QWidget* again = failingPart();
    EXPECT_TRUE(showsRecoveryNotice(again));
    delete again;
    processEvents(20);
    // The counts stay at one log line, one row and one return, so only the first failure under
    // this watchdog triggers recovery.
    EXPECT_EQ(logLines("SYSTEM_WATCHDOG").size(), 1);
    EXPECT_EQ(rows.size(), 1u);
    EXPECT_EQ(returnsToPos, 1);
}

TEST_F(PageWatchdogTest, OnlyTheFirstTenLinesOfTheStackAreLogged) {
    QStringList stack;
    // Thirty frames, "#0 frame" to "#29 frame", one per line. Only "#0" to "#9" may reach the log.
    for (int i = 0; i < 30; ++i) stack << QString("#%1 frame").arg(i);
    PageWatchdog* watchdog = showItemsPage();
    // The builder takes a message and a stack. The widget it makes is deleted at once, because
    // only the log entry is checked.
    delete ErrorView::builder()({"broken", stack.join('\n')});
    QFile f(LoggerService::instance().logFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(f.readAll());
    // "#9 frame\n" shows that the tenth frame is followed by a line break, and the missing "#10
    // frame" shows that the cut comes after it.
    EXPECT_TRUE(log.contains("Stack: #0 frame\n#1 frame") && log.contains("#9 frame\n"));
    EXPECT_FALSE(log.contains("#10 frame"));
    delete watchdog;
}

TEST_F(PageWatchdogTest, AfterThePageIsClosedAFailingPartShowsTheEmptyDefault) {
    // The watchdog is deleted before the failure, so no shown watchdog is left to take it.
    delete showItemsPage();
    QWidget* part = failingPart();
    // Without a watchdog the guard gives back a widget of zero size, and no watchdog line is
    // written.
    EXPECT_EQ(part->size(), QSize(0, 0));
    EXPECT_FALSE(showsRecoveryNotice(part));
    EXPECT_EQ(logLines("CRITICAL_CRASH").size(), 2);  // framework hook and error view
    EXPECT_TRUE(logLines("SYSTEM_WATCHDOG").isEmpty());
    delete part;
}

TEST_F(PageWatchdogTest, AWatchdogThatIsNoLongerShownTakesNobodyBack) {
    PageWatchdog* watchdog = showItemsPage();
    // The failure happens while the watchdog is shown, and the watchdog is hidden before the
    // deferred return runs. The return then does nothing, and no toast appears.
    delete failingPart();
    watchdog->hide();
    processEvents(20);
    EXPECT_EQ(returnsToPos, 0);
    EXPECT_EQ(root.findChild<AppToast*>(), nullptr);
    delete watchdog;
}
