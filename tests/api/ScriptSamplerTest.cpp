// The script sampler of a player's core on virtual time: time samples made up for the
// milliseconds that passed between safe points, allocation and typed new-object
// samples of script values, release samples after a collection, and vantor.sampler
// reading them back as script objects for content that may sample.

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "base/memory/GC.h"
#include "base/vmpi/ClockSource.h"
#include "devtools/sampler/ScriptSampler.h"
#include "player/globals/CoreGlobals.h"
#include "tests/api/MovieCodeContext.h"
#include "tests/api/PlayerStageWorld.h"
#include "vm/abc/VTable.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/CallStackNode.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {
namespace {

using coreplayer::SecurityContext;
using devtools::ParsedSample;
using devtools::RawSampleType;
using devtools::ScriptSampler;

constexpr uint64_t kMillisecond = 1'000'000;  // in nanoseconds of the clock

class ScriptSamplerTest : public PlayerStageWorld<> {
protected:
    void SetUp() override {
        m_clockScope = std::make_unique<Zunder::ScopedClockSource>(clock);
        PlayerStageWorld<>::SetUp();
    }
    void TearDown() override {
        PlayerStageWorld<>::TearDown();
        if (globals) globals->shutdown();
        m_clockScope.reset();
    }
    // The process's settings, for a test that changes them.
    void useGlobals() {
        globals = std::make_unique<coreplayer::CoreGlobals>();
        globals->init();
        player->attachGlobals(*globals);
    }

    Atom samplerCall(const char* name, const std::vector<Atom>& args = {}) {
        return callFunction(definition(name, "vantor.sampler"), kNullObjectAtom, args);
    }
    coreplayer::PlayerCodeContext* codeOf(int32_t sandbox) {
        SecurityContext* security = player->securityContexts.getContextInSandbox(
            "http://content.example/movie.swf", 30, true, sandbox);
        return movieCodeContext(*this, *player, 30, security);
    }
    template <class Body>
    auto as(int32_t sandbox, Body body) {
        MethodFrameScope frame(core, codeOf(sandbox));
        return body();
    }
    ScriptSampler* sampler() { return playerCore()->scriptSampler(); }
    // The samples now in the buffer, parsed.
    std::vector<ParsedSample> rawSamples() {
        std::vector<ParsedSample> samples;
        const uint8_t* cursor = sampler()->samplesStart();
        for (uint32_t i = 0; i < sampler()->sampleCount(); ++i)
            samples.push_back(ScriptSampler::readSample(cursor));
        return samples;
    }
    std::vector<ParsedSample> timeSamples() {
        std::vector<ParsedSample> samples;
        for (const ParsedSample& sample : rawSamples())
            if (sample.type == RawSampleType::kTime) samples.push_back(sample);
        return samples;
    }
    // A property read that does not keep its answer: sample walks read many.
    Atom field(Atom object, const char* name) {
        const Multiname multiname = publicName(name);
        return toplevel->getproperty(object, &multiname, toplevel->toVTable(object));
    }
    double numberField(Atom object, const char* name) { return core->toNumber(field(object, name)); }
    bool isInstanceOf(Atom value, const char* className) {
        auto* type = atomObject(definition(className, "vantor.sampler"))->asClassClosure();
        return core->istype(value, type->ivtable()->traits());
    }
    // Calls `visit` with each sample getSamples yields, by value enumeration, until it
    // answers false; the number of samples visited.
    uint32_t forEachSample(const std::function<bool(Atom)>& visit) {
        const Atom samples = samplerCall("getSamples");
        if (!isObjectAtom(samples)) return 0;
        ScriptObject* walk = atomObject(samples);
        uint32_t visited = 0;
        for (int index = 0; (index = walk->nextNameIndex(index)) != 0;) {
            const Atom sample = walk->nextValue(index);
            if (sample == kUndefinedAtom) break;
            ++visited;
            if (!visit(sample)) break;
        }
        return visited;
    }
    // The NewObjectSample whose object is `object`, or undefined.
    Atom newObjectSampleOf(Atom object) {
        Atom found = kUndefinedAtom;
        forEachSample([&](Atom sample) {
            if (isInstanceOf(sample, "NewObjectSample") && field(sample, "object") == object) found = sample;
            return found == kUndefinedAtom;
        });
        return found;
    }
    Atom newArray() { return atomObject(definition("Array"))->asClassClosure()->newInstance()->toAtom(); }

    Zunder::VirtualClock clock;
    std::unique_ptr<coreplayer::CoreGlobals> globals;

private:
    std::unique_ptr<Zunder::ScopedClockSource> m_clockScope;
};

// The player's core makes its sampler only when content that may sample starts it, so
// until then the hooks cost nothing and the count is -1.
TEST_F(ScriptSamplerTest, TheFirstStartByTrustedContentMakesTheSampler) {
    as(SecurityContext::kRemote, [&] { return samplerCall("startSampling"); });
    EXPECT_EQ(sampler(), nullptr);
    EXPECT_EQ(core->toNumber(as(SecurityContext::kRemote, [&] { return samplerCall("getSampleCount"); })),
              -1);
    as(SecurityContext::kLocalTrusted, [&] { return samplerCall("startSampling"); });
    ASSERT_NE(sampler(), nullptr);
    EXPECT_EQ(core->sampler, sampler());
    EXPECT_TRUE(sampler()->active());
    EXPECT_EQ(sampler()->fakeNameCount(), 26u);
    // A name listed already is not listed again.
    sampler()->addFakeMethodName("[io]");
    EXPECT_EQ(sampler()->fakeNameCount(), 26u);
}

// "AS3Sampling" off: the sampler the core makes may not sample, so nothing starts and
// there is nothing to read.
TEST_F(ScriptSamplerTest, TheConfigurationCanForbidSampling) {
    useGlobals();
    globals->as3Sampling = false;
    as(SecurityContext::kApplication, [&] {
        samplerCall("startSampling");
        keep(newArray());
        EXPECT_EQ(core->toNumber(samplerCall("getSampleCount")), 0);
        EXPECT_EQ(samplerCall("getSamples"), kUndefinedAtom);
    });
    ASSERT_NE(sampler(), nullptr);
    EXPECT_FALSE(sampler()->allowed());
    EXPECT_FALSE(sampler()->active());
    EXPECT_EQ(sampler()->fakeNameCount(), 26u);
}

// Content outside the trusted sandboxes gets the empty answers from a sampler that
// exists, and cannot clear or stop it; the count needs no access check.
TEST_F(ScriptSamplerTest, RemoteContentCannotReadOrDriveTheSampler) {
    as(SecurityContext::kApplication, [&] {
        samplerCall("startSampling");
        keep(newArray());
    });
    const uint32_t held = sampler()->sampleCount();
    ASSERT_GT(held, 0u);
    as(SecurityContext::kRemote, [&] {
        EXPECT_EQ(samplerCall("getSamples"), kUndefinedAtom);
        EXPECT_EQ(samplerCall("getMemberNames", {definition("Array")}), kUndefinedAtom);
        samplerCall("clearSamples");
        samplerCall("stopSampling");
        EXPECT_GE(core->toNumber(samplerCall("getSampleCount")), double(held));
    });
    EXPECT_TRUE(sampler()->active());
}

// Two safe points 3.4 ms apart with a tick pending: three time samples dated 2, 1 and
// 0 ms before the second, and the next reference time is back on the 1 ms grid.
TEST_F(ScriptSamplerTest, MissedMillisecondsAreMadeUpWithBackDatedTimeSamples) {
    // A time of 0 means "no sample yet" to the sampler, so the clock starts later.
    clock.advance(1000 * kMillisecond);
    as(SecurityContext::kApplication, [&] { return samplerCall("startSampling"); });
    ScriptSampler* s = sampler();
    s->sampleInternalAllocs(false);
    s->clearSamples();
    CallStackNode outer(core, core->internConstantStringLatin1("[enter-frame]"));
    CallStackNode inner(core, s->getFakeMethodName("[render]"));
    s->pendingSamples = 1;
    s->takeDueSamples();
    ASSERT_EQ(timeSamples().size(), 1u);
    const uint64_t first = timeSamples()[0].time;
    clock.advance(3 * kMillisecond + 400'000);
    s->pendingSamples = 1;
    s->takeDueSamples();
    const std::vector<ParsedSample> samples = timeSamples();
    ASSERT_EQ(samples.size(), 4u);
    const uint64_t now = first + 3400;
    for (uint32_t i = 1; i < 4; ++i) {
        EXPECT_EQ(samples[i].time, now - (3 - i) * 1000) << i;
        ASSERT_EQ(samples[i].depth, 2u);
        EXPECT_EQ(samples[i].frames[0].name, uint64_t(uintptr_t(inner.fakeName())));
        EXPECT_EQ(samples[i].frames[1].name, uint64_t(uintptr_t(outer.fakeName())));
    }
    // 0.4 ms after the grid point: one more millisecond later is one sample.
    clock.advance(600'000);
    s->pendingSamples = 1;
    s->takeDueSamples();
    ASSERT_EQ(timeSamples().size(), 5u);
    EXPECT_EQ(timeSamples()[4].time, now + 600);
}

// No time sample is taken while no call-stack entry exists, and an allocation sampled
// then has depth 0.
TEST_F(ScriptSamplerTest, WithoutACallStackThereAreNoTimeSamplesAndAllocationsHaveDepthZero) {
    as(SecurityContext::kApplication, [&] { return samplerCall("startSampling"); });
    ScriptSampler* s = sampler();
    s->clearSamples();
    ASSERT_EQ(core->callStack, nullptr);
    s->pendingSamples = 1;
    s->takeDueSamples();
    EXPECT_EQ(s->sampleCount(), 0u);
    int marker = 0;
    s->sampleInternalAllocs(true);
    const uint64_t id = s->recordAllocationSample(&marker, 24, false);
    ASSERT_NE(id, 0u);
    const std::vector<ParsedSample> samples = rawSamples();
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].type, RawSampleType::kAllocation);
    EXPECT_EQ(samples[0].depth, 0u);
    EXPECT_EQ(samples[0].id, id);
    EXPECT_EQ(samples[0].typeWord, ScriptSampler::kPlainAllocationTypeWord);
    EXPECT_EQ(samples[0].size, 24u);
    // Releasing it reports it; releasing what was never sampled writes nothing.
    int other = 0;
    s->recordDeallocationSample(&other, 8);
    EXPECT_EQ(s->sampleCount(), 1u);
    s->recordDeallocationSample(&marker, 24);
    ASSERT_EQ(s->sampleCount(), 2u);
    EXPECT_EQ(rawSamples()[1].type, RawSampleType::kRelease);
    EXPECT_EQ(rawSamples()[1].id, id);
    EXPECT_EQ(rawSamples()[1].size, 24u);
}

// With internal allocations off, a script object gives exactly one typed sample and a
// plain allocation none; the typed sample names the object's class and its size comes
// from the object when none was recorded.
TEST_F(ScriptSamplerTest, AScriptObjectGivesOneTypedSampleWithItsClassAndSize) {
    as(SecurityContext::kApplication, [&] {
        samplerCall("startSampling");
        samplerCall("sampleInternalAllocs", {kFalseAtom});
        samplerCall("clearSamples");
        const Atom array = keep(newArray());
        uint32_t typedForArray = 0;
        for (const ParsedSample& raw : rawSamples())
            if (raw.object == uint64_t(uintptr_t(atomObject(array)))) {
                EXPECT_EQ(raw.type, RawSampleType::kNewObject);
                ++typedForArray;
            }
        EXPECT_EQ(typedForArray, 1u);
        // A collection the allocation may run releases objects; only allocation samples count.
        auto allocationSamples = [&] {
            size_t count = 0;
            for (const ParsedSample& raw : rawSamples()) count += raw.type != RawSampleType::kRelease;
            return count;
        };
        const size_t before = allocationSamples();
        void* plain = core->gc->alloc(64, 0);
        EXPECT_EQ(allocationSamples(), before);
        (void)plain;

        const Atom sample = newObjectSampleOf(array);
        ASSERT_NE(sample, kUndefinedAtom);
        EXPECT_EQ(field(sample, "type"), definition("Array"));
        EXPECT_GT(numberField(sample, "id"), 0);
        EXPECT_EQ(numberField(sample, "size"), double(atomObject(array)->bytesUsed()));
        EXPECT_EQ(core->toNumber(samplerCall("getSize", {array})), double(atomObject(array)->bytesUsed()));
        EXPECT_GE(numberField(sample, "time"), 0);
    });
}

// With internal allocations on, plain allocations are sampled too, as NewObjectSamples
// without object or type.
TEST_F(ScriptSamplerTest, InternalAllocationsAreSampledWhenAsked) {
    as(SecurityContext::kApplication, [&] {
        samplerCall("sampleInternalAllocs", {kTrueAtom});
        samplerCall("startSampling");
        samplerCall("clearSamples");
        void* plain = core->gc->alloc(64, 0);
        const std::vector<ParsedSample> samples = rawSamples();
        ASSERT_FALSE(samples.empty());
        EXPECT_EQ(samples.back().type, RawSampleType::kAllocation);
        EXPECT_EQ(samples.back().object, uint64_t(uintptr_t(plain)));
        bool seen = false;
        forEachSample([&](Atom sample) {
            if (isInstanceOf(sample, "NewObjectSample") &&
                numberField(sample, "id") == double(samples.back().id)) {
                EXPECT_EQ(field(sample, "object"), kUndefinedAtom);
                EXPECT_TRUE(isNullAtom(field(sample, "type")));
                EXPECT_EQ(numberField(sample, "size"), double(samples.back().size));
                seen = true;
            }
            return !seen;
        });
        EXPECT_TRUE(seen);
    });
}

// An object that dies in a collection: its typed sample lets go of it before the sweep,
// and a DeleteObjectSample of the same id follows.
TEST_F(ScriptSamplerTest, ACollectedObjectGetsAReleaseSampleAndItsSampleLetsGo) {
    double id = 0;
    as(SecurityContext::kApplication, [&] {
        samplerCall("startSampling");
        samplerCall("clearSamples");
        const Atom array = newArray();
        const Atom sample = newObjectSampleOf(array);
        EXPECT_NE(sample, kUndefinedAtom);
        id = numberField(sample, "id");
    });
    ASSERT_GT(id, 0);
    // Without the stack scan, only what the world keeps survives.
    core->gc->collect(false);
    core->gc->collect(false);
    as(SecurityContext::kApplication, [&] {
        bool released = false;
        bool typedKept = false;
        forEachSample([&](Atom sample) {
            if (isInstanceOf(sample, "DeleteObjectSample") && numberField(sample, "id") == id) {
                EXPECT_GT(numberField(sample, "size"), 0);
                released = true;
            }
            if (isInstanceOf(sample, "NewObjectSample") && numberField(sample, "id") == id) {
                EXPECT_EQ(field(sample, "object"), kUndefinedAtom);
                EXPECT_EQ(field(sample, "type"), definition("Array"));
                typedKept = true;
            }
            return true;
        });
        EXPECT_TRUE(released);
        EXPECT_TRUE(typedKept);
    });
}

// A full buffer stops sampling and discards every sample with it; a start afterwards
// begins with a new buffer.
TEST_F(ScriptSamplerTest, AFullBufferStopsSamplingAndDiscardsEverySample) {
    ScriptSampler own(core, ScriptSampler::kSmallestBuffer);
    own.startSampling();
    own.sampleInternalAllocs(true);
    ASSERT_EQ(own.bufferSize(), ScriptSampler::kSmallestBuffer);
    const uint64_t generation = own.generation();
    int marker = 0;
    uint32_t written = 0;
    while (own.recordAllocationSample(&marker + (written % 8), 16, false) != 0) ++written;
    // Each sample without a stack takes 48 bytes, and the last one needs 80 free.
    EXPECT_EQ(written, uint32_t((ScriptSampler::kSmallestBuffer - ScriptSampler::kSampleReserve) / 48 + 1));
    EXPECT_FALSE(own.active());
    EXPECT_EQ(own.sampleCount(), 0u);
    EXPECT_EQ(own.samplesStart(), nullptr);
    EXPECT_EQ(own.generation(), generation + 1);
    own.startSampling();
    EXPECT_TRUE(own.active());
    EXPECT_NE(own.recordAllocationSample(&marker, 16, false), 0u);
    EXPECT_EQ(own.sampleCount(), 1u);
}

// A stop frees the buffer that typed samples' object slots point into: a release after
// a new start writes its sample into the new buffer and nothing into the old one.
TEST_F(ScriptSamplerTest, AReleaseAfterAStopAndAStartTouchesOnlyTheNewBuffer) {
    ScriptSampler own(core, ScriptSampler::kSmallestBuffer);
    own.startSampling();
    int marker = 0;
    const uint64_t id = own.recordNewObjectSample(&marker, Zunder::kNewStringTypeTag);
    ASSERT_NE(id, 0u);
    own.stopSampling();
    own.startSampling();
    own.recordDeallocationSample(&marker, 12);
    ASSERT_EQ(own.sampleCount(), 1u);
    const uint8_t* cursor = own.samplesStart();
    const ParsedSample release = ScriptSampler::readSample(cursor);
    EXPECT_EQ(release.type, RawSampleType::kRelease);
    EXPECT_EQ(release.id, id);
}

// A pause keeps the samples and takes no new ones (only releases of objects sampled
// before it, which a collection during the pause may bring); a clear empties the buffer
// and ends a walk in progress, but releases of objects sampled before it are still
// reported; a stop discards everything.
TEST_F(ScriptSamplerTest, PauseKeepsClearEmptiesAndStopDiscards) {
    auto takenSamples = [&] {
        size_t taken = 0;
        for (const ParsedSample& sample : rawSamples()) taken += sample.type != RawSampleType::kRelease;
        return taken;
    };
    as(SecurityContext::kApplication, [&] {
        samplerCall("startSampling");
        keep(newArray());
        keep(newArray());
        samplerCall("pauseSampling");
        const double held = core->toNumber(samplerCall("getSampleCount"));
        EXPECT_GT(held, 0);
        const size_t taken = takenSamples();
        keep(newArray());
        EXPECT_GE(core->toNumber(samplerCall("getSampleCount")), held) << "nothing is dropped";
        EXPECT_EQ(takenSamples(), taken) << "no sample but releases while paused";

        const Atom samples = samplerCall("getSamples");
        ScriptObject* walk = atomObject(samples);
        int index = walk->nextNameIndex(0);
        ASSERT_NE(index, 0);
        EXPECT_NE(walk->nextValue(index), kUndefinedAtom);
        samplerCall("clearSamples");
        EXPECT_EQ(walk->nextNameIndex(index), 0);
        EXPECT_EQ(core->toNumber(samplerCall("getSampleCount")), 0);
        EXPECT_EQ(samplerCall("getSamples"), kUndefinedAtom);
    });
    ScriptSampler* s = sampler();
    int marker = 0;
    as(SecurityContext::kApplication, [&] { return samplerCall("startSampling"); });
    s->sampleInternalAllocs(true);
    ASSERT_NE(s->recordAllocationSample(&marker, 16, false), 0u);
    s->clearSamples();
    s->recordDeallocationSample(&marker, 16);
    ASSERT_EQ(s->sampleCount(), 1u);
    EXPECT_EQ(rawSamples()[0].type, RawSampleType::kRelease);
    as(SecurityContext::kApplication, [&] { return samplerCall("stopSampling"); });
    EXPECT_FALSE(s->active());
    EXPECT_EQ(s->samplesStart(), nullptr);
    EXPECT_EQ(
        core->toNumber(as(SecurityContext::kApplication, [&] { return samplerCall("getSampleCount"); })), 0);
}

// Name enumeration over getSamples runs once with an undefined name and ends.
TEST_F(ScriptSamplerTest, NameEnumerationOverSamplesEndsAtOnce) {
    as(SecurityContext::kApplication, [&] {
        samplerCall("startSampling");
        keep(newArray());
        ScriptObject* walk = atomObject(samplerCall("getSamples"));
        const int index = walk->nextNameIndex(0);
        ASSERT_NE(index, 0);
        EXPECT_EQ(walk->nextName(index), kUndefinedAtom);
        EXPECT_EQ(walk->nextNameIndex(index), 0);
    });
}

// A sample of a named entry carries its stack as StackFrames, innermost first.
TEST_F(ScriptSamplerTest, SamplesCarryTheirStackAsStackFrames) {
    as(SecurityContext::kApplication, [&] {
        samplerCall("startSampling");
        samplerCall("clearSamples");
        {
            CallStackNode outer(core, sampler()->getFakeMethodName("[enter-frame]"));
            CallStackNode inner(core, sampler()->getFakeMethodName("[render]"));
            sampler()->pendingSamples = 1;
            sampler()->takeDueSamples();
        }
        bool seen = false;
        forEachSample([&](Atom sample) {
            // The time sample; a collection may have released objects before it.
            if (!isInstanceOf(sample, "Sample") || isInstanceOf(sample, "NewObjectSample") ||
                isInstanceOf(sample, "DeleteObjectSample"))
                return true;
            const Atom stack = field(sample, "stack");
            EXPECT_EQ(core->toInt32(field(stack, "length")), 2);
            const Atom innermost = atomObject(stack)->getUintProperty(0);
            EXPECT_TRUE(isInstanceOf(innermost, "StackFrame"));
            EXPECT_EQ(textOf(field(innermost, "name")), "[render]");
            EXPECT_EQ(textOf(field(atomObject(stack)->getUintProperty(1), "name")), "[enter-frame]");
            EXPECT_EQ(numberField(innermost, "scriptID"), 0);
            seen = true;
            return false;
        });
        EXPECT_TRUE(seen);
    });
}

// getSize with a sampler: the value's own size, 8 for a double, 4 for anything else;
// isGetterSetter refuses a non-object and finds accessors on classes' instances.
TEST_F(ScriptSamplerTest, SizesAndAccessorsWithASampler) {
    as(SecurityContext::kApplication, [&] {
        samplerCall("startSampling");
        EXPECT_EQ(core->toNumber(samplerCall("getSize", {number(1.5)})), 8);
        EXPECT_EQ(core->toNumber(samplerCall("getSize", {kTrueAtom})), 4);
        EXPECT_EQ(core->toNumber(samplerCall("getSize", {kNullObjectAtom})), 4);
        const Atom length = construct(definition("QName"), {text(""), text("length")});
        EXPECT_EQ(raised([&] {
                      samplerCall("isGetterSetter", {kNullObjectAtom, length});
                  }).errorId,
                  int32_t(ErrorId::InvalidArgumentValue));
        EXPECT_EQ(raised([&] {
                      samplerCall("isGetterSetter", {keep(newArray()), kNullObjectAtom});
                  }).errorId,
                  int32_t(ErrorId::InvalidArgumentValue));
        EXPECT_EQ(samplerCall("isGetterSetter", {keep(newArray()), length}), kTrueAtom);
        const Atom push = construct(definition("QName"), {text(""), text("push")});
        EXPECT_EQ(samplerCall("isGetterSetter", {keep(newArray()), push}), kFalseAtom);
        const Atom notBound = construct(definition("QName"), {text(""), text("noSuchName")});
        EXPECT_EQ(samplerCall("isGetterSetter", {definition("Array"), notBound}), kFalseAtom);
    });
}

// With a sampler: a name bound to nothing anywhere, or no name, counts -1; a method
// closure gives back the object it is bound to; a null function has no scopes.
TEST_F(ScriptSamplerTest, InvocationCountsAndClosuresWithASampler) {
    as(SecurityContext::kApplication, [&] {
        samplerCall("startSampling");
        const Atom array = keep(newArray());
        const Atom unbound = construct(definition("QName"), {text(""), text("noSuchName")});
        EXPECT_EQ(core->toNumber(samplerCall("getInvocationCount", {array, unbound})), -1);
        EXPECT_EQ(core->toNumber(samplerCall("getInvocationCount", {array, kNullObjectAtom})), -1);
        const Multiname push = as3Name("push");
        const Atom bound = keep(toplevel->getproperty(array, &push, toplevel->toVTable(array)));
        ASSERT_NE(atomObject(bound)->asMethodClosure(), nullptr);
        EXPECT_EQ(samplerCall("getSavedThis", {bound}), array);
        EXPECT_TRUE(isNullAtom(samplerCall("getLexicalScopes", {kNullObjectAtom})));
    });
}

// The 1 ms timer thread raises the pending flag on the engine's clock.
TEST_F(ScriptSamplerTest, TheTimerThreadTicksOnTheEnginesClock) {
    as(SecurityContext::kApplication, [&] { return samplerCall("startSampling"); });
    ScriptSampler* s = sampler();
    s->pendingSamples = 0;
    EXPECT_EQ(s->pendingSamples.load(), 0u);
    // The thread may not wait yet when time first moves: time moves on until it ticks.
    for (uint32_t step = 0; step < 100'000 && s->pendingSamples.load() == 0; ++step) {
        clock.advance(kMillisecond);
        std::this_thread::yield();
    }
    EXPECT_EQ(s->pendingSamples.load(), 1u);
}

// Under a collector that collects at every opportunity, the samples' class descriptions
// and names stay alive and dead objects are let go: walking them stays sound.
TEST_F(ScriptSamplerTest, SamplesStaySoundUnderCollectionStress) {
    as(SecurityContext::kApplication, [&] {
        samplerCall("startSampling");
        samplerCall("clearSamples");
        core->gc->setGreedy(true);
        CallStackNode entry(core, sampler()->getFakeMethodName("[enter-frame]"));
        for (int i = 0; i < 50; ++i) {
            newArray();
            sampler()->pendingSamples = 1;
            sampler()->takeDueSamples();
        }
        core->gc->collect(false);
        uint32_t typed = 0;
        const uint32_t visited = forEachSample([&](Atom sample) {
            if (isInstanceOf(sample, "NewObjectSample") && field(sample, "type") == definition("Array"))
                ++typed;
            return true;
        });
        core->gc->setGreedy(false);
        EXPECT_GT(visited, 50u);
        EXPECT_GE(typed, 50u);
    });
}

}  // namespace
}  // namespace Quenvar
