// Rounds that alternate: a floor's round, then each of the runs measured
// against it, then the floor again, ... so that a slow stretch of a loaded
// machine falls on all of them alike. Each round is one iteration of its own
// benchmark; at the end every run's round is divided by the floor's round of
// the same turn, and the program prints the median of those ratios with
// their interquartile range, one line per run:
//
//   ratio: NAME  median 1.42x  IQR 1.38x-1.47x  (15 rounds, 31.2 ms against 22.0 ms)
//
// `./build.sh bench` gathers the "ratio:" lines of every program into one
// table.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace alternating {

// One comparison: the floor's round and the runs measured against it.
struct Turn {
    std::string floor;
    std::vector<std::string> runs;
};

// The quartiles of sorted values, by the nearest rank.
inline double quartile(const std::vector<double> &sorted, std::size_t q) {
    return sorted[(sorted.size() - 1) * q / 4];
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The largest resident set of the process so far, in MB.
inline double peak_rss_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024;
}

class Reporter : public benchmark::ConsoleReporter {
public:
    explicit Reporter(std::vector<Turn> turns)
        : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_None), turns_(std::move(turns)) {}

    // A failed round keeps its place, so that the rounds stay paired.
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration)
                times_[run.run_name.function_name].push_back(run.error_occurred ? -1 : run.GetAdjustedRealTime());
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const Turn &turn : turns_)
            for (const std::string &run : turn.runs) summarize(run, times_[run], times_[turn.floor]);
    }

private:
    void summarize(const std::string &name, const std::vector<double> &run, const std::vector<double> &floor) {
        std::vector<double> ratios, run_times, floor_times;
        for (std::size_t i = 0; i < run.size() && i < floor.size(); ++i)
            if (run[i] > 0 && floor[i] > 0) {
                ratios.push_back(run[i] / floor[i]);
                run_times.push_back(run[i]);
                floor_times.push_back(floor[i]);
            }
        if (ratios.empty()) return;
        std::sort(ratios.begin(), ratios.end());
        char line[512];
        std::snprintf(line, sizeof line,
                      "ratio: %-36s median %.2fx  IQR %.2fx-%.2fx  (%zu rounds, %.1f ms against %.1f ms)\n",
                      name.c_str(), median(ratios), quartile(ratios, 1), quartile(ratios, 3), ratios.size(),
                      median(run_times), median(floor_times));
        GetOutputStream() << line;
    }

    std::vector<Turn> turns_;
    std::map<std::string, std::vector<double>> times_;
};

using Function = std::function<void(benchmark::State &)>;

struct Round {
    std::string name;
    Function function;
};

// Registers `rounds` turns of the floor and its runs, in that order each
// turn, one iteration a round.
inline void register_turns(int rounds, const Round &floor, const std::vector<Round> &runs) {
    for (int i = 0; i < rounds; ++i) {
        benchmark::RegisterBenchmark(floor.name.c_str(), floor.function)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        for (const Round &r : runs)
            benchmark::RegisterBenchmark(r.name.c_str(), r.function)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
    }
}

// Takes --NAME=N out of the arguments (the rest are Google Benchmark's);
// the fallback when it is absent or not a positive number.
inline int take_option(int *argc, char **argv, const char *name, int fallback) {
    const std::size_t length = std::strlen(name);
    int value = fallback;
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        if (std::strncmp(argv[i], name, length) == 0 && argv[i][length] == '=')
            value = std::atoi(argv[i] + length + 1);
        else
            argv[kept++] = argv[i];
    }
    *argc = kept;
    return value > 0 ? value : fallback;
}

// Runs what was registered and prints the ratios of the turns.
inline int run(int argc, char **argv, std::vector<Turn> turns) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Reporter reporter(std::move(turns));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace alternating
