// Atom-table lookups against std::unordered_map<uint64_t, uint64_t> doing the same
// operations on the same key words: hits, misses, and add/remove churn at a steady
// size, with integer keys and with interned-string keys, in tables of 16, 1024 and
// 65536 entries. Each iteration is one lookup, or one removal and one insertion.
//
// Both sides are filled by insertion from empty, as an owner fills a table. Integer
// keys are scattered 31-bit values; string keys are interned strings, whose atoms are
// their addresses. Churn slides a window over a pool of twice the table's size: it
// removes the oldest key and adds the next one, so the table keeps its size.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/memory/GC.h"
#include "base/memory/GCHeap.h"
#include "base/memory/GCHeapConfig.h"
#include "base/memory/GCRoot.h"
#include "base/memory/HeapEntryFrame.h"
#include "bench/CoreBenchSupport.h"
#include "bench/RatioReporter.h"
#include "vm/core/Atom.h"
#include "vm/core/AtomHashtable.h"
#include "vm/core/AvmCore.h"
#include "vm/core/HeapAtomHashtable.h"
#include "vm/core/String.h"

namespace {

using Quenvar::Atom;
using Quenvar::AtomHashtable;
using Quenvar::AvmCore;
using Quenvar::HeapAtomHashtable;
using Quenvar::String;

uint64_t nextRandom(uint64_t& state) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

// One core for the whole run, entered on the benchmark thread.
using bench::Engine;

Engine* s_engine;

enum class KeyKind { integer, string };

// The key words of one table size: `pool` holds 2 x size distinct keys (the first half
// fills the tables), `misses` size more keys that are never stored. Strings are kept
// alive by a root for the whole run.
struct Keys {
    size_t size = 0;
    std::vector<Atom> pool;
    std::vector<Atom> hits;  // the stored keys in a shuffled order
    std::vector<Atom> misses;
    std::vector<String*> strings;
    std::unique_ptr<Zunder::GCRoot> root;
};

Keys* makeKeys(KeyKind kind, size_t size, uint64_t seed) {
    auto* keys = new Keys;
    keys->size = size;
    uint64_t state = seed;
    std::unordered_set<Atom> seen;
    size_t stringCount = 0;
    auto fresh = [&]() -> Atom {
        for (;;) {
            Atom key;
            if (kind == KeyKind::integer) {
                key = Quenvar::intToAtom(int32_t(nextRandom(state) & 0x7FFFFFFF));
            } else {
                const std::string text = "name" + std::to_string(nextRandom(state) % 100000000);
                String* string = s_engine->core->internStringLatin1(text.data(), int32_t(text.size()));
                key = Quenvar::stringToAtom(string);
                if (!seen.count(key)) keys->strings[stringCount++] = string;
            }
            if (seen.insert(key).second) return key;
        }
    };
    // The root is registered before the strings are made, so none can be collected.
    keys->strings.assign(3 * size, nullptr);
    keys->root =
        std::make_unique<Zunder::GCRoot>(s_engine->gc, keys->strings.data(), 3 * size * sizeof(String*));
    for (size_t i = 0; i < 2 * size; ++i) keys->pool.push_back(fresh());
    for (size_t i = 0; i < size; ++i) keys->misses.push_back(fresh());
    keys->hits.assign(keys->pool.begin(), keys->pool.begin() + ptrdiff_t(size));
    for (size_t i = size - 1; i > 0; --i) std::swap(keys->hits[i], keys->hits[nextRandom(state) % (i + 1)]);
    return keys;
}

Atom valueFor(size_t i) {
    return Quenvar::intToAtom(int32_t(i));
}

// A heap table filled with the first half of the pool, held by a root while it is used.
struct OurTable {
    explicit OurTable(const Keys& keys) : heap(new (s_engine->gc) HeapAtomHashtable(s_engine->gc, 2)) {
        root = std::make_unique<Zunder::GCRoot>(s_engine->gc, &heap, sizeof heap);
        for (size_t i = 0; i < keys.size; ++i) heap->table().add(keys.pool[i], valueFor(i));
    }
    ~OurTable() { root.reset(); }
    AtomHashtable& table() { return heap->table(); }
    HeapAtomHashtable* heap;
    std::unique_ptr<Zunder::GCRoot> root;
};

std::unordered_map<uint64_t, uint64_t> peerTable(const Keys& keys) {
    std::unordered_map<uint64_t, uint64_t> map;
    for (size_t i = 0; i < keys.size; ++i) map.emplace(keys.pool[i], valueFor(i));
    return map;
}

enum class Operation { hit, miss, churn };

// After `steps` churn steps the table holds the pool's window that starts at `steps`
// (the `size` keys added last) and none of the other half; otherwise it holds the first
// half of the pool with their values.
bool holdsExpectedKeys(AtomHashtable& table, const Keys& keys, Operation operation, size_t steps) {
    const size_t poolMask = 2 * keys.size - 1;
    for (size_t i = 0; i < keys.size; ++i) {
        if (operation == Operation::churn) {
            if (table.get(keys.pool[(steps + i) & poolMask]) == Quenvar::kUndefinedAtom) return false;
            if (table.contains(keys.pool[(steps + keys.size + i) & poolMask])) return false;
        } else {
            if (table.get(keys.pool[i]) != valueFor(i)) return false;
            if (table.contains(keys.misses[i])) return false;
        }
    }
    return true;
}

void ours(benchmark::State& state, const Keys* keys, Operation operation) {
    OurTable ourTable(*keys);
    AtomHashtable& table = ourTable.table();
    const size_t mask = keys->size - 1;
    size_t at = 0;
    if (operation == Operation::churn) {
        const size_t poolMask = 2 * keys->size - 1;
        for (auto _ : state) {
            table.remove(keys->pool[at & poolMask]);
            table.add(keys->pool[(at + keys->size) & poolMask], valueFor(at));
            ++at;
        }
    } else {
        const std::vector<Atom>& sequence = operation == Operation::hit ? keys->hits : keys->misses;
        for (auto _ : state) {
            benchmark::DoNotOptimize(table.get(sequence[at & mask]));
            ++at;
        }
    }
    if (!holdsExpectedKeys(table, *keys, operation, at)) state.SkipWithError("the table lost or kept a key");
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void peer(benchmark::State& state, const Keys* keys, Operation operation) {
    std::unordered_map<uint64_t, uint64_t> map = peerTable(*keys);
    const size_t mask = keys->size - 1;
    size_t at = 0;
    if (operation == Operation::churn) {
        const size_t poolMask = 2 * keys->size - 1;
        for (auto _ : state) {
            map.erase(keys->pool[at & poolMask]);
            map.emplace(keys->pool[(at + keys->size) & poolMask], valueFor(at));
            ++at;
        }
    } else {
        const std::vector<Atom>& sequence = operation == Operation::hit ? keys->hits : keys->misses;
        for (auto _ : state) {
            auto found = map.find(sequence[at & mask]);
            benchmark::DoNotOptimize(found == map.end() ? uint64_t(Quenvar::kUndefinedAtom) : found->second);
            ++at;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args = bench::withDefaultMinTime(argc, argv, "0.15");
    int argCount = int(args.size()) - 1;
    benchmark::Initialize(&argCount, args.data());
    if (benchmark::ReportUnrecognizedArguments(argCount, args.data())) return 1;
    Zunder::GCHeap::init(Zunder::GCHeapConfig());
    {
        Zunder::HeapEntryFrame frame;
        s_engine = new Engine;
        std::vector<std::unique_ptr<Keys>> allKeys;
        // The collector runs on this thread, so its processor time holds all of our work;
        // other programs on a loaded machine stay out of the ratios.
        bench::RatioReporter reporter(bench::RatioReporter::Clock::kProcessor);
        const struct {
            Operation operation;
            const char* name;
            const char* peerName;
        } operations[] = {{Operation::hit, "hit", "find"},
                          {Operation::miss, "miss", "find"},
                          {Operation::churn, "churn", "erase+emplace"}};
        uint64_t seed = 0x9E3779B97F4A7C15;
        for (KeyKind kind : {KeyKind::integer, KeyKind::string}) {
            const char* kindName = kind == KeyKind::integer ? "int" : "string";
            for (size_t size : {size_t(16), size_t(1024), size_t(65536)}) {
                allKeys.emplace_back(makeKeys(kind, size, seed += 0x632BE59BD9B4E019));
                const Keys* keys = allKeys.back().get();
                for (const auto& op : operations) {
                    const std::string suffix =
                        std::string("/") + op.name + "/" + kindName + "/" + std::to_string(size);
                    benchmark::RegisterBenchmark(("Ours" + suffix).c_str(), ours, keys, op.operation);
                    benchmark::RegisterBenchmark(("Peer" + suffix).c_str(), peer, keys, op.operation);
                    reporter.addPair(std::string("atom table / unordered_map ") + op.peerName + ", " +
                                         op.name + ", " + kindName + " keys, " + std::to_string(size) +
                                         " entries",
                                     "Ours" + suffix, "Peer" + suffix);
                }
            }
        }
        std::printf(
            "checks: after each run of ours, every stored key answers its value and no missing key is "
            "found; churn leaves exactly the window of keys it added last\n");
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::Shutdown();
        allKeys.clear();
        delete s_engine;
    }
    Zunder::GCHeap::destroy();
    return 0;
}
