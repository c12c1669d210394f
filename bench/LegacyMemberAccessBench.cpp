// Member reads and writes of legacy script objects while content runs: the running
// code touches objects of its own content, as nearly every access does. Each object
// of the chain is checked against the running code before its members are read.
//   OwnMemberRead   one of 6 own members of an object (no index: a linear scan).
//   IndexedRead     one of 40 own members (the hash index).
//   InheritedRead   a member three prototypes up, each prototype with 6 members.
//   MemberWrite     a write replacing an own member's value.
// One iteration is 64 accesses.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "avm1/core/ScriptObject.h"
#include "base/vmpi/ClockSource.h"
#include "tests/player/TestPlayer.h"

namespace {

using avm1::ScriptAtom;
using avm1::ScriptObject;

constexpr int kAccessesPerIteration = 64;

struct MemberWorld {
    explicit MemberWorld(Zunder::VirtualClock& clock) : player(clock) {
        player.runningSecurityContext =
            player.securityContexts.getContext("https://games.example/bench.swf", 8, false, 0);
        player.enterCode(&code, true);
        for (int i = 0; i < 40; ++i) names.push_back(player.nameOf(("m" + std::to_string(i)).c_str()));
        small = chain(6, nullptr);
        wide = chain(40, nullptr);
        ScriptObject* top = chain(6, nullptr);
        top->setMember(player.nameOf("inherited"), ScriptAtom::fromInt(player.collector(), 7), 0);
        instance = chain(6, chain(6, chain(6, top)));
        inherited = player.nameOf("inherited");
    }

    // An object with `count` members and `__proto__` set to the prototype, held by the
    // global object so that the collector keeps it.
    ScriptObject* chain(int count, ScriptObject* prototype) {
        ScriptObject* object = player.createObject(0);
        for (int i = 0; i < count; ++i) object->setMember(names[i], ScriptAtom::fromInt(player.collector(), i), 0);
        if (prototype) object->setMember(player.interned().proto, prototype->atom(), 0);
        player.getGlobalObject()->setMember(player.nameOf(("held" + std::to_string(held++)).c_str()),
                                            object->atom(), 0);
        return object;
    }

    playertest::TestPlayer player;
    avm1::CodeVersion code{8, false};
    std::vector<ScriptAtom> names;
    ScriptObject* small = nullptr;
    ScriptObject* wide = nullptr;
    ScriptObject* instance = nullptr;
    ScriptAtom inherited;
    int held = 0;
};

void BM_OwnMemberRead(benchmark::State& state) {
    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource clockScope(clock);
    MemberWorld world(clock);
    ScriptAtom out;
    for (auto _ : state) {
        for (int i = 0; i < kAccessesPerIteration; ++i) {
            world.player.getMember(world.small, world.names[i % 6], out, 0);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * kAccessesPerIteration);
}
BENCHMARK(BM_OwnMemberRead);

void BM_IndexedRead(benchmark::State& state) {
    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource clockScope(clock);
    MemberWorld world(clock);
    ScriptAtom out;
    for (auto _ : state) {
        for (int i = 0; i < kAccessesPerIteration; ++i) {
            world.player.getMember(world.wide, world.names[(i * 7) % 40], out, 0);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * kAccessesPerIteration);
}
BENCHMARK(BM_IndexedRead);

void BM_InheritedRead(benchmark::State& state) {
    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource clockScope(clock);
    MemberWorld world(clock);
    ScriptAtom out;
    for (auto _ : state) {
        for (int i = 0; i < kAccessesPerIteration; ++i) {
            world.player.getMember(world.instance, world.inherited, out, 0);
            benchmark::DoNotOptimize(out);
        }
    }
    if (out.intValue() != 7) state.SkipWithError("the inherited member was not found");
    state.SetItemsProcessed(state.iterations() * kAccessesPerIteration);
}
BENCHMARK(BM_InheritedRead);

void BM_MemberWrite(benchmark::State& state) {
    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource clockScope(clock);
    MemberWorld world(clock);
    Zunder::GC* gc = world.player.collector();
    for (auto _ : state) {
        for (int i = 0; i < kAccessesPerIteration; ++i)
            benchmark::DoNotOptimize(world.small->setMember(world.names[i % 6], ScriptAtom::fromInt(gc, i), 0));
    }
    state.SetItemsProcessed(state.iterations() * kAccessesPerIteration);
}
BENCHMARK(BM_MemberWrite);

}  // namespace

BENCHMARK_MAIN();
