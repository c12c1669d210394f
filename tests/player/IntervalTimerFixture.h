#pragma once
// A player on virtual time for the interval timers: a 20 fps root movie (a frame every
// 50 ms) loaded at 1000 ms, native functions kept by the global object, and a recording
// native that notes the time each label (its first argument) was called at.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "avm1/core/ScriptObject.h"
#include "avm1/natives/NativeCallInfo.h"
#include "base/vmpi/ClockSource.h"
#include "player/globals/Avm1IntervalTimer.h"
#include "player/globals/IntervalMgr.h"
#include "tests/base/GCTestSupport.h"
#include "tests/player/MovieBytes.h"
#include "tests/player/MovieTestPlayer.h"
#include "tests/player/TestPlayer.h"
#include "tests/support/TestTime.h"

namespace intervaltest {

using namespace coreplayer;
using avm1::ScriptAtom;
using avm1::ScriptObject;

constexpr int32_t kIntervalLoadTime = 1000;
constexpr uint16_t kInterval20Fps = 20 << 8;

using Firings = std::map<int32_t, std::vector<int32_t>>;  // label -> times called

class IntervalTimers : public Zunder::GCTest {
protected:
    void SetUp() override {
        Zunder::GCTest::SetUp();
        restart();
        s_current = this;
    }
    void TearDown() override {
        s_current = nullptr;
        player.reset();
        Zunder::GCTest::TearDown();
    }
    // A new player on a new clock, with nothing recorded.
    void restart() {
        player.reset();
        clock = std::make_unique<Zunder::VirtualClock>();
        player = std::make_unique<playertest::TestPlayer>(*clock, gc);
        player->attachCollector(gc);
        firings.clear();
        callOrder.clear();
        onFire = nullptr;
    }

    void load(int version) {
        movietest::MovieOptions options;
        options.version = version;
        options.frameRate = kInterval20Fps;
        const movietest::Bytes file = movietest::movieFile(movietest::showFrame(), options);
        clock->advance(uint64_t(kIntervalLoadTime) * kMillisecond);
        player->rootMovie = ScriptPlayer::create(player.get());
        player->rootMovie->onStreamData(file.data(), int32_t(file.size()));
        player->rootMovie->onStreamComplete();
        ASSERT_TRUE(player->movieLoaded);
        recorder = callable(record);
    }
    void tickAt(int32_t at) {
        clock->advance(uint64_t(at - player->getTimer()) * kMillisecond);
        player->doPlay(true);
    }
    void advanceTo(int32_t at) { clock->advance(uint64_t(at - player->getTimer()) * kMillisecond); }

    // A native function kept alive by a member of the global object.
    ScriptObject* callable(avm1::NativeHandler handler) {
        ScriptObject* function = player->createObject(0);
        player->getGlobalObject()->setMember(player->nameOf(nextName()), function->atom(), 0);
        function->setNativeHandler(handler);
        return function;
    }
    const char* nextName() {
        m_names.push_back("kept" + std::to_string(m_names.size()));
        return m_names.back().c_str();
    }

    // A legacy timer that calls `target` with the label; its id, 0 when none was
    // registered.
    double startTimer(ScriptObject* target, int32_t label, double interval, bool repeat) {
        const ScriptAtom argument = ScriptAtom::fromInt(gc, label);
        Avm1IntervalTimer* timer = Avm1IntervalTimer::create(*player, {target, nullptr, &argument, 1},
                                                             interval, repeat, player->rootMovie, nullptr);
        double id = 0;
        if (!player->intervalManager.addTimer(timer, id)) delete timer;
        return id;
    }
    double startTimer(int32_t label, double interval, bool repeat) {
        return startTimer(recorder, label, interval, repeat);
    }

    // Made in a frame of its own, so that no word of the caller's stack holds the target.
    [[gnu::noinline]] double startTimerOnAnUnheldTarget(avm1::ScriptObjectHandle*& handle) {
        ScriptObject* target = player->createObject(0);
        target->setNativeHandler(record);
        handle = target->getHandle();
        return startTimer(target, 1, 50, true);
    }

    static void record(avm1::NativeCallInfo& call) {
        IntervalTimers& test = *s_current;
        const int32_t label = call.arg(0).intValue();
        test.firings[label].push_back(test.player->getTimer());
        test.callOrder.push_back(label);
        if (test.onFire) test.onFire(label);
    }

    std::unique_ptr<Zunder::VirtualClock> clock;
    std::unique_ptr<playertest::TestPlayer> player;
    ScriptObject* recorder = nullptr;
    Firings firings;
    std::vector<int32_t> callOrder;
    std::function<void(int32_t)> onFire;

private:
    static inline IntervalTimers* s_current = nullptr;
    std::vector<std::string> m_names;
};

std::vector<int32_t> every(int32_t step, int32_t first, int32_t last) {
    std::vector<int32_t> times;
    for (int32_t at = first; at <= last; at += step) times.push_back(at);
    return times;
}

}  // namespace intervaltest
