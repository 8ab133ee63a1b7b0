#pragma once
#include <QUrl>
#include <memory>

// Opens web addresses in the user's browser. Only http and https addresses are opened.
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;

    // False, without opening anything, for any other scheme or when the browser cannot be asked.
    bool launch(const QUrl& url);

    static UrlLauncher& instance();  // the desktop's browser unless set
    static void setInstance(std::shared_ptr<UrlLauncher> launcher);  // tests; null restores the default

protected:
    virtual bool open(const QUrl& url) = 0;
};
