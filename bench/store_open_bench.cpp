// Opening a new store: the file, the schema and the first settings, in a fresh folder each time.
// Reported: median and maximum per opening.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <vector>

#include "platform/app_paths.h"
#include "platform/install_settings.h"
#include "services/database/database_service.h"

namespace {

void BM_newStoreOpening(benchmark::State& state) {
    // Set once, before the first opening, so that every fresh store below opens with the same
    // starting PIN.
    InstallSettings::setInitialAdminPin(QStringLiteral("1234"));
    std::vector<double> ms;
    for (auto _ : state) {
        // A new, empty folder on each iteration. It is removed when `folder` goes out of scope at
        // the end of the loop body.
        QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/kalvoro-open-XXXXXX"));
        AppPaths::setDataDir(folder.path());
        // The reset comes after the folder switch, so the next instance() opens in the new folder.
        DatabaseService::resetForTests();
        QElapsedTimer t;
        t.start();
        // This is the timed step: it creates the service and opens its database.
        DatabaseService::instance().database();
        const double took = t.nsecsElapsed() / 1e6;
        // SetIterationTime takes seconds, so a 45 ms opening is reported as 0.045.
        state.SetIterationTime(took / 1000);
        ms.push_back(took);
        // This runs while the folder still exists, so the store is let go before the folder is
        // deleted.
        DatabaseService::resetForTests();
    }
    AppPaths::setDataDir(QString());
    std::sort(ms.begin(), ms.end());
    // With 20 iterations this reads index 10, the upper of the two middle values.
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["max_ms"] = ms.back();
}
BENCHMARK(BM_newStoreOpening)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
