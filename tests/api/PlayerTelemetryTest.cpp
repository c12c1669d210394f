// The player's telemetry agent on a player with a script core, its session streaming to
// an in-memory transport on virtual time: what the player says of itself, what a frame
// sends, the core's memory sampler started with the detailed metrics and stopped with
// the session, beside a script sampler, and the profiler's engine commands.

#include "devtools/PlayerTelemetryAgent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "api/display/DisplayObject.h"
#include "base/memory/GC.h"
#include "base/platform/PlatformProcessor.h"
#include "base/vmpi/ClockSource.h"
#include "devtools/sampler/MemorySamplerFanout.h"
#include "devtools/sampler/ScriptSampler.h"
#include "devtools/telemetry/Telemetry.h"
#include "devtools/telemetry/TelemetryConfig.h"
#include "devtools/telemetry/TelemetryMemorySampler.h"
#include "display/node/SObject.h"
#include "player/core/PlayerList.h"
#include "tests/api/NetworkWorld.h"
#include "tests/devtools/RecordingTelemetryTransport.h"
#include "tests/devtools/TelemetryRequestWriter.h"
#include "tests/scriptlib/MiniAmf3Reader.h"

namespace Quenvar {
namespace {

struct OnVirtualTime {
    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource scopedClock{clock};
};

// The memory metrics a frame may send, in the order they go out.
const std::vector<std::string> kMemoryMetrics = {
    ".mem.total",
    ".mem.used",
    ".mem.managed",
    ".mem.managed.used",
    ".mem.bytearray",
    ".mem.bitmap",
    ".mem.bitmap.source",
    ".mem.bitmap.cache",
    ".mem.bitmap.filter",
    ".mem.bitmap.image",
    ".mem.bitmap.data",
    ".mem.bitmap.display",
    ".mem.script",
    ".mem.network",
    ".mem.network.shared",
    ".mem.otherinstances",
    ".mem.telemetry.overhead",
};

class PlayerTelemetryTest : public OnVirtualTime, public NetworkWorld {
protected:
    void TearDown() override {
        // The session goes first, as in the player's own teardown, while the core is there.
        player->stopTelemetry();
        NetworkWorld::TearDown();
    }
    // A root movie of local application content, so that the core has its Toplevel.
    void useRootMovie() {
        coreplayer::ScriptPlayer* movie = useRootMovieOfVersion(30, "file:///content/movie.swf");
        movie->securityContext = player->securityContexts.getContextInSandbox(
            movie->url.c_str(), 30, true, coreplayer::SecurityContext::kApplication);
    }
    void start(coreplayer::TelemetryConfig config = {}) {
        config.host = "127.0.0.1";
        auto made = std::make_unique<telemetrytest::RecordingTransport>();
        transport = made.get();
        player->startTelemetry(config, std::move(made));
        ASSERT_NE(player->telemetryAgent(), nullptr);
    }
    coreplayer::PlayerTelemetryAgent& agent() { return *player->telemetryAgent(); }
    // A session whose settings allow script allocation traces, over a root movie with a
    // Toplevel, with the detailed metrics started or not.
    void startTracing(bool detailed) {
        useRootMovie();
        coreplayer::TelemetryConfig config;
        config.scriptObjectAllocationTraces = true;
        start(config);
        if (detailed) agent().startDetailedMetrics(nullptr);
    }
    coreplayer::TelemetryMemorySampler* memorySampler() {
        return dynamic_cast<coreplayer::TelemetryMemorySampler*>(playerCore()->ownTelemetrySampler());
    }

    // Every record sent, once the session has flushed.
    std::vector<std::string> allRecords() {
        if (player->telemetrySession()) player->telemetrySession()->flush();
        miniamf3::Reader reader(transport->sent);
        std::vector<std::string> all;
        while (!reader.atEnd()) all.push_back(reader.value());
        return all;
    }
    std::vector<std::string> newRecords() {
        std::vector<std::string> all = allRecords();
        std::vector<std::string> fresh(all.begin() + std::ptrdiff_t(std::min(m_seen, all.size())), all.end());
        m_seen = all.size();
        return fresh;
    }
    static std::string nameOf(const std::string& record) {
        const size_t at = record.find("name=s:\"");
        if (at == std::string::npos) return "";
        const size_t from = at + 8;
        return record.substr(from, record.find('"', from) - from);
    }
    static std::vector<std::string> names(const std::vector<std::string>& records) {
        std::vector<std::string> found;
        for (const std::string& record : records) found.push_back(nameOf(record));
        return found;
    }
    static size_t count(const std::vector<std::string>& records, const std::string& metric) {
        const std::vector<std::string> found = names(records);
        return size_t(std::count(found.begin(), found.end(), metric));
    }
    static std::string value(const char* name, const std::string& sent) {
        return "{.value name=s:\"" + std::string(name) + "\", value=" + sent + ",}";
    }
    ScriptObject* newObject() {
        ScriptObject* made = atomObject(definition("Object"))->asClassClosure()->newInstance();
        keep(made->toAtom());
        return made;
    }
    // The profiler's request, as it arrives on the connection.
    void request(const std::string& method, int32_t id) {
        const telemetrytest::Bytes bytes =
            telemetrytest::RequestWriter::request(method, telemetrytest::RequestWriter::array({}), id);
        transport->listener->onDataReceived(bytes.data(), bytes.size());
        player->telemetrySession()->processCommands();
    }

    telemetrytest::RecordingTransport* transport = nullptr;
    size_t m_seen = 0;
};

// After the session's header the player says who it is and which categories it offers;
// its memory figures of the moment come between the two.
TEST_F(PlayerTelemetryTest, ThePlayerIntroducesItselfThenItsMemoryThenItsCategories) {
    useRootMovie();
    coreplayer::TelemetryConfig config;
    config.scriptObjectAllocationTraces = true;
    config.cpuCapture = true;
    start(config);
    std::vector<std::string> records = allRecords();
    const auto first =
        std::find(records.begin(), records.end(), value(".player.version", "s:\"28,0,0,126\""));
    ASSERT_NE(first, records.end());
    records.erase(records.begin(), first);
    std::vector<std::string> memory;
    std::vector<std::string> rest;
    for (const std::string& record : records)
        (nameOf(record).rfind(".mem.", 0) == 0 ? memory : rest).push_back(record);
    // The identity's head is the script telemetry tests'; here its tail and the categories.
    const std::vector<std::string> expected = {
        value(".player.scriptplayerversion", "i:30"),
        value(".platform.cpucount", "i:" + std::to_string(Zunder::platformProcessorCount())),
        value(".tlm.category.unavailable", "s:\"sampler\""),
        value(".tlm.category.start", "s:\"cpu\""),
        value(".tlm.category.disable", "s:\"3D\""),
        value(".tlm.category.disable", "s:\"sampler\""),
        value(".tlm.category.disable", "s:\"displayobjects\""),
        value(".tlm.category.enable", "s:\"alloctraces\""),
        value(".tlm.category.disable", "s:\"allalloctraces\""),
    };
    ASSERT_GE(rest.size(), expected.size());
    rest.erase(rest.begin(), rest.end() - std::ptrdiff_t(expected.size()));
    EXPECT_EQ(rest, expected);
    // The memory figures sit right after the processor count, in their table's order.
    const auto cpuCount = std::find(records.begin(), records.end(), expected[1]);
    ASSERT_NE(cpuCount, records.end());
    EXPECT_EQ(std::vector<std::string>(cpuCount + 1, cpuCount + 1 + std::ptrdiff_t(memory.size())), memory);
    std::vector<std::string> memoryNames = names(memory);
    for (const char* always :
         {".mem.total", ".mem.used", ".mem.managed", ".mem.managed.used", ".mem.telemetry.overhead"})
        EXPECT_EQ(count(memory, always), 1u) << always;
    std::vector<std::string> inTableOrder;
    for (const std::string& name : kMemoryMetrics)
        if (std::find(memoryNames.begin(), memoryNames.end(), name) != memoryNames.end())
            inTableOrder.push_back(name);
    EXPECT_EQ(memoryNames, inTableOrder);
}

// A frame of the frame loop sends the figures that changed, each once and in the table's
// order; the processor's use follows only once 100 ms have passed since the last.
TEST_F(PlayerTelemetryTest, AFrameSendsTheChangedMemoryFiguresInOrderThenTheProcessorsUse) {
    coreplayer::TelemetryConfig config;
    config.cpuCapture = true;
    start(config);
    newRecords();
    for (int i = 0; i < 2000; ++i) newObject();
    clock.advance(50'000'000);
    player->doPlay(false);
    std::vector<std::string> frame = names(newRecords());
    EXPECT_EQ(std::count(frame.begin(), frame.end(), ".mem.managed.used"), 1);
    EXPECT_EQ(std::count(frame.begin(), frame.end(), ".player.cpu"), 0) << "50 ms after the start";
    std::vector<std::string> memory;
    for (const std::string& name : frame)
        if (name.rfind(".mem.", 0) == 0) memory.push_back(name);
    std::vector<std::string> inTableOrder;
    for (const std::string& name : kMemoryMetrics)
        if (std::find(memory.begin(), memory.end(), name) != memory.end()) inTableOrder.push_back(name);
    EXPECT_EQ(memory, inTableOrder);

    // 100 ms after the start is not yet past the interval; 150 ms is.
    clock.advance(50'000'000);
    player->doPlay(false);
    frame = names(newRecords());
    EXPECT_EQ(std::count(frame.begin(), frame.end(), ".player.cpu"), 0) << "100 ms after the start";
    clock.advance(50'000'000);
    player->doPlay(false);
    frame = names(newRecords());
    ASSERT_FALSE(frame.empty());
    EXPECT_EQ(frame.back(), ".player.cpu") << "the processor's use comes after the memory figures";
}

// The memory figures and the Stage3D resource metrics have slots of their own: a 3D
// metric equal to the last ".mem.total" still goes out, and then only when it changes.
TEST_F(PlayerTelemetryTest, MetricSlotsSendOnlyChangesAndStage3DHasItsOwnSlots) {
    start();
    std::vector<std::string> records = allRecords();
    std::string total;
    for (const std::string& record : records)
        if (nameOf(record) == ".mem.total") total = record;
    ASSERT_FALSE(total.empty());
    const size_t at = total.find("value=i:");
    ASSERT_NE(at, std::string::npos) << total;
    const uint64_t sent = std::stoull(total.substr(at + 8));
    newRecords();
    agent().sendMetricIfChanged(0, ".3d.resource.drawCalls", sent);
    agent().sendMetricIfChanged(0, ".3d.resource.drawCalls", sent);
    agent().sendMetricIfChanged(0, ".3d.resource.drawCalls", 0);
    EXPECT_EQ(names(newRecords()),
              (std::vector<std::string>{".3d.resource.drawCalls", ".3d.resource.drawCalls"}));
    agent().sendIfChanged(coreplayer::PlayerTelemetryAgent::kMetricSlots, ".outside", 5);
    EXPECT_TRUE(newRecords().empty()) << "a slot past the cache is refused";
}

// The memory sampler starts with the detailed metrics when allocation traces are
// allowed, and its records go out from the frame loop.
TEST_F(PlayerTelemetryTest, DetailedMetricsStartTheMemorySamplerWhoseRecordsGoOutPerFrame) {
    startTracing(false);
    ASSERT_NE(memorySampler(), nullptr);
    EXPECT_FALSE(memorySampler()->scriptTraces()) << "nothing traced before the detailed metrics";
    agent().startDetailedMetrics(nullptr);
    EXPECT_TRUE(memorySampler()->scriptTraces());
    const std::vector<std::string> started = newRecords();
    EXPECT_NE(std::find(started.begin(), started.end(), value(".tlm.category.start", "s:\"alloctraces\"")),
              started.end());
    newObject();
    player->doPlay(false);
    EXPECT_GE(count(newRecords(), ".memory.newObject"), 1u);
}

// Without a Toplevel for the root movie the category is announced as started, and
// nothing samples.
TEST_F(PlayerTelemetryTest, WithoutARootToplevelTheSamplerDoesNotStart) {
    coreplayer::TelemetryConfig config;
    config.scriptObjectAllocationTraces = true;
    start(config);
    agent().startDetailedMetrics(nullptr);
    ASSERT_NE(memorySampler(), nullptr);
    EXPECT_FALSE(memorySampler()->scriptTraces());
}

// A closed connection stops the sampler; so does the end of the session, and with the
// session gone nothing is sent any more.
TEST_F(PlayerTelemetryTest, TheSamplerStopsWithTheConnectionAndWithTheSession) {
    startTracing(true);
    ASSERT_TRUE(memorySampler()->scriptTraces());
    agent().onTransportClosed();
    EXPECT_FALSE(memorySampler()->scriptTraces());

    agent().startDetailedMetrics(nullptr);
    ASSERT_TRUE(memorySampler()->scriptTraces());
    newObject();
    player->stopTelemetry();
    transport = nullptr;
    EXPECT_FALSE(memorySampler()->scriptTraces());
    EXPECT_EQ(player->telemetrySession(), nullptr);
    EXPECT_EQ(player->telemetry, nullptr);
    // The sampler lives on with the core and traces nothing.
    newObject();
    gc->collect();
    EXPECT_EQ(memorySampler()->pendingEvents(), 0u);
}

// With the session disabled a frame sends nothing; a player without telemetry has no
// session for its frames to serve.
TEST_F(PlayerTelemetryTest, NothingIsSentWhileTheSessionIsOff) {
    start();
    newRecords();
    player->telemetrySession()->stop();
    const size_t sent = transport->sent.size();
    for (int i = 0; i < 100; ++i) newObject();
    clock.advance(200'000'000);
    player->doPlay(false);
    EXPECT_EQ(transport->sent.size(), sent);
}

// Both samplers of the core hear new objects: the memory sampler of the session and a
// script sampler that came later.
TEST_F(PlayerTelemetryTest, TheMemorySamplerKeepsTracingBesideTheScriptSampler) {
    startTracing(true);
    playerCore()->createSampler();
    devtools::ScriptSampler* script = playerCore()->scriptSampler();
    ASSERT_NE(script, nullptr);
    script->startSampling();
    ASSERT_TRUE(script->active());
    EXPECT_TRUE(devtools::MemorySamplerFanout::reaches(gc, script));
    EXPECT_TRUE(devtools::MemorySamplerFanout::reaches(gc, memorySampler()));
    newRecords();
    const uint32_t samplesBefore = script->sampleCount();
    newObject();
    player->doPlay(false);
    EXPECT_GE(count(newRecords(), ".memory.newObject"), 1u);
    EXPECT_GT(script->sampleCount(), samplesBefore);
}

// ".player.gc" asks the collector for a full collection and has no reply; the other
// engine commands are not served, so a request with an id gets "Invalid method".
TEST_F(PlayerTelemetryTest, ThePlayersCommands) {
    start();
    newRecords();
    gc->policy().collectionRequested = false;
    request(".player.gc", 4);
    EXPECT_TRUE(gc->policy().collectionRequested);
    EXPECT_TRUE(newRecords().empty());
    for (const char* method : {".snapshot.get", ".displayList.get"}) {
        request(method, 9);
        EXPECT_EQ(
            newRecords(),
            std::vector<std::string>{"{.response result=null, error={.error code=i:-2, message=s:\"Invalid "
                                     "method\", data=null,}, id=i:9,}"})
            << method;
    }
}

// ".mem.otherinstances" sums, over the process's other players, their collector's pages
// and their bitmap memory.
TEST_F(PlayerTelemetryTest, OtherPlayersCountTheirCollectorPagesAndBitmaps) {
    globals.playerList = std::make_unique<coreplayer::PlayerList>();
    auto other = std::make_unique<coreplayer::CorePlayer>(gc);
    ASSERT_TRUE(globals.playerList->add(player.get()));
    ASSERT_TRUE(globals.playerList->add(other.get()));
    start();
    other->bitmapCache.bytes[0] = 10 * 1024 + 1023;
    newRecords();
    agent().sendMemoryMetrics();
    std::string sent;
    for (const std::string& record : newRecords())
        if (nameOf(record) == ".mem.otherinstances") sent = record;
    EXPECT_EQ(sent,
              value(".mem.otherinstances", "i:" + std::to_string(coreplayer::managedMemoryOf(gc) + 10)));
    other->bitmapCache.bytes[0] = 0;
    globals.playerList->remove(other.get());
    globals.playerList->remove(player.get());
}

// The renderers' regions go out only once display-object capture has started. A region
// carries its rectangle divided by the rasterizer's scale (1 without one), the object's
// instance name and its class; an empty area is sent as zeros unless an earlier region
// started later.
TEST_F(PlayerTelemetryTest, RegionsCarryTheirAreaNameAndClass) {
    useRootMovie();
    coreplayer::TelemetryConfig config;
    config.displayObjectCapture = true;
    start(config);
    EXPECT_FALSE(agent().recordsRegions());
    agent().startDetailedMetrics(nullptr);
    ASSERT_TRUE(agent().recordsRegions());
    auto* sprite =
        static_cast<DisplayObject*>(atomObject(keep(construct(definition("Sprite", "vantor.display"), {}))));
    coreplayer::SObject* node = sprite->sobject();
    ASSERT_NE(node, nullptr);
    node->name = "ball";
    newRecords();
    const char* region = ".rend.update.object";
    agent().recordRegion(region, *node, Zunder::SRECT{0, 400, 0, 200}, 10);
    Zunder::SRECT empty;
    empty.setEmpty();
    agent().recordRegion(region, *node, empty, 20);  // started after the last: nothing
    agent().recordRegion(region, *node, empty, 10);
    node->name.clear();
    agent().recordRegion(region, *node, Zunder::SRECT{-30, 10, 5, 7}, 10);
    std::vector<std::string> regions;
    for (const std::string& record : newRecords())
        if (const size_t at = record.find("value={.region "); at != std::string::npos)
            regions.push_back(record.substr(at + 6, record.find('}', at) - at - 5));
    EXPECT_EQ(regions, (std::vector<std::string>{
                           "{.region xmin=i:0, xmax=i:400, ymin=i:0, ymax=i:200, name=s:\"ball\", "
                           "symbolname=s:\"Sprite\", modified=false,}",
                           "{.region xmin=i:0, xmax=i:0, ymin=i:0, ymax=i:0, name=s:\"ball\", "
                           "symbolname=s:\"Sprite\", modified=false,}",
                           "{.region xmin=i:-30, xmax=i:10, ymin=i:5, ymax=i:7, name=null, "
                           "symbolname=s:\"Sprite\", modified=false,}",
                       }));
}

}  // namespace
}  // namespace Quenvar
