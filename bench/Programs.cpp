/*
 * Starts programs for the benchmarks and gathers their figures. RunProgram spawns a program and
 * waits for it. RunMeasured runs the program through the peak-RSS launcher and reads the three
 * figures the launcher leaves in a file. Count hands those figures to Google Benchmark as
 * counters.
 */
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "Benchmarks.h"

extern char** environ;

namespace kdx::bench {

int RunProgram(const std::vector<std::string>& Args) {
    std::vector<char*> argv;
    for (const auto& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ProgramRun RunMeasured(const BenchSettings& S, const std::vector<std::string>& Args) {
    const std::string figures = S.WorkDir + "/peak-rss";
    // Removed first so that a run whose launcher writes nothing cannot pick up the figures of an
    // earlier run.
    std::filesystem::remove(figures);
    std::vector<std::string> all = {S.PeakRss, figures};
    all.insert(all.end(), Args.begin(), Args.end());
    ProgramRun run;
    run.Status = RunProgram(all);
    std::ifstream(figures) >> run.PeakKiB >> run.UserSeconds >> run.SystemSeconds;
    return run;
}

void ProgramRun::Count(benchmark::State& State) const {
    State.counters["max_rss_MiB"] = static_cast<double>(PeakKiB) / 1024.0;
    State.counters["user_s"] = UserSeconds;
    State.counters["sys_s"] = SystemSeconds;
}

}  // namespace kdx::bench
