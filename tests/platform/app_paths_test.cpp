/*
 * Checks that configure reads --data-dir in both the spaced and the = form, that every path then
 * lies under that folder, and that clearing it with setDataDir returns storeDir to its default
 * folder.
 */
#include <gtest/gtest.h>

#include "platform/app_paths.h"

TEST(AppPaths, DataDirPutsEverythingUnderIt) {
    const char* argv[] = {"kalvoro_pos", "--data-dir", "/tmp/kalvoro-x"};
    AppPaths::configure(3, const_cast<char**>(argv));
    for (const QString& p : {AppPaths::storeDir(), AppPaths::documentsDir(), AppPaths::appSupportDir(),
                             AppPaths::tempDir(), AppPaths::runtimeDir(), AppPaths::preferencesFile()}) {
        EXPECT_TRUE(p.startsWith("/tmp/kalvoro-x/")) << p.toStdString();
    }
    const char* argv2[] = {"kalvoro_pos", "--data-dir=/tmp/other"};
    AppPaths::configure(2, const_cast<char**>(argv2));
    EXPECT_EQ(AppPaths::storeDir(), "/tmp/other/store");
    AppPaths::setDataDir({});
    EXPECT_TRUE(AppPaths::storeDir().endsWith("/KalvoroPOS"));
}
