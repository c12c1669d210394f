// Geolocation as script sees it, over this platform's source and the location stand-in
// on a player on virtual time: the test plays the user's authorization answers, the
// positions and the headings, and the player's interval timers poll the samples.

#include <cmath>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "api/sensors/PlatformDeviceServices.h"
#include "base/vmpi/ClockSource.h"
#include "host/corelocation/CoreLocation.h"
#include "host/foundation/NSBundle.h"
#include "host/foundation/RunLoop.h"
#include "host/uikit/UIDevice.h"
#include "ios/devices/CTAccelerometerEventSource.h"
#include "ios/devices/CTGeolocationEventSource.h"
#include "player/core/CorePlayer.h"
#include "player/globals/CoreGlobals.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "tests/api/ApiWorldTestSupport.h"
#include "tests/api/ContentOfVersion.h"
#include "tests/api/SensorWorldTest.h"
#include "tests/support/TestTime.h"
#include "tools/bundle/ApplicationContainer.h"

namespace Quenvar {
namespace {

using host::CLLocationService;

class GeolocationTest : public SensorWorldTest {
protected:
    void SetUp() override {
        CLLocationService::shared().reset();
        SensorWorldTest::SetUp();
    }
    // The base goes first, then one main loop pass frees platform objects that wait for it. The
    // bundle path is cleared while m_bundle still exists, and the system version is put back
    // because the tests by system version change it.
    void TearDown() override {
        SensorWorldTest::TearDown();
        runMainLoop();
        host::NSBundle::setMainBundlePath("");
        host::UIDevice::currentDevice().setSystemVersion("14.0");
    }

    // The deadline is the present moment, so the pass does not wait for later work.
    static void runMainLoop() { host::RunLoop::mainRunLoop()->runUntil(host::RunLoop::now()); }

    Atom geolocationClass() { return definition("Geolocation", "vantor.sensors"); }
    Atom newGeolocation() {
        return asContentOfVersion(*this, player.get(), 30, [&] { return construct(geolocationClass()); });
    }
    // The cast is unchecked and relies on the device services holding this platform's source.
    // Fetching it on each call avoids keeping a pointer across freshServices(), which replaces the
    // source.
    ios::CTGeolocationEventSource* source() {
        return static_cast<ios::CTGeolocationEventSource*>(globals.deviceServices().getGeolocationSource());
    }
    // A position `seconds` after the reference date.
    static void deliver(double seconds, double latitude, double longitude) {
        // The four fixed readings come back as entries 2 to 5 of a logged position: altitude 12,
        // horizontal accuracy 5, vertical accuracy 8 and speed 1.5.
        CLLocationService::shared().deliverLocation({seconds, {latitude, longitude}, 12, 5, 8, 1.5});
    }
    // Returned by reference, so clear() on the result empties the log itself. Entry 6 of a
    // position is the heading and entry 7 its time.
    static std::vector<std::vector<double>>& positions() { return ListenerLog::ofThisThread().positions; }
    // The code of each StatusEvent and the status of each PermissionEvent the describer
    // got, in order.
    static std::vector<std::string> notices() {
        std::vector<std::string> found;
        // The backslash before the last quote keeps the raw string from ending there, and the
        // regex reads it as a plain quote. From code="Geolocation.Muted" group 2 takes
        // Geolocation.Muted; type="status" does not match, as no equals sign follows the word.
        static const std::regex field(R"((code|status)="([^"]*)\")");
        for (const std::string& text : ListenerLog::ofThisThread().descriptions) {
            std::smatch match;
            if (std::regex_search(text, match, field)) found.push_back(match[2]);
        }
        return found;
    }
    // Compares the whole recorded text, arguments included, so a setter must be asked for as
    // "setDelegate: nil". Tests that loop over cases call reset() first so that the count starts
    // again at 0.
    static int called(const std::string& call) {
        int count = 0;
        for (const std::string& made : CLLocationService::shared().calls()) count += made == call;
        return count;
    }
    // A main bundle whose Info.plist holds `info`.
    void useBundle(std::vector<std::pair<std::string, bundlewriter::PlistValue>> info) {
        bundlewriter::ContainerDescription description;
        description.info = std::move(info);
        // The member keeps the container for as long as the main bundle path is taken from it; a
        // second call replaces both.
        m_bundle.emplace(bundlewriter::ApplicationContainer::create(description));
        host::NSBundle::setMainBundlePath(m_bundle->bundle());
    }

private:
    std::optional<bundlewriter::ApplicationContainer> m_bundle;
};

// Each case: the state before the script starts, the user's answer (if any) to the
// request the script makes, then one position.
TEST_F(GeolocationTest, AuthorizationStatesDecideStatusPermissionAndUpdateEvents) {
    // From system 11 a request needs both texts. Without them the cases that start undecided would
    // record no requestAlwaysAuthorization.
    useBundle({{"NSLocationWhenInUseUsageDescription", std::string("to find the course")},
               {"NSLocationAlwaysAndWhenInUseUsageDescription", std::string("to find the course")}});
    // The numbers in before and answer are authorization codes: 0 undecided, 1 restricted, 2
    // denied, 3 always, 4 when in use. An empty answer means that the user has not replied, or had
    // decided earlier.
    struct Case {
        const char* what;
        int32_t before;
        bool servicesOn;
        std::optional<int32_t> answer;
        bool mutedAtStart;
        std::vector<std::string> notices;
        bool updated;
        const char* permissionStatus;
    };
    // An answer gives two notices, the muted state first and the permission second; a status
    // decided beforehand gives none. With services off, code 4 still reads "granted", because the
    // permission follows the authorization and not the switch, yet the sensor is muted and gets no
    // update.
    const Case cases[] = {
        {"asked, granted when in use", 0, true, 4, true, {"Geolocation.Unmuted", "granted"}, true, "granted"},
        {"asked, granted always", 0, true, 3, true, {"Geolocation.Unmuted", "granted"}, true, "granted"},
        {"asked, denied", 0, true, 2, true, {"Geolocation.Muted", "denied"}, false, "denied"},
        {"asked, restricted", 0, true, 1, true, {"Geolocation.Muted", "denied"}, false, "denied"},
        {"asked, no answer yet", 0, true, std::nullopt, true, {}, false, "unknown"},
        {"granted before", 4, true, std::nullopt, false, {}, true, "granted"},
        {"denied before", 2, true, std::nullopt, true, {}, false, "denied"},
        {"restricted before", 1, true, std::nullopt, true, {}, false, "denied"},
        {"services off", 4, false, std::nullopt, true, {}, false, "granted"},
    };
    // Kept outside the loop and raised before each delivery, so no case repeats a time: the first
    // position is at 800'000'001 and the ninth at 800'000'009.
    double seconds = 800'000'000;
    for (const Case& c : cases) {
        CLLocationService::shared().reset();
        // The state has to be in place before the services and the sensor are made, since it
        // stands for what was decided before the script started.
        CLLocationService::shared().setAuthorizationStatus(c.before);
        CLLocationService::shared().setLocationServicesEnabled(c.servicesOn);
        freshServices();
        ListenerLog::ofThisThread().descriptions.clear();
        positions().clear();
        const Atom sensor = newGeolocation();
        EXPECT_EQ(get(sensor, "muted"), c.mutedAtStart ? kTrueAtom : kFalseAtom) << c.what;
        listen(sensor, "status", "describer");
        listen(sensor, "permissionStatus", "describer");
        listen(sensor, "update", "a");
        // Called whatever the state, but only the undecided cases pass a request on to the
        // location manager.
        call(sensor, "requestPermission");
        EXPECT_EQ(called("requestAlwaysAuthorization"), c.before == 0 ? 1 : 0) << c.what;
        if (c.answer) CLLocationService::shared().changeAuthorizationStatus(*c.answer);
        // The position follows the answer, so a grant or denial already holds when it arrives; the
        // poll then turns the sample into an update event.
        deliver(seconds += 1, 47.5, 8.25);
        poll();
        EXPECT_EQ(notices(), c.notices) << c.what;
        EXPECT_EQ(positions().size(), c.updated ? 1u : 0u) << c.what;
        EXPECT_EQ(textOf(get(geolocationClass(), "permissionStatus")), c.permissionStatus) << c.what;
        // The sensor lets go of this case's source before the next case replaces the services.
        unlisten(sensor, "status", "describer");
        unlisten(sensor, "permissionStatus", "describer");
        unlisten(sensor, "update", "a");
    }
}

TEST_F(GeolocationTest, AnUpdateCarriesThePositionAndEachHeadingItsOwnTime) {
    CLLocationService::shared().setAuthorizationStatus(4);
    const Atom sensor = newGeolocation();
    // With no permission listener ahead of it, this listener alone starts both the location and
    // the heading updates.
    listen(sensor, "update", "a");
    EXPECT_EQ(called("startUpdatingLocation"), 1);
    EXPECT_EQ(called("startUpdatingHeading"), 1);
    EXPECT_EQ(called("requestAlwaysAuthorization") + called("requestWhenInUseAuthorization"), 0)
        << "a decided status asks nothing";
    deliver(800'000'000, 47.5, 8.25);
    poll();
    ASSERT_EQ(positions().size(), 1u);
    // The first sample is stamped with the player's timer, which stands still between the poll and
    // this read because time is virtual. Later samples are placed relative to it.
    const double base = double(uint32_t(player->getTimer()));
    const std::vector<double> first = positions()[0];
    EXPECT_EQ(first[0], 47.5);
    EXPECT_EQ(first[1], 8.25);
    EXPECT_EQ(first[2], 12);
    EXPECT_EQ(first[3], 5);
    EXPECT_EQ(first[4], 8);
    EXPECT_EQ(first[5], 1.5);
    EXPECT_TRUE(std::isnan(first[6])) << "no heading yet";
    EXPECT_EQ(first[7], base);
    // The heading is 0.25 s later than the position by the device's clock, so its event is stamped
    // base + 250 ms, however little player time has passed.
    CLLocationService::shared().deliverHeading({800'000'000.25, 271.5});
    poll();
    ASSERT_EQ(positions().size(), 2u);
    EXPECT_EQ(positions()[1][0], 47.5) << "the last known position stays";
    EXPECT_EQ(positions()[1][6], 271.5);
    EXPECT_EQ(positions()[1][7], base + 250);
    poll();
    EXPECT_EQ(positions().size(), 2u) << "the same sample goes out once";
}

// Granted before the script starts: a "permissionStatus" listener joins the source
// without starting it, so the later "update" listener does not start it either; the
// request does, and no answer comes as none changes.
TEST_F(GeolocationTest, AGrantedPermissionListenerFirstLeavesTheUpdatesToTheRequest) {
    CLLocationService::shared().setAuthorizationStatus(3);
    const Atom sensor = newGeolocation();
    listen(sensor, "permissionStatus", "describer");
    listen(sensor, "update", "a");
    // The same update listener started the source at once in the test above; here the permission
    // listener joined first.
    EXPECT_EQ(called("startUpdatingLocation"), 0);
    call(sensor, "requestPermission");
    EXPECT_EQ(called("startUpdatingLocation"), 1);
    deliver(800'000'000, 1, 2);
    poll();
    EXPECT_EQ(positions().size(), 1u);
    EXPECT_TRUE(notices().empty());
}

TEST_F(GeolocationTest, OneAnswerReachesTheAskingObjectOnce) {
    useBundle({{"NSLocationWhenInUseUsageDescription", std::string("w")},
               {"NSLocationAlwaysAndWhenInUseUsageDescription", std::string("a")}});
    const Atom asking = newGeolocation();
    // Both objects write to the same log, so a notice sent to this one, which never asks, would
    // show as a second "granted".
    const Atom silent = newGeolocation();
    listen(asking, "permissionStatus", "describer");
    listen(silent, "permissionStatus", "describer");
    call(asking, "requestPermission");
    EXPECT_EQ(called("requestAlwaysAuthorization"), 1);
    EXPECT_EQ(called("startUpdatingLocation"), 1) << "the request starts the source";
    CLLocationService::shared().changeAuthorizationStatus(4);
    // The repeated status adds neither a notice nor a start: one start from the request and one
    // from the first grant make the 2 expected below.
    CLLocationService::shared().changeAuthorizationStatus(4);
    EXPECT_EQ(notices(), std::vector<std::string>{"granted"});
    EXPECT_EQ(called("startUpdatingLocation"), 2) << "a granted answer starts the source again";
    // A later denial gives no permission notice, since the request it could answer is already
    // closed.
    CLLocationService::shared().changeAuthorizationStatus(2);
    EXPECT_EQ(notices(), std::vector<std::string>{"granted"}) << "the request was answered";
}

// Before system 11 the always text asks for always, else the when-in-use text for that;
// from 11 only both texts together ask, for always. Background location follows the
// background modes.
TEST_F(GeolocationTest, TheAuthorizationAskedFollowsTheSystemAndTheInfoTexts) {
    using Info = std::vector<std::pair<std::string, bundlewriter::PlistValue>>;
    const std::string text = "to find the course";
    // The three integers are the expected numbers of matching calls, 0 or 1.
    struct Case {
        const char* system;
        Info info;
        int always, whenInUse, background;
    };
    // On 12.1 the always text alone asks for nothing, yet the "location" mode still turns
    // background updates on. On 8.4 the same mode does not, as that setting exists from iOS 9.
    const Case cases[] = {
        {"10.3", {{"NSLocationWhenInUseUsageDescription", text}}, 0, 1, 0},
        {"10.3",
         {{"NSLocationAlwaysUsageDescription", text}, {"NSLocationWhenInUseUsageDescription", text}},
         1,
         0,
         0},
        {"11.0", {{"NSLocationWhenInUseUsageDescription", text}}, 0, 0, 0},
        {"11.0",
         {{"NSLocationWhenInUseUsageDescription", text},
          {"NSLocationAlwaysAndWhenInUseUsageDescription", text}},
         1,
         0,
         0},
        {"12.1",
         {{"NSLocationAlwaysUsageDescription", text},
          {"UIBackgroundModes", std::vector<std::string>{"audio", "location"}}},
         0,
         0,
         1},
        {"8.4", {{"UIBackgroundModes", std::vector<std::string>{"location"}}}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // This leaves the authorization undecided, so adding the update listener is enough to ask,
        // without requestPermission. The system version and the bundle are set before
        // freshServices() so that the new source works from them.
        CLLocationService::shared().reset();
        host::UIDevice::currentDevice().setSystemVersion(c.system);
        useBundle(c.info);
        freshServices();
        const Atom sensor = newGeolocation();
        listen(sensor, "update", "a");
        EXPECT_EQ(called("requestAlwaysAuthorization"), c.always) << c.system;
        EXPECT_EQ(called("requestWhenInUseAuthorization"), c.whenInUse) << c.system;
        EXPECT_EQ(called("setAllowsBackgroundLocationUpdates: YES"), c.background) << c.system;
        unlisten(sensor, "update", "a");
    }
}

TEST_F(GeolocationTest, ADeniedErrorMutesAndARestoredAccessUnmutes) {
    CLLocationService::shared().setAuthorizationStatus(4);
    const Atom sensor = newGeolocation();
    listen(sensor, "status", "describer");
    listen(sensor, "update", "a");
    deliver(800'000'000, 1, 2);
    poll();
    ASSERT_EQ(positions().size(), 1u);
    // The authorization stays at 4; the error alone mutes the sensor, and the notice is there
    // without a poll.
    CLLocationService::shared().failWithError(host::kCLErrorDenied);
    EXPECT_EQ(get(sensor, "muted"), kTrueAtom);
    EXPECT_EQ(notices(), std::vector<std::string>{"Geolocation.Muted"});
    CLLocationService::shared().failWithError(host::kCLErrorLocationUnknown);
    EXPECT_EQ(notices().size(), 1u) << "already muted";
    // A new position is what shows that access is back: it unmutes the sensor and goes out as the
    // second update.
    deliver(800'000'001, 3, 4);
    poll();
    EXPECT_EQ(notices(), (std::vector<std::string>{"Geolocation.Muted", "Geolocation.Unmuted"}));
    ASSERT_EQ(positions().size(), 2u);
    EXPECT_EQ(positions()[1][0], 3);
    EXPECT_TRUE(std::isnan(positions()[1][6])) << "the error cleared the record";
}

TEST_F(GeolocationTest, TheIntervalNeedsThePermissionAndTheStatusFollowsTheContentVersion) {
    const Atom sensor = newGeolocation();
    struct Case {
        int32_t status;
        int32_t versionLevel;
        const char* permissionStatus;
    };
    // Status 2 appears twice: content at level 68 sees "denied", while content at level 58 sees
    // "granted" and may set the interval although the user refused.
    const Case cases[] = {
        {0, 68, "unknown"}, {1, 68, "denied"},  {2, 68, "denied"},
        {3, 68, "granted"}, {4, 68, "granted"}, {2, 58, "granted"},
    };
    for (const Case& c : cases) {
        // The static property follows the current status, so one sensor serves all the cases
        // without fresh services.
        CLLocationService::shared().setAuthorizationStatus(c.status);
        player->swfVersionLevel = c.versionLevel;
        EXPECT_EQ(textOf(get(geolocationClass(), "permissionStatus")), c.permissionStatus) << c.status;
        if (std::string(c.permissionStatus) == "granted") {
            call(sensor, "setRequestedUpdateInterval", {number(500)});
            continue;
        }
        // An undecided status is refused just as a denied one is; the message carries the error
        // number and no text.
        const Raised refused = raised([&] { call(sensor, "setRequestedUpdateInterval", {number(500)}); });
        EXPECT_EQ(refused.errorId, coreplayer::PlayerErrorId::PermissionRequired) << c.status;
        EXPECT_EQ(refused.message, "Error #3800") << c.status;
    }
    EXPECT_EQ(get(geolocationClass(), "isSupported"), kTrueAtom);
}

// The platform object leaves the manager's delegate role when its source goes, and goes
// itself only on the main loop's next pass.
TEST_F(GeolocationTest, ThePlatformObjectOutlivesItsSourceUntilTheMainLoopRuns) {
    CLLocationService::shared().setAuthorizationStatus(4);
    const Atom sensor = newGeolocation();
    listen(sensor, "update", "a");
    unlisten(sensor, "update", "a");
    EXPECT_EQ(called("stopUpdatingLocation"), 1);
    EXPECT_TRUE(source()->isStarted()) << "stopped, but the platform object is kept";
    // Dropping the source clears the manager's delegate at once, but the manager itself remains
    // until the main loop runs.
    freshServices();
    EXPECT_EQ(called("setDelegate: nil"), 1);
    EXPECT_EQ(called("dealloc"), 0);
    EXPECT_EQ(CLLocationService::shared().managerCount(), 1u);
    // This position arrives in between, while the manager exists without a delegate; the test has
    // to come through it with the count of one dealloc still to follow.
    CLLocationService::shared().deliverLocation({800'000'000, {1, 2}});
    runMainLoop();
    EXPECT_EQ(called("dealloc"), 1);
    EXPECT_EQ(CLLocationService::shared().managerCount(), 0u);
}

TEST_F(GeolocationTest, AGeolocationEventKeepsItsReadingsInCloneAndTextWithTheTimeLast) {
    // The readings 1 to 8 all differ, so two swapped fields would show in the clone or in the
    // text.
    const Atom event = construct(definition("GeolocationEvent", "vantor.events"),
                                 {text("update"), kFalseAtom, kFalseAtom, number(1), number(2), number(3),
                                  number(4), number(5), number(6), number(7), number(8)});
    const Atom copy = call(event, "clone");
    // Compared through toNumber, since atoms that hold equal numbers need not be identical.
    for (const char* name : {"latitude", "longitude", "altitude", "horizontalAccuracy", "verticalAccuracy",
                             "speed", "heading", "timestamp"})
        EXPECT_EQ(core->toNumber(get(copy, name)), core->toNumber(get(event, name))) << name;
    EXPECT_EQ(textOf(call(event, "toString")),
              "[GeolocationEvent type=\"update\" bubbles=false cancelable=false latitude=1 longitude=2 "
              "altitude=3 horizontalAccuracy=4 verticalAccuracy=5 speed=6 heading=7 timestamp=8]");
    set(event, "timestamp", number(9));
    EXPECT_EQ(core->toNumber(get(event, "timestamp")), 9);
}

TEST_F(GeolocationTest, APermissionErrorPrintsItsMessageQuoted) {
    const Atom error =
        construct(definition("PermissionError", "vantor.errors"), {text("denied"), number(3800)});
    // The text has the class name and the quoted message but not the number, which is read from
    // errorID.
    EXPECT_EQ(textOf(call(error, "toString")), "PermissionError: 'denied'");
    EXPECT_EQ(core->toNumber(get(error, "errorID")), 3800);
}

}  // namespace
}  // namespace Quenvar
