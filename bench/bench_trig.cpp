// Sine and cosine of one angle: the long way alone, the short way alone
// (which declines near a rounding boundary), and the functions the arcs call
// (the short way, the long way where it declines). Angles as the arcs make
// them from old angles in degrees: /0 ordinary ones (random floats within
// two turns each way), /1 multiples of 90 degrees (tiny sines and cosines).
#include "kit/TrigExact.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <random>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;

const std::vector<double>& Angles(bool rightAngles) {
    static const std::array<std::vector<double>, 2> sets = [] {
        std::vector<double> ordinary, right;
        std::mt19937_64 gen(5);
        std::uniform_real_distribution<float> degrees(-720.0f, 720.0f);
        for (int i = 0; i < 4096; ++i) ordinary.push_back(static_cast<double>(degrees(gen)) / 180.0 * kPi);
        for (int i = 0; i < 4096; ++i) right.push_back(static_cast<double>((i % 17 - 8) * 90) / 180.0 * kPi);
        return std::array<std::vector<double>, 2>{ordinary, right};
    }();
    return sets[rightAngles ? 1 : 0];
}

template <typename F>
void Run(benchmark::State& state, F&& f) {
    const std::vector<double>& angles = Angles(state.range(0) != 0);
    size_t i = 0;
    for (auto _ : state) {
        double s = 0, c = 0;
        f(angles[i], s, c);
        benchmark::DoNotOptimize(s);
        benchmark::DoNotOptimize(c);
        i = (i + 1) % angles.size();
    }
}

void BM_TrigLongWay(benchmark::State& state) { Run(state, trig::SinCosLongWay); }
void BM_TrigShortWay(benchmark::State& state) {
    long declined = 0;
    Run(state, [&](double x, double& s, double& c) { declined += trig::SinCosShortWay(x, s, c) ? 0 : 1; });
    state.counters["declined_%"] = 100.0 * static_cast<double>(declined) / static_cast<double>(state.iterations());
}
void BM_TrigSinCosExact(benchmark::State& state) {
    Run(state, [](double x, double& s, double& c) { trig::SinCosExact(x, s, c); });
}

BENCHMARK(BM_TrigLongWay)->Arg(0)->Arg(1);
BENCHMARK(BM_TrigShortWay)->Arg(0)->Arg(1);
BENCHMARK(BM_TrigSinCosExact)->Arg(0)->Arg(1);

}  // namespace
