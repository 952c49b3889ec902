// A label report through the kdx program as a user runs it: `kdx report` with
// the sample form (title, page header, a 40 mm detail band per product with
// name, price, an EAN-13 and a Code 39) into a PDF at 600 dots per inch, over
// a products table of 10,000 and of 100,000 records. Each run's peak
// resident set size is taken from the kernel (wait4) as the counter
// max_rss_MiB; the summary holds the time of 10,000 labels to 3 s and the
// peak at 100,000 to 1.2 x the peak at 10,000 (memory that does not grow
// with the records).

#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "Benchmarks.h"
#include "Summary.h"

namespace kdx::bench {

namespace {

namespace fs = std::filesystem;

constexpr int kSmall = 10000;
constexpr int kLarge = 100000;
constexpr double kMaxSeconds = 3.0;
constexpr double kMaxRssGrowth = 1.2;

// An EAN-13 with its check digit for record I: in-store prefix 2.
std::string Ean(int I) {
    std::string digits = std::to_string(200000000000LL + I);
    int sum = 0;
    for (size_t k = 0; k < digits.size(); ++k) sum += (digits[k] - '0') * (k % 2 ? 3 : 1);
    return digits + char('0' + (10 - sum % 10) % 10);
}

// The sample form's table, products(id, ean, part, name, price), with
// Records rows; made once per run of the benchmark program.
std::string MakeProducts(const BenchSettings& S, int Records) {
    fs::create_directories(S.WorkDir);
    const std::string path = S.WorkDir + "/products-" + std::to_string(Records) + ".db";
    fs::remove(path);
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot create " + path);
    sqlite3_exec(db,
                 "CREATE TABLE products (id INTEGER PRIMARY KEY, ean TEXT NOT NULL, part TEXT NOT NULL,"
                 " name TEXT NOT NULL, price REAL); BEGIN",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO products VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr);
    for (int i = 1; i <= Records; ++i) {
        const std::string ean = Ean(i), part = "P-" + std::to_string(i), name = "Product " + std::to_string(i);
        sqlite3_bind_int(insert, 1, i);
        sqlite3_bind_text(insert, 2, ean.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, part.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 5, (i % 1000) / 100.0);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    const int rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw std::runtime_error("cannot fill " + path);
    return path;
}

void BM_Report(benchmark::State& State, BenchSettings S, int Records) {
    const std::string db = MakeProducts(S, Records);
    const std::string out = S.WorkDir + "/report.pdf";
    ProgramRun run;
    for (auto _ : State) {
        State.PauseTiming();
        fs::remove(out);
        State.ResumeTiming();
        run = RunMeasured(S, {S.Program, "report", S.SampleForm, "--db", db, "-o", out});
        if (run.Status != 0 || run.PeakKiB <= 0 || !fs::exists(out)) {
            State.SkipWithError(("kdx report failed with status " + std::to_string(run.Status)).c_str());
            return;
        }
    }
    run.Count(State);
    State.SetLabel(std::to_string(fs::file_size(out) >> 20) + " MiB of PDF");
    fs::remove(out);
    fs::remove(db);
}

}  // namespace

void RegisterReportBenchmarks(const BenchSettings& Settings) {
    if (Settings.Records <= 0) return;  // the batches are off
    const std::string small = "report/pdf/" + std::to_string(kSmall), large = "report/pdf/" + std::to_string(kLarge);
    benchmark::RegisterBenchmark(small.c_str(), BM_Report, Settings, kSmall)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(3)
        ->UseRealTime()
        ->ReportAggregatesOnly(true);
    // About ten times as long: one run.
    benchmark::RegisterBenchmark(large.c_str(), BM_Report, Settings, kLarge)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->UseRealTime();

    AddGoal({Goal::Kind::MaxSeconds, "10,000-label report to PDF at 600 dpi (kdx report, sample form)", small, "",
             "", kMaxSeconds});
    AddGoal({Goal::Kind::Time, "100,000-label report to PDF at 600 dpi", large, "", "", 0});
    AddGoal({Goal::Kind::MaxCounterGrowth, "peak memory (max RSS, MiB) of the report: 100,000 labels over 10,000",
             large, small, "max_rss_MiB", kMaxRssGrowth});
}

}  // namespace kdx::bench
