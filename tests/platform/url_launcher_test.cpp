/*
 * Checks that UrlLauncher::launch passes only http and https addresses with a host on to the
 * overridable open, using a subclass that records each URL instead of opening it.
 */
#include <gtest/gtest.h>

#include "platform/url_launcher.h"

namespace {
class RecordingLauncher : public UrlLauncher {
public:
    QStringList opened;

protected:
    // Always reports success, so a false from launch can only come from the check made before open
    // is called.
    bool open(const QUrl& url) override {
        opened << url.toString();
        return true;
    }
};
}  // namespace

TEST(UrlLauncher, OpensOnlyWebAddresses) {
    RecordingLauncher launcher;
    EXPECT_TRUE(launcher.launch(QUrl("https://cloud.example.com/privacy.php")));
    EXPECT_TRUE(launcher.launch(QUrl("HTTP://cloud.example.com")));
    for (const char* refused : {"file:///etc/passwd", "ftp://example.com/x", "javascript:alert(1)", "mailto:a@b.c",
                                "smb://host/share", "https://", "cloud.example.com", ""}) {
        EXPECT_FALSE(launcher.launch(QUrl(refused))) << refused;
    }
    // Refused URLs never reach open. QUrl lowercases the scheme, so the uppercase HTTP address is
    // recorded as http.
    EXPECT_EQ(launcher.opened, (QStringList{"https://cloud.example.com/privacy.php", "http://cloud.example.com"}));
}
