// Sorting and typed vector loops against the standard library on the same values in the
// same run: Array sort of 1M doubles (NUMERIC) and of 100k strings (the default string
// order) against std::sort, and a Vector.<Number> element loop through the helpers that
// compiled code calls against the same loop over a std::vector<double>. Each sort
// iteration sorts a fresh copy of the same shuffled values; refilling is not timed.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/BuiltinWorldBenchSupport.h"
#include "bench/CoreBenchSupport.h"
#include "bench/RatioReporter.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/builtins/objects/VectorClass.h"
#include "vm/builtins/objects/VectorObject.h"
#include "vm/exec/AotVectors.h"

namespace {

using Quenvar::ArrayClass;
using Quenvar::ArrayObject;
using Quenvar::Atom;

// Enough for both uses: the sort benchmarks take all the values and the loop benchmarks take the
// first kLoopLength of them.
constexpr uint32_t kDoubleCount = 1000000;
constexpr uint32_t kStringCount = 100000;
// Must not exceed kDoubleCount, because both loop benchmarks fill their vectors from the first
// kLoopLength entries of doubles() without a range check.
constexpr uint32_t kLoopLength = 1000000;

// Set in main before any benchmark runs and deleted after the last one. The benchmarks share its
// keep slots: 0 and 1 hold the source Arrays, 2 the Array being sorted, 3 the sort arguments and 4
// the Vector.
bench::BuiltinWorld* s_world = nullptr;

// The fixed seed gives the same values on each run of the same build. They are finite numbers,
// never NaN, so std::sort has a valid order and the check can compare with !=.
std::vector<double> shuffledDoubles() {
    std::mt19937_64 random(0x5DEECE66D);
    std::uniform_real_distribution<double> values(-1e6, 1e6);
    std::vector<double> out(kDoubleCount);
    for (double& value : out) value = values(random);
    return out;
}

// Lengths run from 4 to 14 inclusive and the letters are lower-case ASCII, so equal texts are
// possible and byte order agrees with code-unit order.
std::vector<std::string> shuffledStrings() {
    std::mt19937 random(0xB5297A4D);
    std::uniform_int_distribution<int> letters('a', 'z');
    std::uniform_int_distribution<int> lengths(4, 14);
    std::vector<std::string> out(kStringCount);
    for (std::string& text : out) {
        text.resize(size_t(lengths(random)));
        for (char& c : text) c = char(letters(random));
    }
    return out;
}

// Built on the first call and then shared by both sides, so they work on equal input. Callers must
// copy before sorting. Every first use falls outside timed code: before the loop, or while timing
// is paused.
const std::vector<double>& doubles() {
    static const std::vector<double> values = shuffledDoubles();
    return values;
}
const std::vector<std::string>& strings() {
    static const std::vector<std::string> values = shuffledStrings();
    return values;
}

ArrayClass* arrays() {
    return ArrayClass::of(s_world->toplevel);
}

// The values as script atoms in an Array made once and kept, which holds them for the
// collector; the sorted Array is refilled from it.
ArrayObject* sourceOf(bool ofStrings) {
    // Indexed by the flag: false is 0 for the doubles, true is 1 for the strings. The reference
    // below makes the assignment fill the slot, so a later call returns the same Array.
    static ArrayObject* made[2] = {nullptr, nullptr};
    ArrayObject*& source = made[ofStrings];
    if (source) return source;
    Quenvar::AvmCore* core = s_world->core;
    source = arrays()->newArray();
    // Kept before the filling loop, so that the Array is already held while its strings and number
    // atoms are being created.
    s_world->keep(ofStrings ? 1 : 0, source);
    if (ofStrings) {
        for (const std::string& text : strings()) {
            const Atom value =
                Quenvar::stringToAtom(core->newStringLatin1(text.c_str(), int32_t(text.size())));
            source->push(&value, 1);
        }
    } else {
        for (double number : doubles()) {
            const Atom value = core->doubleToAtom(number);
            source->push(&value, 1);
        }
    }
    return source;
}

// Whether the Array holds the values in the order std::sort gives them: numeric order for
// the doubles, code-unit order (the bytes' order, for these ASCII texts) for the strings.
bool holdsSortedOrder(ArrayObject* sorted, bool ofStrings) {
    // The expected order is computed afresh from the shared values. The length is compared first,
    // so a shortened or grown Array fails before any element is read.
    if (ofStrings) {
        std::vector<std::string> expected = strings();
        std::sort(expected.begin(), expected.end());
        if (sorted->getLength() != expected.size()) return false;
        for (uint32_t i = 0; i < expected.size(); ++i) {
            const Atom value = sorted->getUintProperty(i);
            if (!Quenvar::isStringAtom(value) ||
                !Quenvar::atomString(value)->equalsLatin1(expected[i].data(), int32_t(expected[i].size())))
                return false;
        }
        return true;
    }
    std::vector<double> expected = doubles();
    std::sort(expected.begin(), expected.end());
    if (sorted->getLength() != expected.size()) return false;
    for (uint32_t i = 0; i < expected.size(); ++i)
        if (s_world->core->toNumber(sorted->getUintProperty(i)) != expected[i]) return false;
    return true;
}

// Takes the flag for the kind of values and the sort options. The Array is created at full length,
// so each refill overwrites every index instead of appending.
void sortArray(benchmark::State& state, bool ofStrings, uint32_t options) {
    ArrayObject* source = sourceOf(ofStrings);
    const uint32_t count = source->getLength();
    ArrayObject* sorted = arrays()->newArray(count);
    s_world->keep(2, sorted);
    // The options travel as a script argument, in a one-element Array, because _sort takes its
    // arguments in that form.
    Atom optionAtom = Quenvar::uintToAtom(options);
    ArrayObject* args = arrays()->newArrayFromValues(&optionAtom, 1);
    s_world->keep(3, args);
    for (auto _ : state) {
        state.PauseTiming();
        // The sort works in place, so without this refill every iteration after the first would
        // time the sorting of values already in order.
        for (uint32_t i = 0; i < count; ++i) sorted->setUintProperty(i, source->getUintProperty(i));
        state.ResumeTiming();
        benchmark::DoNotOptimize(arrays()->_sort(sorted->toAtom(), args));
    }
    // Runs once after the timing loop, so it costs no measured time and looks at the result of the
    // last iteration.
    if (!holdsSortedOrder(sorted, ofStrings)) state.SkipWithError("the Array is not in std::sort's order");
}

void oursSortDoubles(benchmark::State& state) {
    sortArray(state, false, ArrayClass::kNumeric);
}
void oursSortStrings(benchmark::State& state) {
    sortArray(state, true, 0);
}

void peerSortDoubles(benchmark::State& state) {
    // Declared outside the loop so that later assignments can reuse its storage; the copy itself
    // is made while timing is paused.
    std::vector<double> values;
    for (auto _ : state) {
        state.PauseTiming();
        values = doubles();
        state.ResumeTiming();
        std::sort(values.begin(), values.end());
        benchmark::DoNotOptimize(values.data());
    }
}

void peerSortStrings(benchmark::State& state) {
    std::vector<std::string> values;
    for (auto _ : state) {
        state.PauseTiming();
        values = strings();
        state.ResumeTiming();
        std::sort(values.begin(), values.end());
        benchmark::DoNotOptimize(values.data());
    }
}

// One pass: every element read, scaled and stored back, and summed.
void oursVectorLoop(benchmark::State& state) {
    // The cast is unchecked, so the class at this index has to be a DoubleVectorClass.
    auto* classObject = static_cast<Quenvar::DoubleVectorClass*>(s_world->toplevel->builtinClass(14));
    Quenvar::DoubleVectorObject* vector = classObject->newVector(kLoopLength);
    s_world->keep(4, vector);
    for (uint32_t i = 0; i < kLoopLength; ++i) Quenvar::aotVectorDoubleSet(nullptr, i, vector, doubles()[i]);
    // Lives outside the loop so that the last pass's total is still there for the check below.
    double sum = 0;
    for (auto _ : state) {
        sum = 0;
        const uint32_t length = Quenvar::aotVectorLength(nullptr, vector);
        for (uint32_t i = 0; i < length; ++i) {
            // Nothing resets the elements between passes, so each pass halves what the previous
            // one stored: 8 becomes 4, then 2. The peer loop shrinks its values in the same way.
            const double value = Quenvar::aotVectorDoubleGet(nullptr, i, vector) * 0.5;
            Quenvar::aotVectorDoubleSet(nullptr, i, vector, value);
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    // Adds the stored elements in the same index order as the last pass did. The same additions in
    // the same order give the same rounding, so the exact comparison is right.
    double stored = 0;
    for (uint32_t i = 0; i < kLoopLength; ++i) stored += Quenvar::aotVectorDoubleGet(nullptr, i, vector);
    if (stored != sum) state.SkipWithError("the Vector does not hold the values the last pass summed");
}

void peerVectorLoop(benchmark::State& state) {
    // A fresh copy for each call, so the halving starts again from the shared values, as it does
    // for the Vector.
    std::vector<double> vector(doubles().begin(), doubles().begin() + kLoopLength);
    for (auto _ : state) {
        double sum = 0;
        const size_t length = vector.size();
        for (size_t i = 0; i < length; ++i) {
            const double value = vector[i] * 0.5;
            vector[i] = value;
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
        // Makes the compiler assume that the elements are read elsewhere, so it cannot drop the
        // stores and time only the sum.
        benchmark::ClobberMemory();
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args = bench::withDefaultMinTime(argc, argv, "0.5");
    int argCount = int(args.size()) - 1;
    // Initialize removes the flags it recognises and lowers the count; whatever is left is
    // reported on the next line and ends the run before the heap exists.
    benchmark::Initialize(&argCount, args.data());
    if (benchmark::ReportUnrecognizedArguments(argCount, args.data())) return 1;
    Zunder::GCHeap::init(Zunder::GCHeapConfig());
    {
        // The inner scope ends the entry frame and the reporter before GCHeap::destroy. The world
        // is created and deleted inside it, while the heap is up.
        Zunder::HeapEntryFrame frame;
        s_world = new bench::BuiltinWorld;
        bench::RatioReporter reporter;
        std::printf(
            "checks: each sort leaves the Array in std::sort's order of the same values; the Vector "
            "loop's last pass stored the values it summed\n");
        benchmark::RegisterBenchmark("Ours/sort/1M doubles", oursSortDoubles)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Peer/sort/1M doubles", peerSortDoubles)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Ours/sort/100k strings", oursSortStrings)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Peer/sort/100k strings", peerSortStrings)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Ours/loop/Vector.<Number>", oursVectorLoop)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("Peer/loop/std::vector<double>", peerVectorLoop)
            ->Unit(benchmark::kMicrosecond);
        // The second and third arguments must repeat the registered names exactly, ours first and
        // the peer second, as the label's ratio reads.
        reporter.addPair("Array sort, 1M doubles / std::sort", "Ours/sort/1M doubles",
                         "Peer/sort/1M doubles");
        reporter.addPair("Array sort, 100k strings / std::sort", "Ours/sort/100k strings",
                         "Peer/sort/100k strings");
        reporter.addPair("Vector.<Number> loop / std::vector<double> loop", "Ours/loop/Vector.<Number>",
                         "Peer/loop/std::vector<double>");
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::Shutdown();
        // Must come after the benchmarks, which reach the world through this pointer; the Arrays
        // remembered by sourceOf are not to be used from here on.
        delete s_world;
    }
    Zunder::GCHeap::destroy();
    return 0;
}
