// Writes a benchmark store into a data folder: kalvoro_bench_store DIR [items sales lines]
#include <QCoreApplication>
#include <cstdio>

#include "bench_store.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DATA_DIR [items sales lines]\n", argv[0]);
        return 2;
    }
    BenchStoreParams p;
    if (argc >= 5) {
        p.items = std::atoi(argv[2]);
        p.sales = std::atoi(argv[3]);
        p.saleLines = std::atoi(argv[4]);
    }
    generateBenchStore(QString::fromLocal8Bit(argv[1]), p);
    return 0;
}
