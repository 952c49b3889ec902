/*
 * Turns benchmark results into the summary. The reporter keeps the median real time and the
 * counters of each benchmark, by name. AddComparison and AddGoal collect rows while the benchmarks
 * register. WriteSummary runs after all benchmarks: it looks up each row's names among the
 * medians, builds a Markdown table of peer comparisons and a second table of goals, also writes
 * the comparison rows as JSON, and counts the targets that fail. Registration must come before
 * WriteSummary, since the lists are read only then.
 */
#include "Summary.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

namespace kdx::bench {

namespace {

// Function-local statics, filled while benchmarks register and read once by WriteSummary; the
// order of filling is the order of the table rows.
std::vector<Comparison>& Comparisons() {
    static std::vector<Comparison> rows;
    return rows;
}

std::vector<Goal>& Goals() {
    static std::vector<Goal> goals;
    return goals;
}

// A time for people: microseconds below a tenth of a second, else seconds.
std::string Time(double Ns) {
    char buf[64];
    // 1e8 ns is a tenth of a second: 2.5e9 ns prints "2.50 s" and 5e7 ns prints "50000.00 µs".
    if (Ns >= 1e8)
        std::snprintf(buf, sizeof buf, "%.2f s", Ns / 1e9);
    else
        std::snprintf(buf, sizeof buf, "%.2f µs", Ns / 1e3);
    return buf;
}

std::string Fixed(double V, int Digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", Digits, V);
    return buf;
}

std::string JsonString(const std::string& S) {
    std::string out = "\"";
    for (char c : S) {
        // Only a quote or a backslash gets a backslash put before it; every other character is
        // copied as it is.
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

void AddComparison(Comparison Row) { Comparisons().push_back(std::move(Row)); }
void AddGoal(Goal G) { Goals().push_back(std::move(G)); }

SummaryReporter::SummaryReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

void SummaryReporter::ReportRuns(const std::vector<Run>& Reports) {
    // The console table is printed first; the medians are then gathered from the same runs.
    ConsoleReporter::ReportRuns(Reports);
    for (const Run& run : Reports) {
        // Failed runs leave no median, so any target that uses them later shows "not run".
        if (run.error_occurred) continue;
        // The median of the repetitions; a single repetition stands for itself.
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
        if (!median && !single) continue;
        Median m;
        // GetAdjustedRealTime is in the run's time unit, and the multiplier is units per second,
        // so 250 ms gives 250 × 1e9 / 1e3 = 2.5e8 ns.
        m.RealNs = run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
        for (const auto& [name, counter] : run.counters) m.Counters[name] = counter.value;
        // A later run of the same name replaces the earlier entry.
        FMedians[run.run_name.function_name] = m;
    }
}

int WriteSummary(const std::string& Dir, const SummaryReporter& Results) {
    const auto& medians = Results.Medians();
    auto find = [&](const std::string& Name) -> const SummaryReporter::Median* {
        const auto it = medians.find(Name);
        return it == medians.end() ? nullptr : &it->second;
    };
    int failed = 0;

    std::ostringstream md, json;
    md << "| Benchmark | Image | Ours | Peer | Peer time | Ours / peer | Target | Allocations per drawing | "
          "memset of our image / peer |\n"
       << "|---|---|---:|---|---:|---:|---|---:|---:|\n";
    json << "[\n";
    bool firstJson = true;
    for (const Comparison& c : Comparisons()) {
        const auto* ours = find(c.Ours);
        const auto* peer = find(c.PeerBench);
        std::string target = "—";
        // A row with a target that lacks either figure counts as failed; a row without a target is
        // shown but never fails.
        if (!ours || !peer) {
            md << "| " << c.Ours << " | " << c.Image << " | " << (ours ? Time(ours->RealNs) : "not run") << " | "
               << c.Peer << " | " << (peer ? Time(peer->RealNs) : "not run") << " | — | "
               << (c.MaxRatio > 0 ? "≤ " + Fixed(c.MaxRatio, 1) + ": no figures" : "—") << " | — | — |\n";
            if (c.MaxRatio > 0) ++failed;
            continue;
        }
        // A ratio below 1 means ours is faster: 40 µs against 80 µs gives 0.50.
        const double ratio = ours->RealNs / peer->RealNs;
        if (c.MaxRatio > 0) {
            const bool holds = ratio <= c.MaxRatio;
            if (!holds) ++failed;
            target = "≤ " + Fixed(c.MaxRatio, 1) + (holds ? " holds" : " **missed**");
        }
        std::string allocs = "—";
        if (const auto it = ours->Counters.find("allocs"); it != ours->Counters.end()) allocs = Fixed(it->second, 1);
        std::string floor = "—";
        // The floor column is the memset time over the peer's time: 20 µs over 80 µs shows 0.25.
        if (const auto* f = c.FloorBench.empty() ? nullptr : find(c.FloorBench))
            floor = Fixed(f->RealNs / peer->RealNs, 2);
        md << "| " << c.Ours << " | " << c.Image << " | " << Time(ours->RealNs) << " | " << c.Peer << " | "
           << Time(peer->RealNs) << " | " << Fixed(ratio, 2) << " | " << target << " | " << allocs << " | " << floor
           << " |\n";
        json << (firstJson ? "" : ",\n") << "  {\"name\": " << JsonString(c.Ours)
             << ", \"ours_ns\": " << Fixed(ours->RealNs, 1) << ", \"peer\": " << JsonString(c.Peer)
             << ", \"peer_ns\": " << Fixed(peer->RealNs, 1) << ", \"ratio\": " << Fixed(ratio, 4) << "}";
        firstJson = false;
    }
    json << "\n]\n";

    if (!Goals().empty()) {
        md << "\n| Target | Figure | Limit | Holds |\n|---|---:|---:|---|\n";
        for (const Goal& g : Goals()) {
            std::string figure = "not run", limit;
            bool holds = false;
            switch (g.Type) {
                case Goal::Kind::MaxSeconds:
                    limit = "≤ " + Fixed(g.Limit, 1) + " s";
                    if (const auto* m = find(g.Bench)) {
                        figure = Time(m->RealNs);
                        // Limit is in seconds and RealNs in nanoseconds: a 3 s limit holds up to
                        // 3e9 ns.
                        holds = m->RealNs <= g.Limit * 1e9;
                    }
                    break;
                case Goal::Kind::MinSpeedup:
                case Goal::Kind::Speedup:
                    limit = g.Type == Goal::Kind::Speedup ? "for reference" : "≥ " + Fixed(g.Limit, 2) + " x";
                    if (const auto* m = find(g.Bench), *base = find(g.Baseline); m && base) {
                        // Baseline over Bench: 300 ms against 100 ms shows 3.00 x, so larger is
                        // better.
                        const double speedup = base->RealNs / m->RealNs;
                        figure = Fixed(speedup, 2) + " x (" + Time(base->RealNs) + " / " + Time(m->RealNs) + ")";
                        // Speedup holds whenever both figures exist; MinSpeedup also needs the
                        // figure to reach the limit.
                        holds = g.Type == Goal::Kind::Speedup || speedup >= g.Limit;
                    }
                    break;
                case Goal::Kind::Time:
                    limit = "for reference";
                    if (const auto* m = find(g.Bench)) {
                        figure = Time(m->RealNs);
                        holds = true;
                    }
                    break;
                case Goal::Kind::MaxGrowth:
                    limit = "≤ " + Fixed(g.Limit, 1) + " x";
                    if (const auto* m = find(g.Bench), *base = find(g.Baseline); m && base) {
                        // Bench over Baseline: 1.2 s at the larger input against 100 ms gives
                        // 12.00 x, which is within a 13.0 limit.
                        const double growth = m->RealNs / base->RealNs;
                        figure = Fixed(growth, 2) + " x (" + Time(m->RealNs) + " / " + Time(base->RealNs) + ")";
                        holds = growth <= g.Limit;
                    }
                    break;
                case Goal::Kind::MaxCounterGrowth: {
                    limit = "≤ " + Fixed(g.Limit, 1) + " x";
                    const auto counter = [&](const std::string& Name) {
                        const auto* m = find(Name);
                        // -1 marks a missing benchmark or a missing counter.
                        if (!m) return -1.0;
                        const auto it = m->Counters.find(g.Counter);
                        return it == m->Counters.end() ? -1.0 : it->second;
                    };
                    // The test b > 0 also keeps the division off zero; 240 MiB over 200 MiB gives
                    // 1.20 x.
                    if (const double a = counter(g.Bench), b = counter(g.Baseline); a >= 0 && b > 0) {
                        figure = Fixed(a / b, 2) + " x (" + Fixed(a, 1) + " / " + Fixed(b, 1) + ")";
                        holds = a / b <= g.Limit;
                    }
                    break;
                }
                case Goal::Kind::MaxCounter: {
                    limit = "≤ " + Fixed(g.Limit, 0);
                    double worst = -1;
                    for (const auto& [name, m] : medians) {
                        // rfind at position 0 is a prefix test: a Bench of "draw/" matches every
                        // name that starts with it.
                        if (name.rfind(g.Bench, 0) != 0) continue;
                        if (const auto it = m.Counters.find(g.Counter); it != m.Counters.end())
                            worst = std::max(worst, it->second);
                    }
                    // worst stays -1 when no matching benchmark has the counter, and the goal then
                    // fails.
                    if (worst >= 0) {
                        figure = "at most " + Fixed(worst, 1);
                        holds = worst <= g.Limit;
                    }
                    break;
                }
            }
            // Reference kinds still count as failed when their benchmark has no figure, even
            // though their verdict shows a dash.
            if (!holds) ++failed;
            const bool reference = g.Type == Goal::Kind::Speedup || g.Type == Goal::Kind::Time;
            const char* verdict = reference ? "—" : holds ? "holds" : "**missed**";
            md << "| " << g.What << " | " << figure << " | " << limit << " | " << verdict << " |\n";
        }
    }

    const std::string table = md.str();
    std::cout << "\n" << table << "\n";
    // The file streams are temporaries, closed at the end of each statement; Dir must already
    // exist, which main ensures by creating it.
    std::ofstream(Dir + "/summary.md")
        << "# Benchmark summary\n\nMedians of the repetitions, real time. The last column is the time a memset "
           "of our image takes as a share of the peer's: where it exceeds a target ratio, no drawing of that "
           "image can meet the target.\n\n"
        << table;
    std::ofstream(Dir + "/summary.json") << json.str();
    std::cout << "wrote " << Dir << "/summary.md and " << Dir << "/summary.json\n";
    // The count covers every comparison row that has a target and every goal, reference goals
    // included.
    return failed;
}

}  // namespace kdx::bench
