#pragma once
// The console report, followed by one line per pair of benchmarks that compares ours
// with a baseline measured in the same run: "name: 0.84 x" is our time per iteration
// over the baseline's (below 1 is faster). Repetitions of a benchmark are averaged.
// The time compared is wall time, or the benchmark thread's processor time when the
// reporter is made with Clock::kProcessor (the other programs of a loaded machine then
// stay out of the ratio); a pair may name its own clock (a frame whose work runs on a
// driver's threads is timed by the wall).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    enum class Clock { kWall, kProcessor };

    explicit RatioReporter(Clock clock = Clock::kWall)
        : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular), m_clock(clock) {}

    // `ours` and `baseline` are benchmark names as reported, arguments included.
    void addPair(std::string name, std::string ours, std::string baseline) {
        addPair(std::move(name), std::move(ours), std::move(baseline), m_clock);
    }
    void addPair(std::string name, std::string ours, std::string baseline, Clock clock) {
        m_pairs.push_back(Pair{std::move(name), std::move(ours), std::move(baseline), clock});
    }

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
            Timing& timing = m_timings[run.benchmark_name()];
            timing.wallPerIteration += run.real_accumulated_time / double(run.iterations);
            timing.processorPerIteration += run.cpu_accumulated_time / double(run.iterations);
            ++timing.runs;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        printRatios();
    }

    // The mean time per iteration of each benchmark run so far, and the way back in for
    // timings measured elsewhere (a benchmark run in a child process).
    std::map<std::string, double> meanTimings() const {
        std::map<std::string, double> means;
        for (const auto& [benchmark, timing] : m_timings) means[benchmark] = meanSeconds(benchmark, m_clock);
        return means;
    }
    void addTiming(const std::string& benchmark, double secondsPerIteration) {
        Timing& timing = m_timings[benchmark];
        timing.wallPerIteration += secondsPerIteration;
        timing.processorPerIteration += secondsPerIteration;
        ++timing.runs;
    }

    // The ratio lines alone, for a reporter whose timings all came through addTiming.
    void printRatios() {
        std::ostream& out = GetOutputStream();
        for (const Pair& pair : m_pairs) {
            const double ours = meanSeconds(pair.ours, pair.clock);
            const double baseline = meanSeconds(pair.baseline, pair.clock);
            char line[256];
            if (ours > 0 && baseline > 0) {
                std::snprintf(line, sizeof line, "%s: %.2f x\n", pair.name.c_str(), ours / baseline);
            } else {
                std::snprintf(line, sizeof line, "%s: not run\n", pair.name.c_str());
            }
            out << line;
        }
        out.flush();
    }

private:
    struct Pair {
        std::string name;
        std::string ours;
        std::string baseline;
        Clock clock;
    };
    struct Timing {
        double wallPerIteration = 0;
        double processorPerIteration = 0;
        int runs = 0;
    };

    double meanSeconds(const std::string& benchmark, Clock clock) const {
        auto found = m_timings.find(benchmark);
        if (found == m_timings.end()) return 0;
        const Timing& timing = found->second;
        return (clock == Clock::kProcessor ? timing.processorPerIteration : timing.wallPerIteration) /
               timing.runs;
    }

    Clock m_clock;
    std::vector<Pair> m_pairs;
    std::map<std::string, Timing> m_timings;
};

}  // namespace bench
