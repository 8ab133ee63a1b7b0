// Item search on the generated store: one page of 50 as the till asks for it.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "bench_store.h"
#include "models/item.h"
#include "services/database/database_service.h"

namespace {

void searchPage(benchmark::State& state, const char* query, std::optional<qint64> categoryId, qint64 offset) {
    DatabaseService& store = DatabaseService::instance();
    const ItemQuery filter{query ? std::optional(QString::fromUtf8(query)) : std::nullopt, categoryId, offset};
    size_t rows = 0;
    for (auto _ : state) {
        const auto items = store.getItems(50, filter);
        rows = items.size();
        benchmark::DoNotOptimize(items.data());
    }
    state.counters["rows"] = static_cast<double>(rows);
}

// The same page by LIKE alone (without the trigram index), for comparison.
void searchPageLikeOnly(benchmark::State& state, const char* query) {
    SqliteDb& db = DatabaseService::instance().database();
    const QString pattern = QLatin1Char('%') + QString::fromUtf8(query) + QLatin1Char('%');
    size_t rows = 0;
    for (auto _ : state) {
        const auto found = db.query(
            "SELECT * FROM items WHERE name LIKE ? OR code LIKE ? OR barcode LIKE ? "
            "ORDER BY selectionCount DESC, name ASC, code ASC LIMIT 50",
            {pattern, pattern, pattern});
        rows = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["rows"] = static_cast<double>(rows);
}

}  // namespace

// Three letters, all categories: a common word, a rarer piece, digits, and no match at all.
BENCHMARK_CAPTURE(searchPage, common_bee, "bee", std::nullopt, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchPage, common_bee_page3, "bee", std::nullopt, 100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchPage, across_words_f_s, "f s", std::nullopt, 0)->Unit(benchmark::kMillisecond);
// Either side of the switch between reading the trigram hits (1309 of them) and walking the
// order index (2630 hits).
BENCHMARK_CAPTURE(searchPage, hits_1309_t_1, "t 1", std::nullopt, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchPage, hits_2630_e_1, "e 1", std::nullopt, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchPage, digits_123, "123", std::nullopt, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchPage, every_code_itm, "itm", std::nullopt, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchPage, no_match_zqx, "zqx", std::nullopt, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchPage, wildcard_b_e, "b_e", std::nullopt, 0)->Unit(benchmark::kMillisecond);
// Three letters within one category (names only), and a whole category.
BENCHMARK_CAPTURE(searchPage, category_bee, "bee", 7, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchPage, category_no_match_zqx, "zqx", 7, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchPage, category_all, "", 7, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchPage, first_page, nullptr, std::nullopt, 0)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(searchPageLikeOnly, like_only_bee, "bee")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchPageLikeOnly, like_only_no_match_zqx, "zqx")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const QString dataDir = ensureBenchStore();
    DatabaseService::instance().database();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    removeBenchStore(dataDir);
    return 0;
}
