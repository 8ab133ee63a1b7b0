// Building printed documents in memory: a 30-line receipt (target 0.2 ms), the same with a
// 1-megapixel PNG logo (target 40 ms), and a 5,000 x 4 table on 80 mm paper (target 50 ms).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "services/devices/printer_documents.h"
#include "support/number_text.h"

namespace {

// The profile is loaded once, during static initialisation before main runs, and every benchmark
// below shares it.
const CapabilityProfile kProfile = CapabilityProfile::load(QStringLiteral("default"));

// Both receipt benchmarks build this same 30-line cash sale, so their timings differ only by the
// logo.
printdocs::ReceiptRequest receipt30() {
    printdocs::ReceiptRequest r;
    for (int i = 0; i < 30; ++i) {
        const double qty = (i % 3 == 0) ? 0.735 : double(i % 4 + 1);
        r.items.push_back(Json{{"name", "Item number " + std::to_string(i) + " \xe2\x80\x93 beef"},
                               {"qty", qty}, {"price", 120.5 + i}, {"total", qty * (120.5 + i)},
                               {"isWeighted", i % 3 == 0}, {"isDiscounted", i % 5 == 0}, {"originalPrice", 130.0 + i}});
    }
    r.paymentMode = "Cash";
    r.storeName = "Kalvoro Butchery";
    r.total = 12345.5;
    r.cashReceived = 13000;
    r.change = 654.5;
    r.saleId = 4321;
    r.cashierName = "Jane";
    r.moneyFormatter = [](double v) { return toFixed(v, 2); };
    r.transactionTime = "2025-03-30 14:05";
    return r;
}

void BM_Receipt30Lines(benchmark::State& state) {
    const auto r = receipt30();
    PrinterConfig c;
    c.headers[0] = ReceiptLine{"Nairobi Road", true, true, 2};
    c.footers[0] = ReceiptLine{"Thank you", true, false, 1};
    const DateTime now = DateTime::local(2025, 3, 30, 14, 5);
    // Only buildReceipt runs inside the loop. DoNotOptimize keeps its result from being thrown
    // away.
    for (auto _ : state) benchmark::DoNotOptimize(printdocs::buildReceipt(r, c, kProfile, now));
}
BENCHMARK(BM_Receipt30Lines)->Unit(benchmark::kMicrosecond);

void BM_Receipt30LinesWithMegapixelLogo(benchmark::State& state) {
    QTemporaryDir dir;
    QImage logo(1000, 1000, QImage::Format_RGB32);
    logo.fill(Qt::white);
    QPainter p(&logo);
    auto* rng = QRandomGenerator::global();
    // The 400 rectangles have random positions and colours. The logo's PNG size and decode cost
    // therefore vary a little from one run to the next.
    for (int i = 0; i < 400; ++i) p.fillRect(rng->bounded(1000), rng->bounded(1000), 60, 30, QColor::fromRgb(rng->generate()));
    p.end();
    const QString path = dir.filePath("logo.png");
    // The file is saved before the timed loop, so the loop times only what buildReceipt does with
    // logoPath.
    logo.save(path);
    const auto r = receipt30();
    PrinterConfig c;
    c.logoPath = path;
    const DateTime now = DateTime::local(2025, 3, 30, 14, 5);
    for (auto _ : state) benchmark::DoNotOptimize(printdocs::buildReceipt(r, c, kProfile, now));
}
BENCHMARK(BM_Receipt30LinesWithMegapixelLogo)->Unit(benchmark::kMillisecond);

void BM_Table5000x4On80mm(benchmark::State& state) {
    QList<QStringList> rows;
    for (int i = 0; i < 5000; ++i) {
        // Row i holds a name that wraps, i % 97 as the quantity, a zero-padded day from 1 to 28
        // and i * 1.5 as the value. For example, i = 30 gives day 03 and value 45.
        rows.append({QStringLiteral("Product name %1 long enough to wrap").arg(i), QString::number(i % 97),
                     QStringLiteral("2025-03-%1").arg(i % 28 + 1, 2, 10, QLatin1Char('0')), QString::number(i * 1.5)});
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(printdocs::buildTableReport(rows, {"Item", "Qty", "Date", "Value"}, "STOCK LEVELS",
                                                             {6, 2, 2, 2}, PaperWidth::mm80, kProfile));
    }
}
BENCHMARK(BM_Table5000x4On80mm)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // QGuiApplication needs a platform plugin even with no display. Offscreen is therefore set
    // before the application object is created.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
