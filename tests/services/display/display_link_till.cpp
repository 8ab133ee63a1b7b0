// The till's end of the customer-display link in a process of its own, so that tests can play
// hostile displays against it and measure what they cost its memory. It listens on a free port
// and says "port N"; then it takes commands, one a line, on its input:
//   updates N BYTES PAUSE_MS  sends N cart updates of about BYTES each, PAUSE_MS apart, then
//                             says "sent N"
//   displays                  says "displays K", the number of displays connected
// It ends when its input ends. What the link prints goes to the error stream, as in the till.
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

#include "platform/app_paths.h"
#include "platform/monitor_source.h"
#include "platform/process_starter.h"
#include "services/display/customer_display_service.h"
#include "support/async.h"

namespace {
struct OneMonitor : MonitorSource {
    void requestMonitors(Reply reply) override { reply(QList<Monitor>{{QStringLiteral("eDP-1"), 1920, 1080}}); }
};
struct NoStarts : ProcessStarter {
    bool startDetached(const QString&, const QStringList&, QString*) override { return true; }
};

void say(const QByteArray& line) {
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Cart lines adding up to about `bytes` of JSON.
Json cartOf(int bytes) {
    const int lines = 60;
    const std::string name(std::max(1, bytes / lines - 48), 'x');
    Json items = Json::array();
    for (int i = 0; i < lines; ++i) items.push_back({{"name", name}, {"qty", "1.000"}, {"price", "KSh 100.00"}});
    return items;
}

void sendUpdates(int count, int bytes, int pauseMs) {
    auto* timer = new QTimer;
    timer->setInterval(pauseMs);
    const Json items = cartOf(bytes);
    auto sent = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [=] {
        CustomerDisplayService::updateCart(items, QString::number(++*sent) + QStringLiteral(".00"),
                                           QStringLiteral("WELCOME"));
        if (*sent < count) return;
        timer->stop();
        timer->deleteLater();
        say("sent " + QByteArray::number(count));
    });
    timer->start();
}

void run(const QByteArray& command) {
    const QList<QByteArray> words = command.simplified().split(' ');
    if (words.value(0) == "updates" && words.size() == 4)
        sendUpdates(words[1].toInt(), words[2].toInt(), words[3].toInt());
    else if (words.value(0) == "displays")
        say("displays " + QByteArray::number(CustomerDisplayService::connectedDisplayCount()));
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    AppPaths::configure(argc, argv);
    MonitorSource::setInstance(std::make_shared<OneMonitor>());
    ProcessStarter::setInstance(std::make_shared<NoStarts>());
    CustomerDisplayService::Timing timing;
    timing.launchWaitMs = timing.healthCheckMs = timing.relaunchMs = 3600 * 1000;
    CustomerDisplayService::resetForTests(0, timing);
    startDetached(CustomerDisplayService::init());
    if (!CustomerDisplayService::isServerRunning()) return 1;
    say("port " + QByteArray::number(CustomerDisplayService::port()));

    QByteArray input;
    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        char chunk[4096];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        input.append(chunk, n);
        for (qsizetype end = input.indexOf('\n'); end >= 0; end = input.indexOf('\n')) {
            run(input.left(end));
            input.remove(0, end + 1);
        }
    });
    return app.exec();
}
