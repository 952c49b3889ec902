// The benchmark program: runs every benchmark (or those --benchmark_filter
// picks) and writes the comparison table.
//
//   kdx_bench [--summary-dir=DIR] [--kdx=PROGRAM] [--records=N] [--quick]
//             [Google Benchmark options]

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "Benchmarks.h"
#include "Summary.h"

int main(int argc, char** argv) {
    using namespace kdx::bench;
    // Initialize removes the Google Benchmark flags it knows from argv, so the loop below sees
    // only this program's own options and rejects anything else with status 2.
    benchmark::Initialize(&argc, argv);

    BenchSettings settings;
    // The defaults come from preprocessor definitions; --kdx replaces the program.
    settings.Program = KDX_PROGRAM;
    settings.PeakRss = KDX_PEAK_RSS;
    settings.SampleForm = KDX_SAMPLE_FORM;
    std::string dir = "build/bench";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char* Prefix) { return arg.substr(std::strlen(Prefix)); };
        if (arg.rfind("--summary-dir=", 0) == 0) {
            dir = value("--summary-dir=");
        } else if (arg.rfind("--kdx=", 0) == 0) {
            settings.Program = value("--kdx=");
        } else if (arg.rfind("--records=", 0) == 0) {
            // stoi throws on a value that is not a number, which ends the program.
            settings.Records = std::stoi(value("--records="));
        } else if (arg == "--quick") {
            settings.Repetitions = 3;
            settings.MinTime = 0.02;
        } else {
            std::cerr << "kdx_bench: unknown argument " << arg << "\n";
            return 2;
        }
    }
    std::filesystem::create_directories(dir);
    // Set after parsing so that the work directory follows --summary-dir.
    settings.WorkDir = dir + "/work";

    // Every benchmark is registered before the run; the filter then picks among them.
    RegisterDrawBenchmarks(settings);
    RegisterBatchBenchmarks(settings);
    RegisterFormBenchmarks(settings);
    RegisterReportBenchmarks(settings);
    RegisterDataSetBenchmarks(settings);

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const int missed = WriteSummary(dir, reporter);
    if (missed > 0) std::cout << missed << " target(s) missed\n";
    // Missed targets are printed, but the exit status stays 0.
    return 0;
}
