// The normal (shortest) number-to-text conversion against the reference library's
// shortest form on the same values: doubles of the everyday range (a few significant
// digits, or a full mantissa, between 1e-5 and 1e15, not integers) and doubles of any
// bit pattern. Each iteration converts one value; both sides walk the same sequence.
// Before the timings both sides convert every value once and their texts must agree;
// after a run each side's last text must be the one it wrote then.

#include <benchmark/benchmark.h>

#include <double-conversion/double-conversion.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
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

void engineFormat(double value, Quenvar::NumberChars& chars) {
    Quenvar::MathUtils::formatDouble(value, Quenvar::MathUtils::DTOSTR_NORMAL, 15, true, chars);
}

const double_conversion::DoubleToStringConverter& s_converter =
    double_conversion::DoubleToStringConverter::EcmaScriptConverter();

// `text` must hold room for the shortest form of any double.
const char* referenceFormat(double value, char* text, int size) {
    double_conversion::StringBuilder builder(text, size);
    s_converter.ToShortest(value, &builder);
    return builder.Finalize();
}

// A sequence and the text each side wrote for each of its values before the timings.
struct Sequence {
    std::vector<double> values;
    std::vector<std::string> ours;
    std::vector<std::string> reference;
};

// The reference's text with the engine's limit on the exponential form: at most 15
// significant digits, the rest dropped, then trailing fraction zeros and a bare point.
std::string cutToEngineDigits(std::string_view reference) {
    const size_t exponent = reference.find('e');
    if (exponent == std::string_view::npos) return std::string(reference);
    std::string mantissa(reference.substr(0, exponent));
    int digits = 0;
    for (size_t i = 0; i < mantissa.size(); ++i) {
        if (mantissa[i] < '0' || mantissa[i] > '9' || ++digits <= 15) continue;
        mantissa.resize(i);
        while (mantissa.back() == '0') mantissa.pop_back();
        if (mantissa.back() == '.') mantissa.pop_back();
        break;
    }
    return mantissa + std::string(reference.substr(exponent));
}

double readBack(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

// Fills in both sides' texts; the count of values on which they disagree, the first
// of them printed. They agree when ours is the reference's text, or another text of the
// same value (a tie between two shortest texts), or the reference's cut as the engine
// cuts the exponential form.
size_t writeBothSides(Sequence& sequence) {
    size_t disagreeing = 0;
    Quenvar::NumberChars chars;
    char text[64];
    for (double value : sequence.values) {
        engineFormat(value, chars);
        const std::string& ours = sequence.ours.emplace_back(chars.view());
        const std::string& reference =
            sequence.reference.emplace_back(referenceFormat(value, text, sizeof text));
        if (ours == reference || readBack(ours) == readBack(reference) ||
            ours == cutToEngineDigits(reference))
            continue;
        if (disagreeing++ == 0)
            std::printf("%.17g: ours \"%s\", reference \"%s\"\n", value, ours.c_str(), reference.c_str());
    }
    return disagreeing;
}

// The value converted by the iteration before `at`.
size_t lastIndex(size_t at) {
    return (at - 1) & (kSequenceLength - 1);
}

void engineShortest(benchmark::State& state, const Sequence* sequence) {
    Quenvar::NumberChars chars;
    size_t at = 0;
    for (auto _ : state) {
        engineFormat(sequence->values[at], chars);
        benchmark::DoNotOptimize(chars.data());
        at = (at + 1) & (kSequenceLength - 1);
    }
    if (chars.view() != sequence->ours[lastIndex(at)])
        state.SkipWithError("the last text is not the checked one");
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void referenceShortest(benchmark::State& state, const Sequence* sequence) {
    char text[64];
    const char* written = text;
    size_t at = 0;
    for (auto _ : state) {
        written = referenceFormat(sequence->values[at], text, sizeof text);
        benchmark::DoNotOptimize(written);
        at = (at + 1) & (kSequenceLength - 1);
    }
    if (written != sequence->reference[lastIndex(at)])
        state.SkipWithError("the last text is not the checked one");
    state.SetItemsProcessed(int64_t(state.iterations()));
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    static Sequence everyday{everydayValues(), {}, {}};
    static Sequence anyBits{anyBitPatterns(), {}, {}};
    std::printf(
        "checks: on every value of both sequences the two texts agree: the same text, or two texts of the "
        "same value, or the reference's cut to the 15 digits the engine keeps in the exponential form; "
        "after each run, each side's last text is the one it wrote in that check\n");
    if (const size_t disagreeing = writeBothSides(everyday) + writeBothSides(anyBits)) {
        std::printf("check failed: %zu values written differently\n", disagreeing);
        return 1;
    }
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
