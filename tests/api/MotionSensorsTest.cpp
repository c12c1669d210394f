// Accelerometer and DeviceRotation as script sees them, over the process's sources of
// this platform on a player on virtual time: samples of the motion stand-in arrive as a
// test says, and the player's interval timers poll them.

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "api/sensors/PlatformDeviceServices.h"
#include "avm1/actions/ActionList.h"
#include "base/memory/GCWeakRef.h"
#include "base/vmpi/ClockSource.h"
#include "host/coremotion/CoreMotion.h"
#include "host/uikit/UIDevice.h"
#include "ios/devices/CTAccelerometerEventSource.h"
#include "ios/devices/CTDeviceRotationEventSource.h"
#include "player/core/CorePlayer.h"
#include "player/globals/CoreGlobals.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "tests/api/ApiWorldTestSupport.h"
#include "tests/api/ContentOfVersion.h"
#include "tests/api/SensorWorldTest.h"
#include "tests/player/TestViewClient.h"
#include "tests/support/TestTime.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {
namespace {

// Drives the two motion sensors from script objects down to a shared motion service and back. A
// test registers script listeners, hands raw samples to the service and calls poll(), then reads
// the events its listeners logged as rows of numbers. Nothing is sent when a sample arrives, so a
// delivery without a poll leaves the log as it was. The motion service and the device object
// belong to the process and outlive a test, so the fixture resets the first before each test and
// restores the device's orientation after it. The rotation fixture builds on the accelerometer one
// and shares its setup, its call log and its polling.
class AccelerometerTest : public SensorWorldTest {
protected:
    // The service is reset before the base class sets up the player, so that calls recorded by an
    // earlier test cannot satisfy motionCalled() or add to a count of starts.
    void SetUp() override {
        host::CMMotionService::shared().reset();
        SensorWorldTest::SetUp();
    }
    // The rotation tests turn the shared device and leave it turned; 1 is the portrait value their
    // case table uses.
    void TearDown() override {
        SensorWorldTest::TearDown();
        host::UIDevice::currentDevice().setOrientation(1);
    }

    Atom accelerometerClass() { return definition("Accelerometer", "vantor.sensors"); }
    // An Accelerometer made by application content.
    Atom newAccelerometer() {
        return asContentOfVersion(*this, player.get(), 30, [&] { return construct(accelerometerClass()); });
    }
    // Asks for the source anew each time. Once the last listener has left, the next call returns a
    // different, idle source, so a pointer from here must not be held across that moment.
    ios::CTAccelerometerEventSource* source() {
        return static_cast<ios::CTAccelerometerEventSource*>(
            globals.deviceServices().getAccelerometerSource());
    }
    // A sample as the device reports it, `seconds` after the device started.
    static void deliver(double seconds, double x, double y, double z) {
        host::CMMotionService::shared().deliverAccelerometer({seconds, {x, y, z}});
    }
    // One row for each update event: the timestamp first, then the x, y and z accelerations. Rows
    // pile up during a test, so tests look at back() or compare sizes.
    static std::vector<std::vector<double>>& accelerations() {
        return ListenerLog::ofThisThread().accelerations;
    }
    // Compares the whole recorded text, arguments included, as in "setAccelerometerUpdateInterval:
    // 0.040000". It tells that a call was made at some time since the reset, not when or how
    // often; tests that need a count walk the calls themselves.
    static bool motionCalled(const std::string& call) {
        for (const std::string& made : host::CMMotionService::shared().calls())
            if (made == call) return true;
        return false;
    }
};

// The device reports gravity with the opposite sign; x and y turn with the stage.
TEST_F(AccelerometerTest, SamplesAreTurnedToTheStageOrientation) {
    const Atom sensor = newAccelerometer();
    listen(sensor, "update", "a");
    using Source = ios::CTAccelerometerEventSource;
    struct Case {
        uint32_t orientation;
        double x, y;
    };
    // The raw sample is (0.5, -0.25, -1) throughout. Unturned, each sign flips and gives (-0.5,
    // 0.25, 1). Upside down flips x and y back to (0.5, -0.25). Rotated right gives the raw y and
    // the negated raw x, (-0.25, -0.5), and rotated left is the opposite of that. An unknown
    // orientation counts as the default. All the values are exact in binary, so they can be
    // compared with EXPECT_EQ.
    const Case cases[] = {
        {Source::kDefault, -0.5, 0.25},       {Source::kUpsideDown, 0.5, -0.25},
        {Source::kRotatedRight, -0.25, -0.5}, {Source::kRotatedLeft, 0.25, 0.5},
        {Source::kUnknown, -0.5, 0.25},
    };
    double seconds = 10;
    for (const Case& c : cases) {
        source()->setOrientation(c.orientation);
        // The time moves on for each case because a poll sends only a sample that has not gone out
        // yet.
        deliver(seconds += 0.1, 0.5, -0.25, -1);
        poll();
        // Stops the test before back() is called on an empty log.
        ASSERT_FALSE(accelerations().empty()) << c.orientation;
        const std::vector<double>& event = accelerations().back();
        EXPECT_EQ(event[1], c.x) << c.orientation;
        EXPECT_EQ(event[2], c.y) << c.orientation;
        EXPECT_EQ(event[3], 1) << c.orientation;
    }
    // One row for each case shows that no poll was silent and none sent twice.
    EXPECT_EQ(accelerations().size(), std::size(cases));
}

// The source is made before its first listener registers: the stage that listener's
// player shows is read as the updates start, so the first sample is turned already.
TEST_F(AccelerometerTest, TheStageOrientationAtTheFirstListenerTurnsTheFirstSample) {
    using Orientation = coreplayer::ViewClient::Orientation;
    // The stage orientation comes from a view, so this test gives the player its script core, a
    // stage object and a test view. The core is handed back at the end of the test, before the
    // fixture tears the player down.
    auto* playerCore = static_cast<coreplayer::PlayerAvmCore*>(core);
    player->setAvmCore(playerCore);
    playerCore->createStageObject(static_cast<coreplayer::PlayerToplevel*>(toplevel), nullptr);
    playertest::TestViewClient& client =
        playertest::attachTestView(*player, player->displayList, {0, 100, 0, 100});
    const Atom sensor = newAccelerometer();
    double seconds = 10;
    // Two rounds with different orientations show that the second source reads the stage for
    // itself and does not inherit the turn of the first.
    for (const auto& [orientation, x, y] : {std::tuple{Orientation::kRotatedRight, -0.25, -0.5},
                                            std::tuple{Orientation::kUpsideDown, 0.5, -0.25}}) {
        // Has to come before listen(): the orientation is read as the updates start.
        client.orientation = orientation;
        listen(sensor, "update", "a");
        EXPECT_EQ(source()->orientation(), orientation == Orientation::kRotatedRight
                                               ? ios::CTAccelerometerEventSource::kRotatedRight
                                               : ios::CTAccelerometerEventSource::kUpsideDown);
        // The log still holds the row of the previous round, so the check is for one row more, not
        // for one row.
        const size_t before = accelerations().size();
        deliver(seconds += 0.1, 0.5, -0.25, -1);
        poll();
        ASSERT_EQ(accelerations().size(), before + 1);
        EXPECT_EQ(accelerations().back()[1], x);
        EXPECT_EQ(accelerations().back()[2], y);
        // The last listener gone, the next one finds a new source.
        unlisten(sensor, "update", "a");
    }
    player->releaseAvmCore();
}

// The first event carries the player's clock; later ones that clock plus the sensor's
// time since; a poll sends only the newest sample, and nothing before the first one.
TEST_F(AccelerometerTest, EventsCarryRebasedTimesAndOnlyTheNewestSample) {
    const Atom sensor = newAccelerometer();
    listen(sensor, "update", "a");
    poll();
    EXPECT_TRUE(accelerations().empty()) << "no sample yet";
    deliver(50, 0, 0, -1);
    poll();
    ASSERT_EQ(accelerations().size(), 1u);
    // Virtual time stands still between the poll and this line, so the timer still reads what the
    // event was stamped with.
    const double base = double(uint32_t(player->getTimer()));
    EXPECT_EQ(accelerations()[0][0], base);
    // Ten samples 4 ms apart arrive before a single poll. The last is at 50.04 s, 40 ms after the
    // first sample, with x = 0.1, so the one event sent has the time base + 40 and x = -0.1.
    for (int i = 1; i <= 10; ++i) deliver(50 + 0.004 * i, 0.01 * i, 0, -1);
    poll();
    ASSERT_EQ(accelerations().size(), 2u);
    EXPECT_NEAR(accelerations()[1][0], base + 40, 1e-6);
    EXPECT_NEAR(accelerations()[1][1], -0.1, 1e-12);
    poll();
    EXPECT_EQ(accelerations().size(), 2u) << "the same sample goes out once";
}

// Each sensor object has its own requested interval in milliseconds, while the shared source runs
// at the smallest of those that listen. The second sensor never asks for one and so holds the
// source at 100 or below.
TEST_F(AccelerometerTest, TheRequestedIntervalHasAFloorAndTheSensorRunsAtTheSmallest) {
    const Atom first = newAccelerometer();
    const Atom second = newAccelerometer();
    listen(first, "update", "a");
    listen(second, "update", "b");
    EXPECT_EQ(source()->interval(), 100);
    struct Case {
        double asked;
        double interval;
    };
    // A request of 5 or NaN is raised to the floor of 15, and 250.7 loses its fraction. For 250
    // the source stays at 100 because of the second sensor. The row with 40 must stay last: the
    // checks after the loop expect the source still at 40 ms, which the service is told as
    // 0.040000 seconds.
    const Case cases[] = {
        {5, 15},
        {std::numeric_limits<double>::quiet_NaN(), 15},
        {250.7, 250},
        {40, 40},
    };
    for (const Case& c : cases) {
        call(first, "setRequestedUpdateInterval", {number(c.asked)});
        EXPECT_EQ(source()->interval(), std::min(c.interval, 100.0)) << c.asked;
    }
    EXPECT_TRUE(motionCalled("setAccelerometerUpdateInterval: 0.040000"));
    // A negative interval is an error and is not raised to the floor as 5 is.
    const Raised refused = raised([&] { call(first, "setRequestedUpdateInterval", {number(-1)}); });
    EXPECT_EQ(refused.classId, Toplevel::kArgumentErrorClass);
    EXPECT_EQ(refused.errorId, ErrorId::InvalidArgumentValue);
    EXPECT_EQ(source()->interval(), 40) << "the previous interval stays";
    // The second listener did not start the sensor again.
    int starts = 0;
    for (const std::string& made : host::CMMotionService::shared().calls())
        starts += made == "startAccelerometerUpdates";
    EXPECT_EQ(starts, 1);
}

// Muting is a switch in the globals that is looked at while the sensor runs: the source stays
// started and samples keep arriving, but a poll sends no event.
TEST_F(AccelerometerTest, AMutedSensorDispatchesNothingWhileSamplesArrive) {
    const Atom sensor = newAccelerometer();
    EXPECT_EQ(get(sensor, "muted"), kFalseAtom) << "asked without starting the sensor";
    EXPECT_FALSE(motionCalled("startAccelerometerUpdates"));
    listen(sensor, "update", "a");
    globals.muteAccelerometer = 1;
    EXPECT_EQ(get(sensor, "muted"), kTrueAtom);
    deliver(1, 0, 0, -1);
    poll();
    EXPECT_TRUE(accelerations().empty());
    globals.muteAccelerometer = 0;
    // After unmuting there is one event in all, so the sample that was polled while muted has not
    // been queued up as an extra event.
    deliver(2, 0, 0, -1);
    poll();
    EXPECT_EQ(accelerations().size(), 1u);
    EXPECT_EQ(get(accelerometerClass(), "isSupported"), kTrueAtom);
}

// The last listener leaving stops the sensor and lets the source go; the next request
// makes an idle one.
TEST_F(AccelerometerTest, TheLastListenerLeavingStopsAndReleasesTheSource) {
    const Atom sensor = newAccelerometer();
    // Either kind of listener keeps the sensor running, but only an update listener makes the
    // player poll it. The status listener therefore stays on while the update listener leaves.
    listen(sensor, "status", "b");
    listen(sensor, "update", "a");
    ASSERT_TRUE(source()->isStarted());
    unlisten(sensor, "update", "a");
    deliver(3, 0, 0, -1);
    poll();
    EXPECT_TRUE(accelerations().empty()) << "no poll without an update listener";
    EXPECT_TRUE(source()->isStarted()) << "the status listener keeps the sensor";
    unlisten(sensor, "status", "b");
    EXPECT_TRUE(motionCalled("stopAccelerometerUpdates"));
    // This asks for a source again and gets the new idle one. That the old one was stopped is
    // shown by the recorded stop call above.
    EXPECT_FALSE(source()->isStarted());
    EXPECT_TRUE(source()->listeners().empty());
}

// Makes a sensor that nothing in the test holds on to, so that the collector is free to take it.
class UnkeptAccelerometerTest : public AccelerometerTest {
protected:
    // Not inlined, so that the raw pointer lives in a frame that is gone when the test collects.
    // The sensor is built and given its listener directly on the objects, and only the weak
    // reference is kept; the test can read that after the sensor is gone.
    __attribute__((noinline)) Zunder::GCWeakRef* unkeptListeningSensor() {
        auto* sensor = static_cast<EventDispatcherObject*>(asContentOfVersion(*this, player.get(), 30, [&] {
            Atom argv[1] = {accelerometerClass()};
            return atomObject(atomObject(accelerometerClass())->construct(0, argv));
        }));
        sensor->addListener(core->internStringLatin1("status"), atomObject(listeners->listener("b")), false,
                            0, false);
        Zunder::GCWeakRef* ref = gc->getWeakRef(sensor);
        keep(Atom(ref));
        return ref;
    }
};

// The source must not keep a listening sensor alive, and a sensor that is collected without having
// removed its listener must still leave the source, which then stops as it does for an ordinary
// last listener.
TEST_F(UnkeptAccelerometerTest, ACollectedSensorLeavesItsSource) {
    Zunder::GCWeakRef* sensor = unkeptListeningSensor();
    ASSERT_TRUE(source()->isStarted());
    // One pass may not be enough, so up to four are made, each a collection followed by a reap of
    // the objects whose count is zero. The loop ends as soon as the weak reference reads null.
    for (int i = 0; i < 4 && sensor->peek(); ++i) {
        gc->collect(false, true);
        gc->zct().reap(false);
    }
    ASSERT_EQ(sensor->peek(), nullptr);
    EXPECT_TRUE(motionCalled("stopAccelerometerUpdates"));
    EXPECT_FALSE(source()->isStarted());
}

// The content has the same version, 30, as in newAccelerometer(), so it is the remote sandbox that
// gets the constructor refused.
TEST_F(AccelerometerTest, OnlyApplicationContentMakesASensor) {
    coreplayer::SecurityContext* remote = player->securityContexts.getContextInSandbox(
        "file:///content/remote.swf", 30, true, coreplayer::SecurityContext::kRemote);
    const Raised refused = raised([&] {
        asContentOf(*this, player.get(), 30, remote, [&] { return construct(accelerometerClass()); });
    });
    EXPECT_EQ(refused.errorId, coreplayer::PlayerErrorId::ApplicationFeatureOnly);
}

// The constructor takes the type, bubbles and cancelable, then the timestamp and x, y and z. The
// readings stay writable after construction.
TEST_F(AccelerometerTest, AnAccelerometerEventKeepsItsReadingsInCloneAndText) {
    const Atom eventClass = definition("AccelerometerEvent", "vantor.events");
    const Atom event = construct(
        eventClass, {text("update"), kFalseAtom, kFalseAtom, number(7), number(0.5), number(-1), number(2)});
    const Atom copy = call(event, "clone");
    for (const char* name : {"timestamp", "accelerationX", "accelerationY", "accelerationZ"})
        EXPECT_EQ(core->toNumber(get(copy, name)), core->toNumber(get(event, name))) << name;
    EXPECT_EQ(textOf(call(event, "toString")),
              "[AccelerometerEvent type=\"update\" bubbles=false cancelable=false "
              "timestamp=7 accelerationX=0.5 accelerationY=-1 accelerationZ=2]");
    set(event, "accelerationX", number(3));
    EXPECT_EQ(core->toNumber(get(event, "accelerationX")), 3);
}

// Adds the rotation sensor to the accelerometer fixture. Its log and source are separate, but the
// device orientation it follows is that of the shared device, not of the stage.
class DeviceRotationTest : public AccelerometerTest {
protected:
    Atom newDeviceRotation() {
        return asContentOfVersion(*this, player.get(), 30,
                                  [&] { return construct(definition("DeviceRotation", "vantor.sensors")); });
    }
    ios::CTDeviceRotationEventSource* rotationSource() {
        return static_cast<ios::CTDeviceRotationEventSource*>(
            globals.deviceServices().getDeviceRotationSource());
    }
    // Takes w first, as the events list it, and puts it last, where the service's sample has it.
    static void deliverAttitude(double seconds, double w, double x, double y, double z) {
        host::CMMotionService::shared().deliverDeviceMotion({seconds, {x, y, z, w}});
    }
    // One row for each event: the timestamp, then roll, pitch and yaw in degrees, then the
    // quaternion as w, x, y, z.
    static std::vector<std::vector<double>>& rotations() { return ListenerLog::ofThisThread().rotations; }
};

// 30 degrees about the device's own x or y axis, as each physical orientation shows it:
// in portrait the x axis is pitch and the y axis roll; in landscape left they swap, the
// y axis with its sign turned.
TEST_F(DeviceRotationTest, AttitudesAreTurnedToTheDevicesOrientation) {
    const Atom sensor = newDeviceRotation();
    listen(sensor, "update", "a");
    // A quaternion holds the half angle, so 30 degrees needs the cosine and sine of 15, about
    // 0.966 and 0.259.
    const double half = M_PI / 12, c = std::cos(half), s = std::sin(half);
    struct Case {
        const char* what;
        int64_t orientation;
        double x, y;  // of the device's quaternion (w = c, z = 0)
        double roll, pitch;
        double turnedX, turnedY;
    };
    // In landscape left the turned x is the negated y and the turned y is the raw x: (0, s)
    // becomes (-s, 0), a pitch of -30. Landscape right turns the other way, and upside down
    // negates both. Face up is read as portrait; it follows the upside-down row, so a turn carried
    // over from there would show as a wrong sign.
    const Case cases[] = {
        {"portrait, about x", 1, s, 0, 0, 30, s, 0},
        {"portrait, about y", 1, 0, s, 30, 0, 0, s},
        {"landscape left, about x", 3, s, 0, 30, 0, 0, s},
        {"landscape left, about y", 3, 0, s, 0, -30, -s, 0},
        {"landscape right, about x", 4, s, 0, -30, 0, 0, -s},
        {"upside down, about x", 2, s, 0, 0, -30, -s, 0},
        {"face up, about y", 5, 0, s, 30, 0, 0, s},
    };
    double seconds = 20;
    for (const Case& c0 : cases) {
        host::UIDevice::currentDevice().setOrientation(c0.orientation);
        deliverAttitude(seconds += 0.1, c, c0.x, c0.y, 0);
        poll();
        ASSERT_FALSE(rotations().empty()) << c0.what;
        const std::vector<double>& event = rotations().back();
        ASSERT_EQ(event.size(), 8u) << c0.what;
        // The angles come out of trigonometry and get a tolerance. The quaternion's parts only
        // change place or sign, so they must match exactly; a negated zero still equals zero.
        EXPECT_NEAR(event[1], c0.roll, 1e-9) << c0.what;
        EXPECT_NEAR(event[2], c0.pitch, 1e-9) << c0.what;
        EXPECT_NEAR(event[3], 0, 1e-9) << c0.what;
        EXPECT_EQ(event[4], c) << c0.what;
        EXPECT_EQ(event[5], c0.turnedX) << c0.what;
        EXPECT_EQ(event[6], c0.turnedY) << c0.what;
        EXPECT_EQ(event[7], 0) << c0.what;
    }
    EXPECT_EQ(rotations().size(), std::size(cases));
}

// An attitude is held back when one component is 1 or -1, or when all are zero. The last row has
// unit length too, but no single component of size 1, and it is sent.
TEST_F(DeviceRotationTest, AttitudesWithAUnitOrNoComponentAreNotSent) {
    const Atom sensor = newDeviceRotation();
    listen(sensor, "update", "a");
    struct Case {
        double w, x, y, z;
        bool sent;
    };
    const Case cases[] = {
        {1, 0, 0, 0, false}, {0, 0, 0, 0, false},        {0, -1, 0, 0, false},
        {0, 0, 0, 1, false}, {0.5, 0.5, 0.5, 0.5, true},
    };
    double seconds = 5;
    for (const Case& c : cases) {
        // Cleared for each case, so that the size alone tells whether this sample was sent.
        rotations().clear();
        deliverAttitude(seconds += 0.1, c.w, c.x, c.y, c.z);
        poll();
        EXPECT_EQ(rotations().size(), c.sent ? 1u : 0u) << c.w << " " << c.x << " " << c.y << " " << c.z;
    }
}

// This platform keeps the stopped device-rotation source for the next listener, which
// starts it again.
TEST_F(DeviceRotationTest, TheStoppedSourceIsKeptAndStartsAgain) {
    const Atom sensor = newDeviceRotation();
    listen(sensor, "update", "a");
    // Unlike the accelerometer's source, this one survives its last listener, so the pointer can
    // be used after unlisten() and compared with a fresh request.
    ios::CTDeviceRotationEventSource* kept = rotationSource();
    ASSERT_TRUE(kept->isStarted());
    unlisten(sensor, "update", "a");
    EXPECT_FALSE(kept->isStarted());
    EXPECT_EQ(rotationSource(), kept);
    listen(sensor, "update", "a");
    EXPECT_TRUE(kept->isStarted());
    int starts = 0;
    for (const std::string& made : host::CMMotionService::shared().calls())
        starts += made == "startDeviceMotionUpdates";
    // The log goes back to the reset in SetUp, so both the first start and the restart are
    // counted.
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(get(definition("DeviceRotation", "vantor.sensors"), "isSupported"), kTrueAtom);
}

// The clone's array is compared as an atom, which shows that it is the same object and not an
// equal copy. An empty array has no text, so the description ends in "quaternion=".
TEST_F(DeviceRotationTest, ADeviceRotationEventsCloneSharesItsQuaternion) {
    const Atom quaternion = keep(construct(definition("Array", "")));
    const Atom event = construct(
        definition("DeviceRotationEvent", "vantor.events"),
        {text("update"), kFalseAtom, kFalseAtom, number(3), number(10), number(20), number(30), quaternion});
    const Atom copy = call(event, "clone");
    EXPECT_EQ(get(copy, "quaternion"), quaternion);
    EXPECT_EQ(core->toNumber(get(copy, "yaw")), 30);
    EXPECT_EQ(textOf(call(event, "toString")),
              "[DeviceRotationEvent type=\"update\" bubbles=false cancelable=false "
              "timestamp=3 roll=10 pitch=20 yaw=30 quaternion=]");
}

}  // namespace
}  // namespace Quenvar
