#pragma once
// A stream core on the virtual clock with a test connection and a recording script side.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "base/memory/GCHeap.h"
#include "base/vmpi/ClockSource.h"
#include "tests/stream/StreamTestWorld.h"

class StreamFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!Zunder::GCHeap::instance()) Zunder::GCHeap::init(Zunder::GCHeapConfig());
    }
    void SetUp() override {
        Zunder::setClockSource(&clock);
        connection = std::make_unique<TestStreamConnection>();
    }
    void TearDown() override {
        core.reset();
        if (connection) {
            EXPECT_EQ(connection->released.load(), connection->handedOut.load()) << "messages not released";
        }
        connection.reset();
        Zunder::setClockSource(nullptr);
    }
    coreplayer::NetStreamCore& makeCore(coreplayer::StreamEnvironment environment = {}) {
        core = std::make_unique<coreplayer::NetStreamCore>(connection.get(), std::move(environment));
        core->setScriptSide(&script);
        core->registerStreamId(1);
        return *core;
    }
    // A core playing from a server with the given buffer time.
    coreplayer::NetStreamCore& playingCore(uint32_t bufferTimeMs,
                                           coreplayer::StreamEnvironment environment = {}) {
        auto& stream = makeCore(std::move(environment));
        stream.beginPlay("clip");
        stream.onStreamReset(false);
        stream.setBufferTime(bufferTimeMs);
        return stream;
    }
    void advanceMs(uint32_t ms) { clock.advance(uint64_t(ms) * 1'000'000); }
    // Waits (in real time, at this virtual instant; at most ten seconds) until the
    // decode thread took the audio of the live queue.
    static bool liveAudioTaken(coreplayer::NetStreamCore& stream) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            {
                std::lock_guard live(stream.liveQueue().lock());
                if (!stream.liveQueue().head(coreplayer::StreamQueue::kAudio)) return true;
            }
            if (std::chrono::steady_clock::now() > giveUp) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
    // Advances virtual time 1 ms at a time, running the decode step, until `done` holds
    // (at most ten real seconds).
    template <class Done>
    bool stepUntil(Done done) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > giveUp) return false;
            core->decodeStep();
            advanceMs(1);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return true;
    }
    // Runs decode steps in real time at one virtual instant until `done` holds.
    template <class Done>
    bool stepAtThisTime(Done done) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > giveUp) return false;
            core->decodeStep();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    Zunder::VirtualClock clock;
    std::unique_ptr<TestStreamConnection> connection;
    RecordingScriptSide script;
    std::unique_ptr<coreplayer::NetStreamCore> core;
};
