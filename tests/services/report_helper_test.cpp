/*
 * Checks ReportHelper::shareCSV against a pinned clock and a recording share sheet: the text is
 * written into the app's temporary folder under the given name plus the clock's milliseconds and
 * ".csv", and that path, with a subject built from the name, goes to the share sheet. The fixture
 * installs both fakes before each test and removes the sheet afterwards, so tests can inspect the
 * sheet's recorded calls and the written files directly. The cases cover rewriting the same name,
 * links at the file or at the folder, names that reach outside the folder, and a share that fails.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "platform/app_paths.h"
#include "platform/share_sheet.h"
#include "services/report_helper.h"
#include "testlib/test_env.h"

namespace {

struct ReportHelperTest : ::testing::Test {
    TestEnv env;
    std::shared_ptr<RecordingShareSheet> sheet = std::make_shared<RecordingShareSheet>();
    ReportHelperTest() {
        // Pinning the clock makes every file name end in _1709622000123, which expectedPath
        // appends. Two calls in one test therefore land on the same path.
        env.clock().set(DateTime::fromMSecsSinceEpoch(1709622000123));
        ShareSheet::setInstance(sheet);
    }
    // Clearing the instance keeps this fixture's recording sheet from reaching later tests in the
    // same process.
    ~ReportHelperTest() override { ShareSheet::setInstance(nullptr); }

    QString expectedPath(const QString& name) const {
        return AppPaths::tempDir() + QLatin1Char('/') + name + QStringLiteral("_1709622000123.csv");
    }
    // This uses EXPECT rather than ASSERT because gtest allows ASSERT only in functions returning
    // void. If the file will not open, the empty result makes the caller's comparison fail as
    // well.
    static QByteArray read(const QString& path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        return f.readAll();
    }
};

TEST_F(ReportHelperTest, WritesTheTextUnchangedAndSharesTheFile) {
    // The text mixes CRLF and LF line ends, a non-ASCII letter and quotes, so any re-encoding or
    // line-end conversion would show up in the byte comparison.
    const QString csv = QStringLiteral("Item,Qty\r\nNyama choma,2\nCafé \"latte\",1");
    runTask(ReportHelper::shareCSV(csv, QStringLiteral("reconciliation_20240305")));
    const QString path = expectedPath(QStringLiteral("reconciliation_20240305"));
    ASSERT_EQ(sheet->calls.size(), 1u);
    EXPECT_EQ(sheet->calls[0].paths, QStringList{path});
    EXPECT_EQ(sheet->calls[0].subject, "reconciliation_20240305 Export");
    EXPECT_EQ(read(path), csv.toUtf8());  // UTF-8, no byte-order mark, line ends as given

    // An empty text still produces a file, of zero bytes, and it is still shared.
    runTask(ReportHelper::shareCSV(QString(), QStringLiteral("members")));
    EXPECT_EQ(QFileInfo(expectedPath(QStringLiteral("members"))).size(), 0);
    EXPECT_EQ(sheet->calls.size(), 2u);
}

TEST_F(ReportHelperTest, SameMillisecondReplacesTheFileWithoutFollowingALink) {
    runTask(ReportHelper::shareCSV(QStringLiteral("first"), QStringLiteral("sales_report")));
    const QString path = expectedPath(QStringLiteral("sales_report"));
    runTask(ReportHelper::shareCSV(QStringLiteral("second"), QStringLiteral("sales_report")));
    // A second write under the same name in the same millisecond overwrites the first rather than
    // failing or picking another name.
    EXPECT_EQ(read(path), "second");

    // A link planted under the next name: its target is left alone and a new file takes the name.
    const QString outside = env.path(QStringLiteral("outside.txt"));
    QFile target(outside);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("keep me");
    target.close();
    // The file is removed first so that QFile::link can create the link at exactly the path the
    // next call will use.
    QFile::remove(path);
    ASSERT_TRUE(QFile::link(outside, path));
    runTask(ReportHelper::shareCSV(QStringLiteral("third"), QStringLiteral("sales_report")));
    EXPECT_EQ(read(outside), "keep me");
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(read(path), "third");
}

TEST_F(ReportHelperTest, FailuresReachTheCaller) {
    sheet->failure = QStringLiteral("No application can share this file");
    // A share failure surfaces as AppError.
    EXPECT_THROW(runTask(ReportHelper::shareCSV(QStringLiteral("a,b"), QStringLiteral("stock_adjustments"))), AppError);
    EXPECT_TRUE(QFileInfo::exists(expectedPath(QStringLiteral("stock_adjustments"))));  // written before the share

    sheet->failure.reset();
    // Names holding a slash, including a parent-folder step, are refused with AppError; the next
    // check shows nothing named escape_ was written in the test environment's folder.
    EXPECT_THROW(runTask(ReportHelper::shareCSV(QStringLiteral("a"), QStringLiteral("../escape"))), AppError);
    EXPECT_THROW(runTask(ReportHelper::shareCSV(QStringLiteral("a"), QStringLiteral("x/y"))), AppError);
    EXPECT_FALSE(QFileInfo::exists(env.path(QStringLiteral("escape_1709622000123.csv"))));
    // The count is still one, from the failing share above, so refused names never reach the
    // sheet.
    EXPECT_EQ(sheet->calls.size(), 1u);

    // The temporary folder replaced by a link to somewhere else is not written into.
    const QString tmp = AppPaths::tempDir();
    // The temporary folder is deleted and a link to another folder is put in its place; a write
    // that followed the link would leave a file there.
    QDir(tmp).removeRecursively();
    QDir().mkpath(env.path(QStringLiteral("elsewhere")));
    ASSERT_TRUE(QFile::link(env.path(QStringLiteral("elsewhere")), tmp));
    EXPECT_THROW(runTask(ReportHelper::shareCSV(QStringLiteral("a"), QStringLiteral("members"))), AppError);
    EXPECT_TRUE(QDir(env.path(QStringLiteral("elsewhere"))).isEmpty());
}

}  // namespace
