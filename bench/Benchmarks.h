#pragma once
// Registration of the benchmark families (called by main before running).

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace kdx::bench {

struct BenchSettings {
    int Repetitions = 10;  // medians are taken over these
    double MinTime = 0.1;  // seconds per repetition of a short benchmark
    std::string Program;     // the kdx program, for the batches
    std::string PeakRss;     // the launcher that measures a program's peak memory
    std::string SampleForm;  // samples/labels.kfm, for the report
    std::string WorkDir;     // scratch space for the batches
    int Records = 10000;     // rows of the batch table (0: no batches, no report)
};

// Runs a program (Args[0], a path) and waits: its exit status, -1 when it
// could not run or a signal ended it.
int RunProgram(const std::vector<std::string>& Args);

// What the peak-size launcher learns of a program it ran.
struct ProgramRun {
    int Status = -1;
    long PeakKiB = -1;  // peak resident set size
    double UserSeconds = 0, SystemSeconds = 0;
    // As the counters max_rss_MiB, user_s and sys_s of the benchmark.
    void Count(benchmark::State& State) const;
};
// Runs Args through the launcher (see PeakRss.cpp).
ProgramRun RunMeasured(const BenchSettings& S, const std::vector<std::string>& Args);

// Twelve digits for label record I (the encoder adds the check digit), and
// an SQLite file whose table labels (id, ean) holds Records of them.
std::string LabelData(int I);
std::string MakeLabelDatabase(const BenchSettings& S, int Records);

void RegisterDrawBenchmarks(const BenchSettings& Settings);
void RegisterBatchBenchmarks(const BenchSettings& Settings);
void RegisterFormBenchmarks(const BenchSettings& Settings);
void RegisterReportBenchmarks(const BenchSettings& Settings);
void RegisterDataSetBenchmarks(const BenchSettings& Settings);

// The same label rows (id, ean) in every source, for the batches by source.
struct SourceTables {
    int Rows = 0;
    std::string PgUri, Sqlite, Csv;  // table labels; Csv: a file of Rows rows
    int SmallCsvRows = 0;
    std::string SmallCsv;
};
// 100,000 PNG files from PostgreSQL against SQLite; a CSV batch's peak memory.
void RegisterSourceBatchBenchmarks(const BenchSettings& Settings, const SourceTables& Tables);

}  // namespace kdx::bench
