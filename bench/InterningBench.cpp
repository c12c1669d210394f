// String interning against a hash set of std::string doing the same job on the same
// texts: texts seen for the first time (insert) and texts already interned (find),
// from Latin-1 bytes and from UTF-16 units, short (identifier-sized) and long. Each
// iteration interns one text.
//
// Every text ends in an 8-digit hexadecimal tag, a scrambled serial number, so texts
// are distinct and their tails look random. Texts seen for the first time get a serial
// no earlier text had. Both sides keep the last kLiveTexts of them and let the oldest go
// as a new one comes: the peer erases it from the set, the core's collector reclaims it
// and the intern table drops it before the sweep, so both run at a steady size. One
// more pair interns names that count up ("name1", "name2", ...), a common shape of
// generated names. The peer keys UTF-16 texts on their raw units, two bytes each.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/memory/GC.h"
#include "base/memory/GCHeap.h"
#include "base/memory/GCHeapConfig.h"
#include "base/memory/GCRoot.h"
#include "base/memory/HeapEntryFrame.h"
#include "bench/CoreBenchSupport.h"
#include "bench/RatioReporter.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"

namespace {

using Quenvar::AvmCore;
using Quenvar::String;

constexpr size_t kTextCount = size_t(1) << 12;  // a power of two, so the index wraps with a mask
constexpr size_t kLiveTexts = size_t(1) << 12;
constexpr int kSerialDigits = 8;
constexpr size_t kShortBody = 6;   // at most, before the tag
constexpr size_t kLongBody = 248;  // at least, before the tag

uint64_t nextRandom(uint64_t& state) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

// A bijection of 32-bit words that spreads neighbouring serials apart.
uint32_t scramble(uint32_t x) {
    x ^= x >> 16;
    x *= 0x85EBCA6B;
    x ^= x >> 13;
    x *= 0xC2B2AE35;
    return x ^ (x >> 16);
}

// The last kSerialDigits units of a text are its tag.
template <class Text>
void writeSerial(Text& text, uint32_t serial) {
    using Unit = typename Text::value_type;
    uint32_t tag = scramble(serial);
    Unit* digits = text.data() + text.size() - kSerialDigits;
    for (int i = kSerialDigits - 1; i >= 0; --i, tag >>= 4) digits[i] = Unit("0123456789abcdef"[tag & 15]);
}

// Bodies of lower-case ASCII letters, with some Latin-1 letters in the
// byte texts and mostly Greek letters in the UTF-16 ones (so they stay 16-bit strings).
template <class Text>
std::vector<Text> makeTexts(bool longTexts, uint64_t seed) {
    using Unit = typename Text::value_type;
    std::vector<Text> texts;
    uint64_t state = seed;
    for (size_t i = 0; i < kTextCount; ++i) {
        const size_t body =
            longTexts ? kLongBody + nextRandom(state) % 16 : 1 + nextRandom(state) % kShortBody;
        Text text(kSerialDigits + body, Unit('0'));
        for (size_t at = 0; at + kSerialDigits < text.size(); ++at) {
            const uint64_t pick = nextRandom(state);
            if constexpr (sizeof(Unit) == 1)
                text[at] = pick % 8 ? char('a' + pick % 26) : char(0xE0 + pick % 32);
            else
                text[at] = pick % 8 ? char16_t(0x3B1 + pick % 24) : char16_t('a' + pick % 26);
        }
        writeSerial(text, uint32_t(i));
        texts.push_back(std::move(text));
    }
    return texts;
}

// The peer's key for a text: its bytes, or its units' bytes.
std::string peerKey(const std::string& text) {
    return text;
}
std::string peerKey(const std::u16string& text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
}

// One core for the whole run, entered on the benchmark thread.
using bench::Engine;

Engine* s_engine;

String* intern(AvmCore* core, const std::string& text) {
    return core->internStringLatin1(text.data(), int32_t(text.size()));
}
String* intern(AvmCore* core, const std::u16string& text) {
    return core->internStringUTF16(text.data(), int32_t(text.size()));
}

// Serials of texts seen for the first time, above those of the fixed texts and never reused.
uint32_t s_nextSerial = 0x10000000;

template <class Text>
void oursNew(benchmark::State& state, const std::vector<Text>* texts) {
    AvmCore* core = s_engine->core;
    std::vector<Text> work = *texts;
    std::vector<String*> live(kLiveTexts, nullptr);
    Zunder::GCRoot root(s_engine->gc, live.data(), live.size() * sizeof(String*));
    size_t at = 0;
    auto internNext = [&] {
        Text& text = work[at & (kTextCount - 1)];
        writeSerial(text, s_nextSerial++);
        live[at & (kLiveTexts - 1)] = intern(core, text);
        ++at;
    };
    for (size_t i = 0; i < kLiveTexts; ++i) internNext();
    for (auto _ : state) internNext();
    // Each text of `work` is the one its live string was interned from.
    for (size_t i = 0; i < kLiveTexts; ++i)
        if (intern(core, work[i]) != live[i]) {
            state.SkipWithError("a text did not give back its interned string");
            break;
        }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

template <class Text>
void peerNew(benchmark::State& state, const std::vector<Text>* texts) {
    std::unordered_set<std::string> set;
    std::vector<Text> work = *texts;
    std::vector<std::unordered_set<std::string>::iterator> live(kLiveTexts);
    size_t at = 0;
    auto insertNext = [&] {
        Text& text = work[at & (kTextCount - 1)];
        writeSerial(text, s_nextSerial++);
        auto& slot = live[at & (kLiveTexts - 1)];
        if (at >= kLiveTexts) set.erase(slot);
        slot = set.insert(peerKey(text)).first;
        ++at;
    };
    for (size_t i = 0; i < kLiveTexts; ++i) insertNext();
    for (auto _ : state) insertNext();
    state.SetItemsProcessed(int64_t(state.iterations()));
}

template <class Text>
void oursInterned(benchmark::State& state, const std::vector<Text>* texts) {
    AvmCore* core = s_engine->core;
    std::vector<String*> kept(kTextCount, nullptr);
    Zunder::GCRoot root(s_engine->gc, kept.data(), kept.size() * sizeof(String*));
    for (size_t i = 0; i < kTextCount; ++i) kept[i] = intern(core, (*texts)[i]);
    size_t at = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(intern(core, (*texts)[at]));
        at = (at + 1) & (kTextCount - 1);
    }
    for (size_t i = 0; i < kTextCount; ++i)
        if (intern(core, (*texts)[i]) != kept[i]) {
            state.SkipWithError("a text did not give back its interned string");
            break;
        }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

template <class Text>
void peerInterned(benchmark::State& state, const std::vector<Text>* texts) {
    std::unordered_set<std::string> set;
    std::vector<std::string> keys;
    for (const Text& text : *texts) keys.push_back(peerKey(text));
    for (const std::string& key : keys) set.insert(key);
    size_t at = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(set.find(keys[at]));
        at = (at + 1) & (kTextCount - 1);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// "name" and a decimal counter of kCounterDigits digits, counted up in place.
class CountingName {
public:
    explicit CountingName(uint64_t start) : m_value(start), m_text(textOf(start)) {}
    const std::string& next() {
        ++m_value;
        for (int i = 4 + kCounterDigits - 1; i >= 4 && ++m_text[i] > '9'; --i) m_text[i] = '0';
        return m_text;
    }
    // The name handed out `back` calls of next() before the last one.
    std::string earlier(uint64_t back) const { return textOf(m_value - back); }

private:
    static constexpr int kCounterDigits = 9;
    static std::string textOf(uint64_t value) {
        std::string text = "name000000000";
        for (int i = kCounterDigits - 1; i >= 0; --i, value /= 10)
            text[4 + size_t(i)] = char('0' + value % 10);
        return text;
    }
    uint64_t m_value;
    std::string m_text;
};

// Each side counts on from where its last run stopped, so no name repeats.
CountingName s_ourNames(100'000'000);
CountingName s_peerNames(100'000'000);

void oursCountingNames(benchmark::State& state) {
    AvmCore* core = s_engine->core;
    std::vector<String*> live(kLiveTexts, nullptr);
    Zunder::GCRoot root(s_engine->gc, live.data(), live.size() * sizeof(String*));
    size_t at = 0;
    auto internNext = [&] { live[at++ & (kLiveTexts - 1)] = intern(core, s_ourNames.next()); };
    for (size_t i = 0; i < kLiveTexts; ++i) internNext();
    for (auto _ : state) internNext();
    for (size_t back = 0; back < kLiveTexts; ++back)
        if (intern(core, s_ourNames.earlier(back)) != live[(at - 1 - back) & (kLiveTexts - 1)]) {
            state.SkipWithError("a name did not give back its interned string");
            break;
        }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void peerCountingNames(benchmark::State& state) {
    std::unordered_set<std::string> set;
    std::vector<std::unordered_set<std::string>::iterator> live(kLiveTexts);
    size_t at = 0;
    auto insertNext = [&] {
        auto& slot = live[at & (kLiveTexts - 1)];
        if (at++ >= kLiveTexts) set.erase(slot);
        slot = set.insert(s_peerNames.next()).first;
    };
    for (size_t i = 0; i < kLiveTexts; ++i) insertNext();
    for (auto _ : state) insertNext();
    state.SetItemsProcessed(int64_t(state.iterations()));
}

template <class Text>
void registerPairs(bench::RatioReporter& reporter, const char* encoding, const char* length,
                   const std::vector<Text>* texts) {
    const std::string suffix = std::string("/") + encoding + "/" + length;
    benchmark::RegisterBenchmark(("Ours/new" + suffix).c_str(), oursNew<Text>, texts);
    benchmark::RegisterBenchmark(("Peer/new" + suffix).c_str(), peerNew<Text>, texts);
    benchmark::RegisterBenchmark(("Ours/interned" + suffix).c_str(), oursInterned<Text>, texts);
    benchmark::RegisterBenchmark(("Peer/interned" + suffix).c_str(), peerInterned<Text>, texts);
    const std::string what = std::string(", ") + encoding + ", " + length;
    reporter.addPair("intern / unordered_set insert, new texts" + what, "Ours/new" + suffix,
                     "Peer/new" + suffix);
    reporter.addPair("intern / unordered_set find, interned texts" + what, "Ours/interned" + suffix,
                     "Peer/interned" + suffix);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args = bench::withDefaultMinTime(argc, argv, "0.2");
    int argCount = int(args.size()) - 1;
    benchmark::Initialize(&argCount, args.data());
    if (benchmark::ReportUnrecognizedArguments(argCount, args.data())) return 1;
    Zunder::GCHeap::init(Zunder::GCHeapConfig());
    {
        Zunder::HeapEntryFrame frame;
        s_engine = new Engine;
        static const auto shortLatin1 = makeTexts<std::string>(false, 0x9E3779B97F4A7C15);
        static const auto longLatin1 = makeTexts<std::string>(true, 0xD1B54A32D192ED03);
        static const auto shortUtf16 = makeTexts<std::u16string>(false, 0x8CB92BA72F3D8DD7);
        static const auto longUtf16 = makeTexts<std::u16string>(true, 0xA24BAED4963EE407);
        // The collector runs on this thread, so its processor time holds all of our work;
        // other programs on a loaded machine stay out of the ratios.
        bench::RatioReporter reporter(bench::RatioReporter::Clock::kProcessor);
        registerPairs(reporter, "latin1", "short", &shortLatin1);
        registerPairs(reporter, "latin1", "long", &longLatin1);
        registerPairs(reporter, "utf16", "short", &shortUtf16);
        registerPairs(reporter, "utf16", "long", &longUtf16);
        benchmark::RegisterBenchmark("Ours/new/countingNames", oursCountingNames);
        benchmark::RegisterBenchmark("Peer/new/countingNames", peerCountingNames);
        reporter.addPair("intern / unordered_set insert, new names counting up", "Ours/new/countingNames",
                         "Peer/new/countingNames");
        std::printf(
            "checks: after each run of ours, interning each live text or name again gives back the "
            "very string it was interned as\n");
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::Shutdown();
        delete s_engine;
    }
    Zunder::GCHeap::destroy();
    return 0;
}
