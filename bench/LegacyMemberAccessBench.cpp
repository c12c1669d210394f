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
            player.securityContexts.getContext("https://games.example/bench.swf", 8, false, 1);
        player.enterCode(&code, true);
        for (int i = 0; i < 40; ++i) names.push_back(player.nameOf(("m" + std::to_string(i)).c_str()));
        small = chain(6, nullptr);
        wide = chain(40, nullptr);
        ScriptObject* top = chain(6, nullptr);
        top->setMember(player.nameOf("inherited"), ScriptAtom::fromInt(player.collector(), 7), 0);
        instance = chain(6, chain(6, chain(6, top)));
        inherited = player.nameOf("inherited");
        ScriptAtom found;
        ready = player.runningSecurityContext && small->securityContext() == player.runningSecurityContext &&
                player.getMember(instance, inherited, found, 0) && found.intValue() == 7;
    }

    // An object with `count` members and `__proto__` set to the prototype, held by the
    // global object so that the collector keeps it.
    ScriptObject* chain(int count, ScriptObject* prototype) {
        ScriptObject* object = player.createObject(0);
        for (int i = 0; i < count; ++i)
            object->setMember(names[i], ScriptAtom::fromInt(player.collector(), i), 0);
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
    bool ready = false;  // the objects are the running content's and the inherited member is found
};

// Times `access` (world, i) for i = 0 .. kAccessesPerIteration - 1 per iteration.
template <class Access>
void timeAccesses(benchmark::State& state, Access access) {
    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource clockScope(clock);
    MemberWorld world(clock);
    if (!world.ready) {
        state.SkipWithError("no content runs, or the inherited member was not found");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < kAccessesPerIteration; ++i) access(world, i);
    }
    state.SetItemsProcessed(state.iterations() * kAccessesPerIteration);
}

void read(MemberWorld& world, ScriptObject* object, ScriptAtom name) {
    ScriptAtom out;
    world.player.getMember(object, name, out, 0);
    benchmark::DoNotOptimize(out);
}

void BM_OwnMemberRead(benchmark::State& state) {
    timeAccesses(state, [](MemberWorld& world, int i) { read(world, world.small, world.names[i % 6]); });
}
BENCHMARK(BM_OwnMemberRead);

void BM_IndexedRead(benchmark::State& state) {
    timeAccesses(state,
                 [](MemberWorld& world, int i) { read(world, world.wide, world.names[(i * 7) % 40]); });
}
BENCHMARK(BM_IndexedRead);

void BM_InheritedRead(benchmark::State& state) {
    timeAccesses(state, [](MemberWorld& world, int) { read(world, world.instance, world.inherited); });
}
BENCHMARK(BM_InheritedRead);

void BM_MemberWrite(benchmark::State& state) {
    timeAccesses(state, [](MemberWorld& world, int i) {
        benchmark::DoNotOptimize(
            world.small->setMember(world.names[i % 6], ScriptAtom::fromInt(world.player.collector(), i), 0));
    });
}
BENCHMARK(BM_MemberWrite);

}  // namespace

BENCHMARK_MAIN();
