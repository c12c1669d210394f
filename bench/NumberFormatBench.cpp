// The normal (shortest) number-to-text conversion against the reference library's
// shortest form on the same values: doubles of the everyday range (a few significant
// digits, or a full mantissa, between 1e-5 and 1e15, not integers) and doubles of any
// bit pattern. Each iteration converts one value; both sides walk the same sequence.

#include <benchmark/benchmark.h>

#include <double-conversion/double-conversion.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/RatioReporter.h"
#include "vm/conversion/MathUtils.h"

namespace {

constexpr size_t kSequenceLength = size_t(1) << 12;  // a power of two, so the index wraps with a mask

// A xorshift generator rather than <random>'s distributions, whose output differs
// between standard libraries.
uint64_t nextRandom(uint64_t& state) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

std::vector<double> everydayValues() {
    std::vector<double> values;
    uint64_t state = 0x9E3779B97F4A7C15;
    while (values.size() < kSequenceLength) {
        const uint64_t bits = nextRandom(state);
        const int32_t exponent = int32_t(bits % 21) - 5;
        // Half of them short decimals such as 12.75, half a full 53-bit mantissa.
        const double value = (bits >> 32) & 1
                                 ? double((bits >> 40) % 100000) / 100 * std::pow(10.0, exponent - 3)
                                 : (1 + std::ldexp(double(bits >> 11), -53)) * std::pow(10.0, exponent);
        if (value != std::floor(value)) values.push_back(value);
    }
    return values;
}

std::vector<double> anyBitPatterns() {
    std::vector<double> values;
    uint64_t state = 0xD1B54A32D192ED03;
    while (values.size() < kSequenceLength) {
        const double value = std::bit_cast<double>(nextRandom(state));
        if (std::isfinite(value)) values.push_back(value);
    }
    return values;
}

void engineShortest(benchmark::State& state, const std::vector<double>* values) {
    Quenvar::NumberChars chars;
    size_t at = 0;
    for (auto _ : state) {
        Quenvar::MathUtils::formatDouble((*values)[at], Quenvar::MathUtils::DTOSTR_NORMAL, 15, true, chars);
        benchmark::DoNotOptimize(chars.data());
        at = (at + 1) & (kSequenceLength - 1);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void referenceShortest(benchmark::State& state, const std::vector<double>* values) {
    const auto& converter = double_conversion::DoubleToStringConverter::EcmaScriptConverter();
    char text[64];
    size_t at = 0;
    for (auto _ : state) {
        double_conversion::StringBuilder builder(text, sizeof text);
        converter.ToShortest((*values)[at], &builder);
        benchmark::DoNotOptimize(builder.Finalize());
        at = (at + 1) & (kSequenceLength - 1);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    static const std::vector<double> everyday = everydayValues();
    static const std::vector<double> anyBits = anyBitPatterns();
    benchmark::RegisterBenchmark("MathUtils/shortest/everyday", engineShortest, &everyday);
    benchmark::RegisterBenchmark("Reference/shortest/everyday", referenceShortest, &everyday);
    benchmark::RegisterBenchmark("MathUtils/shortest/anyBits", engineShortest, &anyBits);
    benchmark::RegisterBenchmark("Reference/shortest/anyBits", referenceShortest, &anyBits);

    bench::RatioReporter reporter;
    reporter.addPair("formatDouble / reference, everyday values", "MathUtils/shortest/everyday",
                     "Reference/shortest/everyday");
    reporter.addPair("formatDouble / reference, any bit pattern", "MathUtils/shortest/anyBits",
                     "Reference/shortest/anyBits");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
