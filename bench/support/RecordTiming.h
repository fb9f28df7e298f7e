#pragma once

// Timing of single pointer records and process runs in the edit-manager
// benchmarks: each repetition times one piece of work in process CPU time
// (the pool threads included), which a busy machine disturbs less than
// wall time, and the repetitions are summarised as median and 95th
// percentile. Included by benchmarks only (needs Google Benchmark).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace TestSupport {

inline double percentile(const std::vector<double>& values, double share)
{
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    return sorted[size_t(share * double(sorted.size() - 1) + 0.5)];
}

inline double p50(const std::vector<double>& values)
{
    return percentile(values, 0.50);
}

inline double p95(const std::vector<double>& values)
{
    return percentile(values, 0.95);
}

inline double processSeconds()
{
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Runs the work once as the repetition's manual time.
template <typename Work>
void timeOnce(benchmark::State& state, Work&& work)
{
    const double start = processSeconds();
    work();
    state.SetIterationTime(processSeconds() - start);
}

// One piece of work per repetition, timed by timeOnce, reported as the
// median and 95th percentile of the repetitions in microseconds; for
// Benchmark::Apply, before the repetitions are set.
inline void timedOnceEach(benchmark::internal::Benchmark* family)
{
    family->Iterations(1)
        ->UseManualTime()
        ->ComputeStatistics("p50", p50)
        ->ComputeStatistics("p95", p95)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMicrosecond);
}

} // namespace TestSupport
