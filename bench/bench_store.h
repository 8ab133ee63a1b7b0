#pragma once
#include <QString>
#include <QtGlobal>

#include "support/date_time.h"

// Sizes of the generated benchmark store; the defaults are the store the targets refer to.
struct BenchStoreParams {
    int items = 100000;
    int categories = 50;
    int autoBuildItems = 1000;  // items built from a component at a sale
    int batches = 200000;
    int sales = 300000;
    int saleLines = 1000000;  // each with one batch link
    int members = 20000;
    int ledgerEntries = 100000;
    int auditRows = 50000;
    int cashiers = 10;
    int conversions = 0;     // breakdowns of two outputs each, over the last 30 days
    int valueAdditions = 0;  // runs of two inputs each, over the last 30 days
    quint32 seed = 20240305;

    QString key() const;  // names the cached copy
};

// Creates a complete store (schema through DatabaseService, then bulk rows) in dataDir.
// Deterministic for the same parameters.
void generateBenchStore(const QString& dataDir, const BenchStoreParams& params = {});

// A fresh data folder holding a copy of the generated store, made once per parameter set
// and kept under $KALVORO_BENCH_CACHE (default: bench-store/ beside the benchmark program).
// Points AppPaths, the preferences, the clock and DatabaseService at it; the caller owns the
// folder (removeBenchStore when done).
QString ensureBenchStore(const BenchStoreParams& params = {});
// The time the generated store was made at; its records lie before it.
DateTime benchStoreNow();
void removeBenchStore(const QString& dataDir);

// Item codes and barcodes of the generated store, for benchmarks that scan or sell.
QString benchItemCode(int itemId);
QString benchItemBarcode(int itemId);
// Item ids by kind: counted, weighed and auto-build items of the default layout.
int benchCountedItemId(int n);
int benchWeighedItemId(int n);
int benchAutoBuildItemId(int n);
