// Scale frames and label programs at till speed.
#include <benchmark/benchmark.h>

#include <random>

#include "services/devices/label_template.h"
#include "services/devices/scale_connection.h"
#include "services/devices/tspl_builder.h"

namespace {

// 3 slots x 50 frames a second x 60 s = 9,000 CAS frames, cut into chunks of 1 to 64 bytes.
void BM_ScaleFrames(benchmark::State& state) {
    // Fixed seed, so every run cuts the stream into the same chunks.
    std::mt19937 rng(1);
    QByteArray stream;
    // 3,000 lines whose weight steps by 0.25 kg every 500 lines, 1.000 to 2.250; fed to three
    // connections, they make the 9,000 frames.
    for (int i = 0; i < 3000; ++i) stream += "ST,GS,00" + QByteArray::number(1.0 + (i / 500) * 0.25, 'f', 3) + ",kg\r\n";
    QList<QByteArray> chunks;
    // Chunk lengths are 1 to 64 bytes; the last chunk may be shorter, as mid stops at the end.
    for (qsizetype at = 0; at < stream.size();) {
        const int n = 1 + static_cast<int>(rng() % 64);
        chunks.append(stream.mid(at, n));
        at += n;
    }
    qint64 notes = 0;
    for (auto _ : state) {
        // Fresh connections each iteration, so no partial frame carries over between iterations.
        ScaleConnection conns[3] = {ScaleConnection(0), ScaleConnection(1), ScaleConnection(2)};
        for (auto& s : conns) s.config.parsingMethod = ScaleParsingMethod::method2;
        DateTime now = DateTime::local(2024, 3, 5, 10, 0, 0);
        notes = 0;
        int frame = 0;
        for (const QByteArray& chunk : chunks) {
            for (auto& s : conns) notes += s.handleData(chunk, now);
            // The clock moves 20 ms once for each chunk holding a line end, even one holding two.
            if (chunk.contains('\n') && ++frame % 1 == 0) now = now.addMSecs(20);  // 50 Hz
        }
        benchmark::DoNotOptimize(conns[0].grossWeight);
    }
    state.counters["us_per_frame"] =
        benchmark::Counter(9000, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
                           benchmark::Counter::OneK::kIs1000);
    // Notes of the last iteration only, as notes is reset each time, spread over 3 slots and 60 s.
    state.counters["notes_per_slot_per_s"] = static_cast<double>(notes) / 3 / 60;
}
BENCHMARK(BM_ScaleFrames)->Unit(benchmark::kMillisecond);

// 1,000 TSPL labels of a 17-component template.
void BM_TsplLabels(benchmark::State& state) {
    // Sixteen text components at y 25, 40, up to 250, each id being the previous y, plus one
    // barcode make the 17 components.
    LabelTemplate tpl;
    const char* texts[] = {"{{storeName}}", "{{productName}}", "{{productCode}}", "PriceKSH/{{unit}}", "NetWT{{unit}}",
                           "Total KSH", "{{unitPrice}}", "{{weight}}", "{{totalPrice}}", "Sale Date", "Sale Time",
                           "Shelf Date", "{{saleDate}}", "{{saleTime}}", "{{shelfDate}}", "{{footerName}}"};
    int y = 10;
    for (const char* t : texts) {
        LabelComponent c;
        c.id = QString::number(y);
        c.y = y += 15;
        c.data = QString::fromUtf8(t);
        c.properties = Json{{"font", "2"}};
        tpl.components.append(c);
    }
    LabelComponent bc;
    bc.id = QStringLiteral("bc");
    bc.type = LabelComponentType::barcode;
    bc.data = QStringLiteral("{{barcode}}");
    tpl.components.append(bc);
    const DateTime now = DateTime::local(2024, 3, 5, 10, 0, 0);
    const LabelData data = itemLabelData(QStringLiteral("Kalvoro Mart"), QStringLiteral("Beef Steak"), 0.5, 1000, 500,
                                         QStringLiteral("2246810"), QStringLiteral("2246810013757"), QStringLiteral("kg"), now);
    for (auto _ : state) {
        // A new 60 by 40 builder for each of the 1,000 labels, so its construction is timed too.
        for (int i = 0; i < 1000; ++i) benchmark::DoNotOptimize(TsplBuilder(60, 40).buildFromTemplate(tpl, data, 0, now));
    }
}
BENCHMARK(BM_TsplLabels)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
