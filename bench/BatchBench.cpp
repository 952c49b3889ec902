// Batches from an SQLite table of labels, through the kdx program as a user
// runs it: one multi-page PDF of every record, and one PNG file per record
// on one thread and on several. The peers of the PNG batch: the zint program
// drawing the same numbers from a file (`zint -b 13 --batch`), and libzint
// writing the same files from the same table. Each program runs through the
// peak-size launcher, which gives its peak memory and CPU seconds as
// counters; the PNG batch's peak memory is taken at 10,000 and 100,000
// records.

#include <sqlite3.h>
#include <unistd.h>
#include <zint.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Benchmarks.h"
#include "Summary.h"

namespace kdx::bench {

namespace fs = std::filesystem;

std::string LabelData(int I) {
    std::string s = std::to_string(400000000000LL + 7919LL * I);
    return s.substr(0, 12);
}

std::string MakeLabelDatabase(const BenchSettings& S, int Records) {
    fs::create_directories(S.WorkDir);
    const std::string path = S.WorkDir + "/labels-" + std::to_string(Records) + ".db";
    fs::remove(path);
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot create " + path);
    sqlite3_exec(db, "CREATE TABLE labels (id INTEGER PRIMARY KEY, ean TEXT NOT NULL); BEGIN", nullptr, nullptr,
                 nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO labels (id, ean) VALUES (?, ?)", -1, &insert, nullptr);
    for (int i = 1; i <= Records; ++i) {
        const std::string ean = LabelData(i);
        sqlite3_bind_int(insert, 1, i);
        sqlite3_bind_text(insert, 2, ean.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    const int rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw std::runtime_error("cannot fill " + path);
    return path;
}

namespace {

constexpr const char* kQuery = "SELECT ean FROM labels ORDER BY id";

// The same numbers as a text file, one a line, for the zint program.
std::string MakeNumbersFile(const BenchSettings& S) {
    const std::string path = S.WorkDir + "/labels.txt";
    std::ofstream out(path);
    for (int i = 1; i <= S.Records; ++i) out << LabelData(i) << "\n";
    return path;
}

// A fresh, empty directory.
void Renew(const std::string& Dir) {
    fs::remove_all(Dir);
    fs::create_directories(Dir);
}

size_t FilesIn(const std::string& Dir) {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(Dir)) n += e.is_regular_file() ? 1 : 0;
    return n;
}

// One PDF page per record, through the printer's PrintBarCode.
void BM_PdfBatch(benchmark::State& State, BenchSettings S, std::string Db) {
    const std::string out = S.WorkDir + "/labels.pdf";
    for (auto _ : State) {
        State.PauseTiming();
        fs::remove(out);
        State.ResumeTiming();
        const int rc = RunProgram({S.Program, "print", "-s", "EAN_13", "--db", Db, "--sql", kQuery, "--field", "ean",
                            "--quality", "300", "-o", out});
        if (rc != 0 || !fs::exists(out)) {
            State.SkipWithError(("kdx print failed with status " + std::to_string(rc)).c_str());
            return;
        }
    }
    State.SetLabel(std::to_string(S.Records) + " pages, " + std::to_string(fs::file_size(out) / 1024) + " KiB");
}

// kdx print of the first Records records of Db, once, with its peak memory.
void BM_PdfMemory(benchmark::State& State, BenchSettings S, std::string Db, int Records) {
    const std::string out = S.WorkDir + "/memory.pdf";
    ProgramRun run;
    for (auto _ : State) {
        run = RunMeasured(S, {S.Program, "print", "-s", "EAN_13", "--db", Db, "--sql",
                              "SELECT ean FROM labels WHERE id <= " + std::to_string(Records) + " ORDER BY id",
                              "--field", "ean", "--quality", "300", "-o", out});
        if (run.Status != 0) {
            State.SkipWithError(("kdx print failed with status " + std::to_string(run.Status)).c_str());
            return;
        }
    }
    run.Count(State);
    fs::remove(out);
}

// Where the PNG files go: a memory file system when there is one, so that
// the figures are the drawing's and the encoder's, not the disk's (creating
// a file on this machine's disk costs about 0.1 ms, more than a label).
std::string PngDirectory(const BenchSettings& S, const std::string& Name) {
    std::error_code ec;
    if (fs::is_directory("/dev/shm", ec)) return "/dev/shm/kdx-bench-" + std::to_string(getpid()) + "-" + Name;
    return S.WorkDir + "/" + Name;
}

// The kdx command of a PNG batch of the label table Db on Jobs threads (0:
// one per core).
std::vector<std::string> PngBatchArgs(const BenchSettings& S, const std::string& Db, const std::string& Dir, int Jobs) {
    return {S.Program, "render", "-s", "EAN_13", "--db", Db, "--sql", kQuery, "--field", "ean", "--density",
            "Medium", "--height", "100", "--jobs", std::to_string(Jobs), "-o", Dir + "/{recno}.png"};
}

// The same batch with bilevel text (--mono): 1-bit files, as Zint writes.
std::vector<std::string> MonoBatchArgs(const BenchSettings& S, const std::string& Db, const std::string& Dir) {
    std::vector<std::string> args = PngBatchArgs(S, Db, Dir, 1);
    args.insert(args.end() - 2, "--mono");
    return args;
}

// Runs a batch program (Args) once per iteration into the fresh directory
// Dir, with its figures as counters; the number of files it wrote, or -1
// (the benchmark skipped) when it failed.
long RunBatch(benchmark::State& State, const BenchSettings& S, const std::string& Dir,
              const std::vector<std::string>& Args) {
    ProgramRun run;
    for (auto _ : State) {
        State.PauseTiming();
        Renew(Dir);
        State.ResumeTiming();
        run = RunMeasured(S, Args);
        if (run.Status != 0) {
            State.SkipWithError((Args[0] + " failed with status " + std::to_string(run.Status)).c_str());
            return -1;
        }
    }
    run.Count(State);
    const auto files = static_cast<long>(FilesIn(Dir));
    State.SetLabel(std::to_string(files) + " files");
    fs::remove_all(Dir);
    return files;
}

// One PNG file per record of Db on Jobs threads.
void BM_PngBatch(benchmark::State& State, BenchSettings S, std::string Db, int Records, int Jobs) {
    const std::string dir = PngDirectory(S, "png");
    const long files = RunBatch(State, S, dir, PngBatchArgs(S, Db, dir, Jobs));
    if (files >= 0 && files != Records) State.SkipWithError(("wrote " + std::to_string(files) + " files").c_str());
}

// One 1-bit PNG file per record of Db, one job.
void BM_MonoBatch(benchmark::State& State, BenchSettings S, std::string Db, int Records) {
    const std::string dir = PngDirectory(S, "mono");
    const long files = RunBatch(State, S, dir, MonoBatchArgs(S, Db, dir));
    if (files >= 0 && files != Records) State.SkipWithError(("wrote " + std::to_string(files) + " files").c_str());
}

// One PNG file per record of another data source (the --db or --lines
// arguments in Source), one job.
void BM_SourceBatch(benchmark::State& State, BenchSettings S, std::vector<std::string> Source, int Records) {
    const std::string dir = PngDirectory(S, "source");
    std::vector<std::string> args = {S.Program, "render", "-s", "EAN_13", "--density", "Medium", "--height", "100",
                                     "-o", dir + "/{recno}.png"};
    args.insert(args.end(), Source.begin(), Source.end());
    const long files = RunBatch(State, S, dir, args);
    if (files >= 0 && files != Records) State.SkipWithError(("wrote " + std::to_string(files) + " files").c_str());
}

// The zint program's batch: one EAN-13 PNG per line of Numbers, named by the
// line number.
void BM_ZintProgramBatch(benchmark::State& State, BenchSettings S, std::string Zint, std::string Numbers) {
    const std::string dir = PngDirectory(S, "zint-program");
    RunBatch(State, S, dir, {Zint, "-b", "13", "--batch", "-i", Numbers, "-o", dir + "/~~~~~~.png"});
}

// libzint writing the same files from the same table on one thread: EAN-13
// at 2 px per module with its text.
void BM_ZintPngBatch(benchmark::State& State, BenchSettings S, std::string Db) {
    const std::string dir = PngDirectory(S, "zint");
    for (auto _ : State) {
        State.PauseTiming();
        Renew(dir);
        State.ResumeTiming();
        sqlite3* db = nullptr;
        sqlite3_open_v2(Db.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* query = nullptr;
        sqlite3_prepare_v2(db, kQuery, -1, &query, nullptr);
        zint_symbol* z = ZBarcode_Create();
        for (int recno = 1; sqlite3_step(query) == SQLITE_ROW; ++recno) {
            const auto* ean = sqlite3_column_text(query, 0);
            ZBarcode_Clear(z);
            z->symbology = BARCODE_EANX;
            z->height = 40;
            const std::string file = dir + "/" + std::to_string(recno) + ".png";
            std::snprintf(z->outfile, sizeof z->outfile, "%s", file.c_str());
            ZBarcode_Encode_and_Print(z, ean, sqlite3_column_bytes(query, 0), 0);
        }
        ZBarcode_Delete(z);
        sqlite3_finalize(query);
        sqlite3_close(db);
    }
    State.SetLabel(std::to_string(FilesIn(dir)) + " files");
    fs::remove_all(dir);
}

// What this machine gives two threads: the same fixed amount of plain
// arithmetic on one thread and split over Threads, for comparison with the
// PNG batch's speed-up.
void BM_Arithmetic(benchmark::State& State, int Threads) {
    constexpr long kSteps = 400'000'000;
    for (auto _ : State) {
        std::vector<std::thread> workers;
        for (int t = 0; t < Threads; ++t)
            workers.emplace_back([Threads] {
                double x = 1.0;
                for (long i = 0; i < kSteps / Threads; ++i) x = x * 1.0000001 + 1e-9;
                benchmark::DoNotOptimize(x);
            });
        for (auto& w : workers) w.join();
    }
}

}  // namespace

void RegisterBatchBenchmarks(const BenchSettings& Settings) {
    if (Settings.Records <= 0) return;
    const std::string db = MakeLabelDatabase(Settings, Settings.Records);
    auto batch = [&](benchmark::internal::Benchmark* b) {
        b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime()->ReportAggregatesOnly(true);
    };
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    batch(benchmark::RegisterBenchmark("batch/pdf", BM_PdfBatch, Settings, db));
    batch(benchmark::RegisterBenchmark("batch/png/jobs1", BM_PngBatch, Settings, db, Settings.Records, 1));
    batch(benchmark::RegisterBenchmark("batch/png/jobs2", BM_PngBatch, Settings, db, Settings.Records, 2));
    if (cores > 2)
        batch(benchmark::RegisterBenchmark("batch/png/all-cores", BM_PngBatch, Settings, db, Settings.Records, 0));
    batch(benchmark::RegisterBenchmark("batch/png-mono/jobs1", BM_MonoBatch, Settings, db, Settings.Records));
    batch(benchmark::RegisterBenchmark("zint-batch/png", BM_ZintPngBatch, Settings, db));
#ifdef KDX_ZINT_PROGRAM
    batch(benchmark::RegisterBenchmark("zint-program/png", BM_ZintProgramBatch, Settings, KDX_ZINT_PROGRAM,
                                       MakeNumbersFile(Settings)));
#endif
    batch(benchmark::RegisterBenchmark("machine/arithmetic/threads1", BM_Arithmetic, 1));
    batch(benchmark::RegisterBenchmark("machine/arithmetic/threads2", BM_Arithmetic, 2));

    // Peak memory at ten times the records: one run each, on one thread and
    // on every core.
    constexpr int kLarge = 100000;
    const std::string large = MakeLabelDatabase(Settings, kLarge);
    const std::string n = std::to_string(Settings.Records), nl = std::to_string(kLarge);
    for (const int jobs : {1, 0}) {
        const std::string suffix = jobs == 1 ? "/jobs1" : "/all-cores";
        for (const auto& [records, file] : {std::pair{Settings.Records, db}, std::pair{kLarge, large}})
            benchmark::RegisterBenchmark(("batch/png-memory/" + std::to_string(records) + suffix).c_str(),
                                         BM_PngBatch, Settings, file, records, jobs)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1)
                ->UseRealTime();
        AddGoal({Goal::Kind::MaxCounterGrowth,
                 "peak memory (max RSS, MiB) of the PNG batch, " + nl + " records over " + n +
                     (jobs == 1 ? ", one job" : ", all cores"),
                 "batch/png-memory/" + nl + suffix, "batch/png-memory/" + n + suffix, "max_rss_MiB", 1.2});
    }

    // kdx print streams: its peak memory at ten times the records.
    for (const int records : {Settings.Records, kLarge})
        benchmark::RegisterBenchmark(("batch/pdf-memory/" + std::to_string(records)).c_str(), BM_PdfMemory, Settings,
                                     large, records)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->UseRealTime();
    AddGoal({Goal::Kind::MaxCounterGrowth, "peak memory (max RSS, MiB) of kdx print, " + nl + " records over " + n,
             "batch/pdf-memory/" + nl, "batch/pdf-memory/" + n, "max_rss_MiB", 1.2});

    AddComparison({"batch/png/jobs1", "zint program", "zint-program/png", 0.5, n + " PNG files, one job", ""});
    AddComparison({"batch/png/jobs2", "zint program", "zint-program/png", 0.3, n + " PNG files, 2 jobs", ""});
    AddComparison({"batch/png-mono/jobs1", "zint program", "zint-program/png", 0.5,
                   n + " 1-bit PNG files (--mono), one job", ""});
    if (cores > 2)
        AddComparison({"batch/png/all-cores", "zint program", "zint-program/png", 0.5, n + " PNG files, all cores",
                       ""});
    AddComparison({"batch/png/jobs1", "libzint", "zint-batch/png", 0, n + " PNG files, one job", ""});
    AddGoal({Goal::Kind::MaxSeconds, n + "-label PDF (kdx print)", "batch/pdf", "", "", 10.0});
    AddGoal({Goal::Kind::MinSpeedup, n + "-PNG batch, 2 threads over 1 (kdx render --jobs)", "batch/png/jobs2",
             "batch/png/jobs1", "", 1.7});
    AddGoal({Goal::Kind::Speedup, "this machine: plain arithmetic, 2 threads over 1", "machine/arithmetic/threads2",
             "machine/arithmetic/threads1", "", 0});
}

void RegisterSourceBatchBenchmarks(const BenchSettings& Settings, const SourceTables& Tables) {
    if (Settings.Records <= 0) return;
    auto once = [&](benchmark::internal::Benchmark* b) {
        b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime()->ReportAggregatesOnly(true);
    };
    const std::string n = std::to_string(Tables.Rows);
    for (const auto& [name, db] : {std::pair{"sqlite", Tables.Sqlite}, std::pair{"postgresql", Tables.PgUri}})
        once(benchmark::RegisterBenchmark(("batch/png-source/" + std::string(name) + "/" + n).c_str(), BM_SourceBatch,
                                          Settings,
                                          std::vector<std::string>{"--db", db, "--sql", kQuery, "--field", "ean"},
                                          Tables.Rows));
    AddComparison({"batch/png-source/postgresql/" + n, "sqlite", "batch/png-source/sqlite/" + n, 0,
                   n + " PNG files, one job", ""});
    // A CSV batch's peak memory at ten times the rows: flat.
    const std::string small = std::to_string(Tables.SmallCsvRows);
    for (const auto& [rows, file] :
         {std::pair{Tables.SmallCsvRows, Tables.SmallCsv}, std::pair{Tables.Rows, Tables.Csv}})
        benchmark::RegisterBenchmark(("batch/png-memory/csv/" + std::to_string(rows)).c_str(), BM_SourceBatch,
                                     Settings, std::vector<std::string>{"--db", file, "--field", "ean"}, rows)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->UseRealTime();
    AddGoal({Goal::Kind::MaxCounterGrowth,
             "peak memory (max RSS, MiB) of the CSV PNG batch, " + n + " rows over " + small,
             "batch/png-memory/csv/" + n, "batch/png-memory/csv/" + small, "max_rss_MiB", 1.2});
}

}  // namespace kdx::bench
