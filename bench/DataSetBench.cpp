// Reading the records of a data set forward, as a batch does: 100,000 rows of
// (id, EAN) from a PostgreSQL server (a throwaway one, on a Unix socket, as
// the tests start it), from an SQLite file and from a CSV file, each opened,
// read to the end through its fields' display texts, and closed.


#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "Benchmarks.h"
#include "Summary.h"
#include "platform/db/DataSets.h"
#include "tests/PgServer.h"

namespace kdx::bench {

namespace {

namespace fs = std::filesystem;

constexpr int kRows = 100000;
constexpr const char* kQuery = "SELECT id, ean FROM labels ORDER BY id";

std::string MakeCsv(const std::string& Dir, int Rows = kRows) {
    const std::string path = Dir + "/read-" + std::to_string(Rows) + ".csv";
    std::ofstream out(path, std::ios::binary);
    out << "id,ean\n";
    for (int i = 1; i <= Rows; ++i) out << i << ',' << LabelData(i) << '\n';
    return path;
}

// The server lives as long as the program (its guard removes it at the end).
test::PgServer& Server() {
    static test::PgServer server;
    return server;
}

// The process's resident memory in KiB.
double ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024.0;
}

// Counter rss_growth_kib: how far resident memory rose above what it was
// at record 1,000 (sampled every 1,000 records), the most of any iteration.
void BM_ReadForward(benchmark::State& State, std::string Database, std::string Sql) {
    long long rows = 0;
    double growth = 0;
    for (auto _ : State) {
        auto data = OpenDataSet(nullptr, Database, Sql, {"", true});
        TField* ean = data->FieldByName("ean");
        rows = 0;
        size_t bytes = 0;
        double base = 0;
        for (; !data->Eof(); data->Next()) {
            bytes += ean->DisplayText().size();
            if (++rows % 1000 == 0) {
                const double now = ResidentKiB();
                if (rows == 1000) base = now;
                growth = std::max(growth, now - base);
            }
        }
        benchmark::DoNotOptimize(bytes);
    }
    if (rows != kRows) State.SkipWithError(("read " + std::to_string(rows) + " rows").c_str());
    State.SetItemsProcessed(State.iterations() * rows);
    State.counters["rss_growth_kib"] = growth;
}

}  // namespace

void RegisterDataSetBenchmarks(const BenchSettings& Settings) {
    if (Settings.Records <= 0) return;
    fs::create_directories(Settings.WorkDir);
    const std::string sqlite = MakeLabelDatabase(Settings, kRows);
    const std::string csv = MakeCsv(Settings.WorkDir);
    Server().Exec("CREATE TABLE labels (id integer PRIMARY KEY, ean text NOT NULL);"
                  "INSERT INTO labels SELECT g, substr((400000000000 + 7919 * g)::text, 1, 12) "
                  "FROM generate_series(1, " + std::to_string(kRows) + ") g; ANALYZE labels");
    auto read = [&](benchmark::internal::Benchmark* b) {
        b->Unit(benchmark::kMillisecond)->Repetitions(Settings.Repetitions)->UseRealTime()->ReportAggregatesOnly(true);
    };
    read(benchmark::RegisterBenchmark("read/postgresql/100000", BM_ReadForward, Server().Uri(), kQuery));
    read(benchmark::RegisterBenchmark("read/sqlite/100000", BM_ReadForward, sqlite, kQuery));
    read(benchmark::RegisterBenchmark("read/csv/100000", BM_ReadForward, csv, ""));
    AddComparison({"read/postgresql/100000", "sqlite", "read/sqlite/100000", 0, "100,000 rows read forward", ""});
    AddComparison({"read/csv/100000", "sqlite", "read/sqlite/100000", 0, "100,000 rows read forward", ""});
    AddGoal({Goal::Kind::MaxCounter, "memory growth (KiB) reading 100,000 rows forward, after the first 1,000",
             "read/", "", "rss_growth_kib", 1024});
    constexpr int kSmallCsv = 10000;
    RegisterSourceBatchBenchmarks(Settings, {kRows, Server().Uri(), sqlite, csv, kSmallCsv,
                                             MakeCsv(Settings.WorkDir, kSmallCsv)});
}

}  // namespace kdx::bench
