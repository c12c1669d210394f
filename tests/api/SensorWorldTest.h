#pragma once
// A world for the sensor suites: a player on virtual time (the clock a second on) with
// the process's globals and this platform's device services, the test listeners, and
// the steps the suites share: listening on a sensor and polling its samples.

#include <cstdint>
#include <memory>

#include "base/vmpi/ClockSource.h"
#include "ios/devices/CTAccelerometerEventSource.h"
#include "player/core/CorePlayer.h"
#include "player/globals/CoreGlobals.h"
#include "player/script/PlayerAvmCore.h"
#include "tests/api/ApiWorldTestSupport.h"
#include "tests/support/TestTime.h"

namespace Quenvar {

class SensorWorldTest : public WorkerWorldTest {
protected:
    void SetUp() override {
        m_clockScope = std::make_unique<Zunder::ScopedClockSource>(clock);
        clock.advance(1000 * kMillisecond);
        WorkerWorldTest::SetUp();
        loadApiLibrary(*this);
        listeners = std::make_unique<Listeners>(*this);
        globals.init();
        player->attachGlobals(globals);
        freshServices();
    }
    void TearDown() override {
        listeners.reset();
        player.reset();
        WorkerWorldTest::TearDown();
        globals.setDeviceServices(nullptr);
        globals.shutdown();
        m_clockScope.reset();
    }
    AvmCore* createCore(Zunder::GC* collector) override {
        player = std::make_unique<coreplayer::CorePlayer>(collector);
        return new coreplayer::PlayerAvmCore(player.get());
    }

    // New services, so new sources; every object must have left the old ones.
    void freshServices() {
        globals.setDeviceServices(std::make_unique<ios::PlatformDeviceServicesIOS>(&globals));
    }
    void listen(Atom dispatcher, const char* type, const char* listener) {
        call(dispatcher, "addEventListener", {text(type), listeners->listener(listener)});
    }
    void unlisten(Atom dispatcher, const char* type, const char* listener) {
        call(dispatcher, "removeEventListener", {text(type), listeners->listener(listener)});
    }
    // Moves the clock on and runs the interval timers.
    void poll(int32_t milliseconds = 100) {
        clock.advance(uint64_t(milliseconds) * kMillisecond);
        player->intervalManager.fireDueTimers();
    }

    Zunder::VirtualClock clock;
    coreplayer::CoreGlobals globals;
    std::unique_ptr<coreplayer::CorePlayer> player;
    std::unique_ptr<Listeners> listeners;

private:
    std::unique_ptr<Zunder::ScopedClockSource> m_clockScope;
};

}  // namespace Quenvar
