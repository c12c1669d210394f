// The CPU sampler of a telemetry session: the timer thread ticks on virtual time, the
// core's thread records the running methods' stack at its sample checks, and batches
// reach the profiler with the method names and the tick statistics.

#include "devtools/telemetry/TelemetrySampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/devtools/TelemetrySamplerTestSupport.h"

namespace {

using coreplayer::TelemetrySampler;
using telemetrytest::FrameChain;
using telemetrytest::kMicrosecond;

class TelemetrySamplerTest : public telemetrytest::SamplerWorldTest {
protected:
    void releaseSamplers() override { sampler.reset(); }
    void startSampler(bool worker = false) {
        sampler = std::make_unique<TelemetrySampler>(core, worker);
        sampler->start(session.get());
    }
    // One tick of the timer thread, `micros` (at least 1000) after its last.
    void tickAfter(uint64_t micros) {
        clock.waitForSleepers(1);
        clock.advance(micros * kMicrosecond);
        clock.waitForSleepers(1);
    }
    static std::string sample(uint64_t time, uint32_t ticks, const std::string& ticktimes,
                              const std::string& stack) {
        return "{.value name=s:\".sampler.sample\", value={Sampler_sample time=i:" + std::to_string(time) +
               ", numticks=i:" + std::to_string(ticks) + ", ticktimes=" + ticktimes + ", callstack=" + stack +
               ",},}";
    }
    // The names of a ".sampler.methodNameMap" record, each ended by its NUL.
    static std::string nameMapOf(const std::string& record) {
        const size_t at = record.find("bytes:");
        std::string names;
        for (size_t i = at + 6; i + 1 < record.size() && std::isxdigit(record[i]); i += 2)
            names.push_back(char(std::stoi(record.substr(i, 2), nullptr, 16)));
        return names;
    }
    std::string namesOf(std::initializer_list<Quenvar::MethodEnv*> innermostFirst) {
        std::string names;
        for (Quenvar::MethodEnv* env : innermostFirst) names += nameOf(env) + '\0';
        return names;
    }

    std::unique_ptr<TelemetrySampler> sampler;
};

// Each sample check after a tick records the running methods, innermost first, by id,
// with the ticks since the last sample and their times; a method's name travels once.
TEST_F(TelemetrySamplerTest, SamplesCarryTheCallChainTicksAndNamesAtTheirTimes) {
    startSampler();
    {
        FrameChain outer(core, {envs[0], envs[1]});
        tickAfter(1000);
        core->sampleCheck();
        EXPECT_FALSE(core->sampleRequested());
        tickAfter(1000);
        tickAfter(1300);
        {
            FrameChain inner(core, {envs[2]});
            core->sampleCheck();
        }
        // No tick since: no request, so a check records nothing; asked anyway, the sample
        // has no ticks and no tick times.
        core->sampleCheck();
        sampler->takeSample();
    }
    sampler->sendSamples();
    const std::vector<std::string> records = newRecords();
    ASSERT_EQ(records.size(), 7u);
    EXPECT_EQ(records[0], sample(1000, 1, "vd![1000,]", "vu![1,2,]"));
    EXPECT_EQ(records[1], sample(3300, 2, "vd![2000,3300,]", "vu![3,1,2,]"));
    EXPECT_EQ(records[2], sample(3300, 0, "null", "vu![1,2,]"));
    ASSERT_EQ(named({records[3]}, ".sampler.methodNameMap").size(), 1u);
    EXPECT_EQ(nameMapOf(records[3]), namesOf({envs[1], envs[0], envs[2]}));
    // Fewer than 101 ticks: the median is taken as 1000.
    EXPECT_EQ(records[4], "{.value name=s:\".sampler.medianInterval\", value=i:1000,}");
    EXPECT_EQ(records[5], "{.value name=s:\".sampler.averageInterval\", value=i:1100,}");
    EXPECT_EQ(records[6], "{.value name=s:\".sampler.maxInterval\", value=i:1300,}");

    // Known methods keep their ids and send no names; an unchanged median is not resent;
    // the maximum starts again.
    {
        FrameChain chain(core, {envs[2], envs[0]});
        tickAfter(1000);
        core->sampleCheck();
    }
    sampler->sendSamples();
    EXPECT_EQ(newRecords(), (std::vector<std::string>{
                                sample(4300, 1, "vd![4300,]", "vu![2,3,]"),
                                "{.value name=s:\".sampler.averageInterval\", value=i:1000,}",
                                "{.value name=s:\".sampler.maxInterval\", value=i:1000,}",
                            }));
}

// Ticks while no script method runs count in the statistics but make no sample.
TEST_F(TelemetrySamplerTest, TicksWithoutScriptFramesMakeNoSamples) {
    startSampler();
    tickAfter(1000);
    tickAfter(1000);
    ASSERT_TRUE(core->sampleRequested());
    core->sampleCheck();
    EXPECT_FALSE(core->sampleRequested());
    EXPECT_EQ(sampler->buffer()->sampleCount, 0u);
    EXPECT_EQ(sampler->tickRecorder().tickCount, 2u);
    sampler->sendSamples();
    EXPECT_TRUE(newRecords().empty());
}

// A chain deeper than 128 is cut there, its last id the marker.
TEST_F(TelemetrySamplerTest, DeepChainsAreCutAt128WithTheMarker) {
    startSampler();
    std::vector<Quenvar::MethodEnv*> outerFirst;
    for (uint32_t i = 0; i < 200; ++i) outerFirst.push_back(envs[i % 3]);
    {
        FrameChain chain(core, outerFirst);
        tickAfter(1000);
        core->sampleCheck();
    }
    const TelemetrySampler::Sample& recorded = sampler->buffer()->samples[0];
    ASSERT_EQ(sampler->buffer()->sampleCount, 1u);
    EXPECT_EQ(recorded.depth, 128u);
    EXPECT_EQ(recorded.ids[127], TelemetrySampler::kCutMarker);
    EXPECT_NE(recorded.ids[126], TelemetrySampler::kCutMarker);
    sampler->sendSamples();
    const std::vector<std::string> samples = named(newRecords(), ".sampler.sample");
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_NE(samples[0].find(",4294967295,]"), std::string::npos);
}

// More ticks between two samples than the ring holds: the sample counts them all and
// keeps the times of the last 10,000.
TEST_F(TelemetrySamplerTest, OnlyTheLatestTickTimesAreKeptForManyTicks) {
    startSampler();
    for (int i = 0; i < 10'005; ++i) tickAfter(1000);
    {
        FrameChain chain(core, {envs[0]});
        core->sampleCheck();
    }
    // More than a second since the start: the sample has gone out at once.
    const std::vector<std::string> samples = named(newRecords(), ".sampler.sample");
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_NE(samples[0].find("numticks=i:10005,"), std::string::npos);
    const size_t first = samples[0].find("ticktimes=vd![");
    const size_t last = samples[0].find(']', first);
    ASSERT_NE(last, std::string::npos);
    const std::string times = samples[0].substr(first, last - first);
    EXPECT_EQ(std::count(times.begin(), times.end(), ','), 10'000);
    EXPECT_EQ(times.substr(0, 19), "ticktimes=vd![6000,");
    EXPECT_EQ(times.substr(times.size() - 9), "10005000,");
}

// From 101 ticks on, the median is the interval bucket where half the ticks are reached.
TEST_F(TelemetrySamplerTest, TheMedianFollowsTheIntervalsOnceThereAreEnoughTicks) {
    startSampler();
    for (int i = 0; i < 60; ++i) tickAfter(1000);
    for (int i = 0; i < 90; ++i) tickAfter(1300);
    {
        FrameChain chain(core, {envs[0]});
        core->sampleCheck();
    }
    sampler->sendSamples();
    const std::vector<std::string> records = newRecords();
    const std::vector<std::string> samples = named(records, ".sampler.sample");
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_NE(samples[0].find("numticks=i:150,"), std::string::npos);
    EXPECT_EQ(named(records, ".sampler.medianInterval"),
              std::vector<std::string>{"{.value name=s:\".sampler.medianInterval\", value=i:1300,}"});
    // 60 ms + 117 ms over 150 ticks.
    EXPECT_EQ(named(records, ".sampler.averageInterval"),
              std::vector<std::string>{"{.value name=s:\".sampler.averageInterval\", value=i:1180,}"});
}

// A sample more than a second after the last send sends the batch by itself; in a
// worker each send also services the session.
TEST_F(TelemetrySamplerTest, ASecondAfterTheLastSendTheBatchGoesAndWorkersPoll) {
    for (const bool worker : {false, true}) {
        SCOPED_TRACE(worker ? "worker" : "main");
        startSampler(worker);
        FrameChain chain(core, {envs[0]});
        tickAfter(1000);
        core->sampleCheck();
        sampler->sendSamples();
        newRecords();
        tickAfter(1000);
        core->sampleCheck();
        EXPECT_TRUE(newRecords().empty());
        clock.advance(1'000'000 * kMicrosecond);
        clock.waitForSleepers(1);
        core->sampleCheck();
        const std::vector<std::string> records = newRecords();
        EXPECT_EQ(named(records, ".sampler.sample").size(), 2u);
        EXPECT_EQ(named(records, ".player.workerpoll").size(), worker ? 1u : 0u);
        sampler.reset();
    }
}

// Stopping joins the timer thread: no tick and no request follows, and a new start
// counts afresh. A sampler that never started sends nothing.
TEST_F(TelemetrySamplerTest, StopEndsTheTicksAndTheRequest) {
    sampler = std::make_unique<TelemetrySampler>(core);
    sampler->takeSample();
    sampler->sendSamples();
    EXPECT_FALSE(sampler->started());
    EXPECT_TRUE(newRecords().empty());

    sampler->start(session.get());
    tickAfter(1000);
    ASSERT_TRUE(core->sampleRequested());
    sampler->stop();
    EXPECT_FALSE(sampler->started());
    EXPECT_EQ(sampler->buffer(), nullptr);
    EXPECT_FALSE(core->sampleRequested());
    clock.advance(5000 * kMicrosecond);
    EXPECT_FALSE(core->sampleRequested());
    EXPECT_EQ(sampler->tickRecorder().tickCount, 1u);

    sampler->start(session.get());
    EXPECT_EQ(sampler->tickRecorder().tickCount, 0u);
    tickAfter(1000);
    EXPECT_EQ(sampler->tickRecorder().tickCount, 1u);
    const size_t used = sampler->memoryUsed();
    EXPECT_GT(used, sizeof(TelemetrySampler::Buffer));
    sampler.reset();
    EXPECT_EQ(core->telemetrySampler, nullptr);
}

}  // namespace
