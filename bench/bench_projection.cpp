// The vertical display projection: texture columns per second at 1024 rows
// for each filtering, beside a plain scalar four-tap loop over tables of the
// same shape (the cubic reference) and a memcpy of one row set (the floor).
// A 4096-point real transform on the mel scale over the whole spectrum with
// the coarser levels allowed, as a zoomed-out texture thread would project.

#include "core/Convert.h"
#include "pluginapi/SamplingFormat.h"
#include "bench/support/SignalFixtures.h"
#include "core/TransformSettings.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kRows = 1024;
constexpr int kSize = 4096;
constexpr int kColumns = 64; // rotated through, 1 MiB of columns

struct Setup
{
    SamplingFormat format = TestSupport::makeFormat(1);
    TransformSettings transform;
    std::vector<std::vector<float>> columns;
    std::vector<float> rows = std::vector<float>(kRows, 0.0f);

    Setup()
    {
        transform.size = kSize;
        transform.overlap = 4;
        transform.zeroPadding = 1;

        // Level 0 from random magnitudes, each coarser level the pairwise
        // means of the one before, the top bin last.
        std::mt19937 gen(7);
        std::uniform_real_distribution<float> dist(0.0f, 1.0f);
        const int half = kSize / 2;
        for (int c = 0; c < kColumns; ++c) {
            std::vector<float> column(size_t(kSize), 0.0f);
            for (int i = 0; i < half; ++i)
                column[size_t(i)] = dist(gen);
            int from = 0;
            int to = half;
            for (int n = half / 2; n >= 1; n /= 2) {
                for (int i = 0; i < n; ++i)
                    column[size_t(to + i)] = 0.5f * (column[size_t(from + 2 * i)] + column[size_t(from + 2 * i + 1)]);
                from = to;
                to += n;
            }
            column[size_t(kSize - 1)] = dist(gen);
            columns.push_back(std::move(column));
        }
    }
};

Setup& setup()
{
    static Setup s;
    return s;
}

void BM_ProjectRows(benchmark::State& state)
{
    Setup& s = setup();
    Convert convert(&s.format, &s.transform, Convert::TimeSamples, Convert::PowerNormalized, Convert::FreqHertz,
                    Convert::ScaleMel, int(state.range(0)));
    const Area area{0.0, 0.0, 1000.0, s.format.sampleRate / 2.0};
    convert.setProjection(area, QSize(512, kRows), true, nullptr, {1.0f, 1.0f});
    int c = 0;
    for (auto _ : state) {
        convert.projectRows(s.columns[size_t(c)].data(), s.rows.data());
        benchmark::DoNotOptimize(s.rows.data());
        benchmark::ClobberMemory();
        c = (c + 1) % kColumns;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(state.range(0) == 0 ? "raw" : state.range(0) == 1 ? "linear" : "cubic");
}
BENCHMARK(BM_ProjectRows)->Arg(Convert::FilteringRaw)->Arg(Convert::FilteringLinear)->Arg(Convert::FilteringCubic);

// The scalar reference: four taps per row through ascending index tables.
void BM_ScalarFourTapReference(benchmark::State& state)
{
    Setup& s = setup();
    std::vector<int> index[4];
    std::vector<float> weight[4];
    for (int k = 0; k < 4; ++k) {
        index[k].resize(kRows);
        weight[k].assign(kRows, 0.25f);
    }
    for (int r = 0; r < kRows; ++r) {
        const int base = std::min(r * 2, kSize / 2 - 3);
        for (int k = 0; k < 4; ++k)
            index[k][size_t(r)] = base + k;
    }
    int c = 0;
    for (auto _ : state) {
        const float* column = s.columns[size_t(c)].data();
        float* rows = s.rows.data();
        for (int r = 0; r < kRows; ++r) {
            rows[r] = weight[0][size_t(r)] * column[index[0][size_t(r)]]
                + weight[1][size_t(r)] * column[index[1][size_t(r)]]
                + weight[2][size_t(r)] * column[index[2][size_t(r)]]
                + weight[3][size_t(r)] * column[index[3][size_t(r)]];
        }
        benchmark::DoNotOptimize(rows);
        benchmark::ClobberMemory();
        c = (c + 1) % kColumns;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScalarFourTapReference);

void BM_MemcpyRowsReference(benchmark::State& state)
{
    Setup& s = setup();
    int c = 0;
    for (auto _ : state) {
        std::memcpy(s.rows.data(), s.columns[size_t(c)].data(), kRows * sizeof(float));
        benchmark::DoNotOptimize(s.rows.data());
        benchmark::ClobberMemory();
        c = (c + 1) % kColumns;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MemcpyRowsReference);

} // namespace

BENCHMARK_MAIN();
