/*
 * Tests the save-a-copy share sheet against a fake location dialog. Each test sets the dialog's
 * answer, calls shareFiles through runTask, then checks what the dialog was asked, the title it
 * showed and what landed in the exports folder. One file asks for a file name proposed from the
 * source's own name, and several files ask for a folder and keep their names. The start folder
 * comes from the export_path preference or falls back to the documents folder. Cancelling, failed
 * copies and the default sheet used when none is installed are covered too.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/app_paths.h"
#include "platform/share_sheet.h"
#include "support/app_error.h"
#include "testlib/test_env.h"

namespace {

// Answers what the test chose and remembers what it was asked.
class FakeSaveLocation : public SaveLocationDialog {
public:
    // Records each prompt as "file " plus the proposed path, so a test can compare the whole
    // sequence of prompts. Returns whatever answer holds, and nullopt stands for a cancelled
    // dialog.
    std::optional<QString> saveFileName(const QString& title, const QString& proposed) override {
        asked.push_back(QStringLiteral("file ") + proposed);
        lastTitle = title;
        return answer;
    }
    // Same as saveFileName but tagged "folder "; this is the prompt used when more than one file
    // is shared.
    std::optional<QString> folder(const QString& title, const QString& start) override {
        asked.push_back(QStringLiteral("folder ") + start);
        lastTitle = title;
        return answer;
    }
    // Set by a test before shareFiles; the same answer serves every prompt until the test changes
    // it.
    std::optional<QString> answer;
    std::vector<QString> asked;
    QString lastTitle;
};

// gtest builds a new fixture for each test, so each test gets a fresh TestEnv and fake dialog. The
// sheet shares ownership of the dialog with the test.
struct SaveCopyTest : ::testing::Test {
    TestEnv env;
    std::shared_ptr<FakeSaveLocation> dialog = std::make_shared<FakeSaveLocation>();
    SaveCopyShareSheet sheet{dialog};
    QString exports = env.path(QStringLiteral("exports"));

    // Makes the tmp folder first. The QFile closes when it leaves scope, so the content is on disk
    // before the path is used.
    QString writeFile(const QString& name, const QByteArray& content) {
        QDir().mkpath(env.path(QStringLiteral("tmp")));
        const QString path = env.path(QStringLiteral("tmp/") + name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }
    // Returns a marker rather than an empty array when the file cannot be opened, so a missing
    // file never matches empty expected content.
    static QByteArray read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Lists files only, so a folder inside exports never counts as an exported copy.
    QStringList exported() { return QDir(exports).entryList(QDir::Files); }
};

TEST_F(SaveCopyTest, OneFileIsCopiedWhereChosenUnderTheNameProposed) {
    QDir().mkpath(exports);
    env.prefs().setString("export_path", exports);
    const QString csv = writeFile("stock_adjustments_1.csv", "Date,Item\n");
    dialog->answer = exports + QStringLiteral("/adjustments march.csv");

    // The proposed name is the source's file name inside the start folder, not the share title.
    // The name the dialog answers is the one written.
    EXPECT_TRUE(runTask(sheet.shareFiles({csv}, "stock_adjustments Export")));
    EXPECT_EQ(dialog->asked, std::vector<QString>{"file " + exports + "/stock_adjustments_1.csv"});
    EXPECT_EQ(dialog->lastTitle, QStringLiteral("Save a copy to…"));
    EXPECT_EQ(read(exports + QStringLiteral("/adjustments march.csv")), "Date,Item\n");
    EXPECT_EQ(read(csv), "Date,Item\n");  // the original stays

    // Saving over an earlier copy replaces it whole.
    QFile::remove(csv);
    // The new source is one byte where the earlier copy was ten, so any leftover tail would show
    // as extra bytes in the target.
    const QString shorter = writeFile("stock_adjustments_1.csv", "x");
    EXPECT_TRUE(runTask(sheet.shareFiles({shorter}, "again")));
    EXPECT_EQ(read(exports + QStringLiteral("/adjustments march.csv")), "x");
}

TEST_F(SaveCopyTest, TheDialogStartsInTheExportFolderElseTheDocumentsFolder) {
    const QString documents = AppPaths::documentsDir();
    struct Case {
        const char* name;
        std::optional<QString> exportPath;
        QString expected;
    };
    QDir().mkpath(exports);
    // An unset key, an empty value and a path that no longer exists all fall back to the documents
    // folder. Only an existing folder is used as it stands.
    const Case cases[] = {
        {"no setting", std::nullopt, documents},
        {"an empty setting", QString(), documents},
        {"a folder that is gone", env.path(QStringLiteral("gone")), documents},
        {"the export folder", exports, exports},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // nullopt removes the key, which is a different case from storing an empty string.
        if (c.exportPath) env.prefs().setString("export_path", *c.exportPath);
        else env.prefs().remove("export_path");
        EXPECT_EQ(SaveCopyShareSheet::startFolder(), c.expected);
        EXPECT_TRUE(QFileInfo(SaveCopyShareSheet::startFolder()).isDir());
    }
}

TEST_F(SaveCopyTest, CancellingAnswersFalseAndWritesNothing) {
    QDir().mkpath(exports);
    env.prefs().setString("export_path", exports);
    const QString one = writeFile("a.csv", "a");
    const QString two = writeFile("b.csv", "b");
    // One file gives a file prompt and two files a folder prompt. Each is cancelled once with
    // nullopt and once with an empty string, which makes four prompts in all.
    for (const QStringList& files : {QStringList{one}, QStringList{one, two}}) {
        for (const std::optional<QString>& answer : {std::optional<QString>(), std::optional<QString>(QString())}) {
            dialog->answer = answer;
            EXPECT_FALSE(runTask(sheet.shareFiles(files, "export")));
            EXPECT_TRUE(exported().isEmpty());
        }
    }
    // An empty list answers false before any prompt, so the count stays at the four prompts from
    // the loop.
    EXPECT_FALSE(runTask(sheet.shareFiles({}, "nothing")));
    EXPECT_EQ(dialog->asked.size(), 4u);  // nothing to share asks nothing
}

TEST_F(SaveCopyTest, SeveralFilesGoIntoAChosenFolderEachUnderItsName) {
    QDir().mkpath(exports);
    const QString one = writeFile("label_one.klb", "{\"a\":1}");
    const QString two = writeFile("label_two.klb", "{\"b\":2}");
    dialog->answer = exports;
    EXPECT_TRUE(runTask(sheet.shareFiles({one, two}, "labels")));
    // This test sets no export_path, so the folder prompt starts in the documents folder.
    EXPECT_EQ(dialog->asked, std::vector<QString>{"folder " + AppPaths::documentsDir()});
    EXPECT_EQ(exported(), (QStringList{"label_one.klb", "label_two.klb"}));
    EXPECT_EQ(read(exports + QStringLiteral("/label_two.klb")), "{\"b\":2}");
}

// A copy that cannot be made reaches the caller with the file and the place in its text, and
// leaves no part of a file behind.
TEST_F(SaveCopyTest, ACopyThatFailsIsThrownAndLeavesNothingHalfWritten) {
    const QString csv = writeFile("report.csv", "data");
    QDir().mkpath(exports);
    struct Case {
        const char* name;
        QString source;
        QString target;
    };
    // The three failures are a missing parent folder for the target, a source that no longer
    // exists, and a target path that is an existing folder.
    const Case cases[] = {
        {"a folder that does not exist", csv, env.path(QStringLiteral("missing/report.csv"))},
        {"a source file that is gone", env.path(QStringLiteral("tmp/gone.csv")), exports + QStringLiteral("/gone.csv")},
        {"a target that is a folder", csv, exports},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialog->answer = c.target;
        try {
            // runTask has to rethrow the failure as AppError; reaching the next line means the
            // sheet returned instead of throwing.
            runTask(sheet.shareFiles({c.source}, "report"));
            ADD_FAILURE() << "no failure reported";
        } catch (const AppError& e) {
            // The message starts with a fixed phrase and names the source by its file name.
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Could not save a copy of "))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QFileInfo(c.source).fileName()));
        }
        // exports stays empty in every case, including the one where the target is the exports
        // folder itself.
        EXPECT_TRUE(exported().isEmpty());
    }
}

TEST(ShareSheetDefault, OnlyASetSheetCountsAsInstalled) {
    // With the instance cleared, instance() hands back a default sheet. That default does not
    // count as installed, and its shareFiles answers false.
    ShareSheet::setInstance(nullptr);
    ShareSheet::instance();  // the default, which only logs
    EXPECT_FALSE(ShareSheet::hasInstance());
    EXPECT_FALSE(runTask(ShareSheet::instance().shareFiles({QStringLiteral("/tmp/x.csv")}, "x")));
    // Any sheet set through setInstance counts as installed. The instance is cleared again
    // afterwards so later tests start without one.
    ShareSheet::setInstance(std::make_shared<RecordingShareSheet>());
    EXPECT_TRUE(ShareSheet::hasInstance());
    ShareSheet::setInstance(nullptr);
}

}  // namespace
