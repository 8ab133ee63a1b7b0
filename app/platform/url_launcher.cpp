/*
 * Opens http and https addresses through a replaceable process-wide launcher: launch() checks the
 * address first and only then calls the virtual open().
 */
#include "url_launcher.h"

#include <QDesktopServices>

namespace {

class DesktopUrlLauncher : public UrlLauncher {
protected:
    bool open(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

std::shared_ptr<UrlLauncher>& current() {
    static std::shared_ptr<UrlLauncher> s;
    return s;
}

}  // namespace

bool UrlLauncher::launch(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty()) {
        return false;
    }
    return open(url);
}

UrlLauncher& UrlLauncher::instance() {
    auto& s = current();
    if (!s) s = std::make_shared<DesktopUrlLauncher>();
    return *s;
}

void UrlLauncher::setInstance(std::shared_ptr<UrlLauncher> launcher) { current() = std::move(launcher); }
