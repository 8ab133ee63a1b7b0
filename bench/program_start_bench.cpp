// The program started as a shopkeeper starts it: the time from the start to the main window's
// first paint on a fresh data folder (target: median <= 2 s), and the time a second start
// takes to hand over to the running one and end (target <= 300 ms).
// Usage: bench_program_start [runs=7]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

namespace {

QProcessEnvironment environment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("KALVORO_DATA_DIR");
    if (!env.contains("QT_QPA_PLATFORM")) env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("KALVORO_INITIAL_ADMIN_PIN", "1234");
    return env;
}

// Milliseconds until `text` shows in the output; -1 when it never does.
qint64 untilOutput(QProcess& p, const QElapsedTimer& t, const char* text) {
    QByteArray out;
    while (t.elapsed() < 60000) {
        if (p.waitForReadyRead(50)) out += p.readAll();
        if (out.contains(text)) return t.elapsed();
        if (p.state() == QProcess::NotRunning) break;
    }
    return -1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Ends the main and its watchdog in order (as a service manager would), and waits for both.
void stop(QProcess& main) {
    main.terminate();
    main.waitForFinished(15000);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    const QString program = QStringLiteral(KALVORO_PROGRAM);
    std::vector<double> firstPaint, handover;
    for (int i = 0; i < runs; ++i) {
        QTemporaryDir dir;
        QProcess main;
        main.setProcessEnvironment(environment());
        main.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer t;
        t.start();
        main.start(program, {"--data-dir", dir.path()});
        const qint64 painted = untilOutput(main, t, "Main window painted");
        if (painted < 0) {
            std::printf("run %d: the main window never painted\n", i + 1);
            stop(main);
            return 1;
        }
        firstPaint.push_back(double(painted));

        QProcess second;
        second.setProcessEnvironment(environment());
        QElapsedTimer s;
        s.start();
        second.start(program, {"--data-dir", dir.path()});
        second.waitForFinished(10000);
        handover.push_back(double(s.elapsed()));
        if (second.exitCode() != 0) std::printf("run %d: the second start ended with %d\n", i + 1, second.exitCode());
        stop(main);
        std::printf("run %d: first paint %lld ms, second start handed over in %lld ms\n", i + 1,
                    static_cast<long long>(painted), static_cast<long long>(handover.back()));
        std::fflush(stdout);
    }
    std::printf("start to first paint on a fresh folder: median %.0f ms, max %.0f ms (target median <= 2000 ms)\n",
                median(firstPaint), *std::max_element(firstPaint.begin(), firstPaint.end()));
    std::printf("second start handing over and ending: median %.0f ms, max %.0f ms (target <= 300 ms)\n",
                median(handover), *std::max_element(handover.begin(), handover.end()));
    return 0;
}
