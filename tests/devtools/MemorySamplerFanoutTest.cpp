// The script sampler and the telemetry memory sampler on one collector: whichever comes
// first, both hear every new object, and when one goes the other has the slot alone.

#include "devtools/sampler/MemorySamplerFanout.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/memory/GC.h"
#include "devtools/sampler/ScriptSampler.h"
#include "devtools/telemetry/TelemetryMemorySampler.h"
#include "tests/devtools/TelemetrySamplerTestSupport.h"

namespace {

using coreplayer::TelemetryMemorySampler;
using devtools::MemorySamplerFanout;
using devtools::ScriptSampler;

using telemetrytest::idText;

class MemorySamplerFanoutTest : public telemetrytest::SamplerWorldTest {
protected:
    void releaseSamplers() override {
        memory.reset();
        script.reset();
    }
    void makeScriptSampler() {
        script = std::make_unique<ScriptSampler>(core, ScriptSampler::kSmallestBuffer);
        script->startSampling();
    }
    void makeMemorySampler() {
        memory = std::make_unique<TelemetryMemorySampler>(core);
        memory->startScriptTraces(session.get());
    }
    Quenvar::ScriptObject* newObject() {
        Quenvar::ScriptObject* made =
            Quenvar::atomObject(definition("Object"))->asClassClosure()->newInstance();
        keep(made->toAtom());
        return made;
    }
    // Whether the script sampler's buffer holds a typed sample of the object.
    bool scriptSampled(const void* object) const {
        const uint8_t* cursor = script->samplesStart();
        for (uint32_t i = 0; i < script->sampleCount(); ++i) {
            const devtools::ParsedSample sample = ScriptSampler::readSample(cursor);
            if (sample.type == devtools::RawSampleType::kNewObject &&
                sample.object == uint64_t(reinterpret_cast<uintptr_t>(object)))
                return true;
        }
        return false;
    }
    // Whether the profiler heard of the object's making.
    bool memoryTraced(const void* object) {
        memory->flushEvents();
        const std::string id = idText(object);
        for (const std::string& record : named(newRecords(), ".memory.newObject"))
            if (record.find(id) != std::string::npos) return true;
        return false;
    }

    std::unique_ptr<ScriptSampler> script;
    std::unique_ptr<TelemetryMemorySampler> memory;
};

TEST_F(MemorySamplerFanoutTest, BothSamplersHearNewObjectsWhicheverAttachedFirst) {
    for (const bool scriptFirst : {true, false}) {
        SCOPED_TRACE(scriptFirst ? "script sampler first" : "memory sampler first");
        if (scriptFirst) {
            makeScriptSampler();
            makeMemorySampler();
        } else {
            makeMemorySampler();
            makeScriptSampler();
        }
        EXPECT_TRUE(MemorySamplerFanout::reaches(gc, script.get()));
        EXPECT_TRUE(MemorySamplerFanout::reaches(gc, memory.get()));
        newRecords();
        Quenvar::ScriptObject* object = newObject();
        EXPECT_TRUE(scriptSampled(object));
        EXPECT_TRUE(memoryTraced(object));
        releaseSamplers();
        EXPECT_EQ(gc->memorySampler(), nullptr);
    }
}

// Either sampler may go first; the other keeps hearing, alone in the slot.
TEST_F(MemorySamplerFanoutTest, TheSamplerLeftBehindTakesTheSlotBack) {
    makeScriptSampler();
    makeMemorySampler();
    script.reset();
    EXPECT_EQ(gc->memorySampler(), memory.get());
    newRecords();
    EXPECT_TRUE(memoryTraced(newObject()));

    makeScriptSampler();
    memory.reset();
    EXPECT_EQ(gc->memorySampler(), script.get());
    Quenvar::ScriptObject* object = newObject();
    EXPECT_TRUE(scriptSampled(object));
}

// The slot serves two samplers at most; a third is refused and a sampler that was never
// attached leaves the slot as it is.
TEST_F(MemorySamplerFanoutTest, AThirdSamplerIsRefused) {
    makeScriptSampler();
    makeMemorySampler();
    Zunder::MemorySampler* fanout = gc->memorySampler();
    struct Silent : Zunder::MemorySampler {
        void recordAllocation(const void*, int64_t) override {}
        void recordDeallocation(const void*, int64_t) override {}
        void storageMoved(const void*) override {}
    } third;
    EXPECT_FALSE(MemorySamplerFanout::attach(gc, &third));
    MemorySamplerFanout::detach(gc, &third);
    EXPECT_EQ(gc->memorySampler(), fanout);
    EXPECT_FALSE(MemorySamplerFanout::reaches(gc, &third));
}

}  // namespace
