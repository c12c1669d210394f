// vantor.profiler.Telemetry on a player whose session streams to a profiler on a
// loopback socket: the test reads the stream with its own AMF3 reader and writes the
// profiler's requests by hand. The process runs on virtual time from before the player
// exists, so span lengths are the test's to choose.

#include <gtest/gtest.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "api/profiler/TelemetryClass.h"
#include "base/platform/PlatformProcessor.h"
#include "base/vmpi/ClockSource.h"
#include "devtools/PlayerTelemetryAgent.h"
#include "devtools/telemetry/Telemetry.h"
#include "devtools/telemetry/TelemetryConfig.h"
#include "net/p2p/support/Sha256.h"
#include "net/sockets/ListenSocket.h"
#include "net/sockets/SocketResolve.h"
#include "tests/api/CorePlayerWorld.h"
#include "tests/api/NetworkWorld.h"
#include "tests/devtools/TelemetryRequestWriter.h"
#include "tests/scriptlib/MiniAmf3Reader.h"
#include "tests/support/LoopbackWait.h"
#include "vm/core/ErrorId.h"

namespace Quenvar {
namespace {

using ProfilerBytes = telemetrytest::Bytes;
using ProfilerWrites = telemetrytest::RequestWriter;

struct TelemetryOnVirtualTime {
    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource scopedClock{clock};
};

class TelemetryScriptTest : public TelemetryOnVirtualTime, public NetworkWorld {
protected:
    void SetUp() override {
        NetworkWorld::SetUp();
        const addrinfo* entry =
            m_addresses.resolve("127.0.0.1", "0", AI_NUMERICHOST, AF_INET, SOCK_STREAM, IPPROTO_TCP);
        ASSERT_TRUE(entry && m_listener.bind(*entry) && m_listener.listen(1));
        coreplayer::TelemetryConfig config;
        config.host = "127.0.0.1";
        config.port = m_listener.localPort();
        config.password = "secret";
        config.cpuCapture = m_cpuCapture;
        player->startTelemetry(config);
        ASSERT_NE(player->telemetryAgent(), nullptr);
        m_peer = testsupport::acceptWithin(m_listener);
        ASSERT_GE(m_peer, 0);
        ASSERT_TRUE(testsupport::repeatUntil([&] { player->serviceTelemetry(); },
                                             [&] { return player->telemetryConnected(); }));
        m_startRecords = newRecords("{.value name=s:\".tlm.category.disable\", value=s:\"allalloctraces\",}");
    }
    void TearDown() override {
        if (m_peer >= 0) ::close(m_peer);
        NetworkWorld::TearDown();
    }

    coreplayer::PlayerTelemetryAgent& agent() { return *player->telemetryAgent(); }
    void startDetailedMetrics() {
        agent().startDetailedMetrics(nullptr);
        newRecords();
    }
    Atom telemetry() { return definition("Telemetry", "vantor.profiler"); }
    Atom handler(const char* name) { return get(definition("Handlers", "test.telemetry"), name); }
    // Calls made by code of application content of the world's movie, or of remote
    // content of another domain.
    coreplayer::PlayerCodeContext* application() {
        return content(coreplayer::SecurityContext::kApplication);
    }
    coreplayer::PlayerCodeContext* otherDomain() {
        coreplayer::SecurityContext* security = player->securityContexts.getContextInSandbox(
            "http://other.example/movie.swf", 30, true, coreplayer::SecurityContext::kRemote);
        return movieCodeContext(*this, *player, 30, security);
    }
    Atom registerHandler(const char* name, Atom function) {
        MethodFrameScope frame(core, application());
        return call(telemetry(), "registerCommandHandler", {text(name), function});
    }
    Atom unregisterHandler(const char* name, coreplayer::PlayerCodeContext* code = nullptr) {
        MethodFrameScope frame(core, code ? code : application());
        return call(telemetry(), "unregisterCommandHandler", {text(name)});
    }

    // The records that came since the last call, once the session has flushed; with
    // `until`, as soon as one of them equals it. The memory figures every serviced frame
    // may send are left out.
    std::vector<std::string> newRecords(const std::string& until = "") {
        std::vector<std::string> fresh;
        const auto decode = [&] {
            std::vector<std::string> all;
            try {
                miniamf3::Reader reader(m_received);
                while (!reader.atEnd()) all.push_back(reader.value());
            } catch (const std::runtime_error&) {
            }
            fresh.assign(all.begin() + std::ptrdiff_t(std::min(m_seen, all.size())), all.end());
            std::erase_if(fresh, [](const std::string& record) {
                return record.find("name=s:\".mem.") != std::string::npos;
            });
            return all.size();
        };
        size_t total = 0;
        testsupport::repeatUntil(
            [&] {
                player->telemetrySession()->flush();
                player->serviceTelemetry();
                pollfd readable{m_peer, POLLIN, 0};
                while (::poll(&readable, 1, 5) == 1) {
                    uint8_t buffer[4096];
                    const ssize_t got = ::recv(m_peer, buffer, sizeof buffer, 0);
                    if (got <= 0) break;
                    m_received.insert(m_received.end(), buffer, buffer + got);
                }
            },
            [&] {
                total = decode();
                if (until.empty()) return true;
                return std::find(fresh.begin(), fresh.end(), until) != fresh.end();
            });
        m_seen = total;
        return fresh;
    }
    // Sends a request and answers the records up to its response.
    std::vector<std::string> request(const std::string& method, const ProfilerBytes& params, int32_t id,
                                     const std::string& response) {
        const ProfilerBytes bytes = ProfilerWrites::request(method, params, id);
        EXPECT_EQ(::send(m_peer, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
        return newRecords(response);
    }
    static std::string response(const std::string& result, int32_t id) {
        return "{.response result=" + result + ", error=null, id=i:" + std::to_string(id) + ",}";
    }
    static std::string errorResponse(int32_t code, const std::string& message, int32_t id) {
        return "{.response result=null, error={.error code=i:" + std::to_string(code) + ", message=s:\"" +
               message + "\", data=null,}, id=i:" + std::to_string(id) + ",}";
    }

    bool m_cpuCapture = false;
    std::vector<std::string> m_startRecords;
    net::AddrInfoList m_addresses;
    net::ListenSocket m_listener;
    int m_peer = -1;
    ProfilerBytes m_received;
    size_t m_seen = 0;
};

// After the session's own header: who the player is, then what may be captured.
TEST_F(TelemetryScriptTest, ThePlayerIntroducesItselfAndItsCategories) {
    const auto value = [](const char* name, const std::string& sent) {
        return "{.value name=s:\"" + std::string(name) + "\", value=" + sent + ",}";
    };
    const std::string instance = "i:" + std::to_string(agent().instanceNumber());
    const std::string processors = "i:" + std::to_string(Zunder::platformProcessorCount());
    const std::vector<std::string> expected = {
        value(".player.version", "s:\"28,0,0,126\""),
        value(".player.heskversion", "s:\"28.0.0.125\""),
        value(".player.type", "s:\"Hesk\""),
        value(".player.debugger", "false"),
        value(".player.global.date", "d:0"),
        value(".player.instance", instance),
        value(".player.scriptplayerversion", "i:0"),
        value(".platform.cpucount", processors),
        value(".tlm.category.unavailable", "s:\"sampler\""),
        value(".tlm.category.disable", "s:\"3D\""),
        value(".tlm.category.disable", "s:\"sampler\""),
        value(".tlm.category.disable", "s:\"displayobjects\""),
        value(".tlm.category.disable", "s:\"alloctraces\""),
        value(".tlm.category.disable", "s:\"allalloctraces\""),
    };
    ASSERT_GE(m_startRecords.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(m_startRecords.end() - std::ptrdiff_t(expected.size()),
                                       m_startRecords.end()),
              expected);
}

TEST_F(TelemetryScriptTest, TheSessionClockAndTheConnectionAreSeen) {
    EXPECT_EQ(get(telemetry(), "connected"), kTrueAtom);
    clock.advance(7'000'000);
    const double marker = core->toNumber(get(telemetry(), "spanMarker"));
    EXPECT_EQ(marker, double(player->telemetrySession()->getTime()));
    EXPECT_GE(marker, 7000.0);
}

TEST_F(TelemetryScriptTest, BeforeDetailedMetricsSendsDoNothingWhateverTheName) {
    call(telemetry(), "sendMetric", {text(".x"), intToAtom(1)});
    call(telemetry(), "sendSpanMetric", {text(".x"), number(0)});
    call(telemetry(), "sendMetric", {text("score"), intToAtom(1)});
    EXPECT_TRUE(newRecords().empty());
}

TEST_F(TelemetryScriptTest, AWrongPasswordStartsNothing) {
    uint8_t wrong[32];
    net::p2p::sha256(reinterpret_cast<const uint8_t*>("guess"), 5, wrong);
    agent().startDetailedMetrics(wrong);
    EXPECT_EQ(newRecords(),
              std::vector<std::string>{
                  "{.value name=s:\".tlm.detailedMetrics.error\", value=s:\"Wrong password\",}"});
    EXPECT_FALSE(agent().customMetricsStarted());
    uint8_t right[32];
    net::p2p::sha256(reinterpret_cast<const uint8_t*>("secret"), 6, right);
    agent().startDetailedMetrics(right);
    EXPECT_TRUE(agent().customMetricsStarted());
}

TEST_F(TelemetryScriptTest, MetricsCarryTheScriptsValuesAfterTheirTimeRecord) {
    startDetailedMetrics();
    const Atom object = construct(definition("Object"));
    set(object, "a", intToAtom(1));
    call(telemetry(), "sendMetric", {text("score"), object});
    const std::vector<std::string> records = newRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].rfind("{.time name=s:\".tlm.custom.metric.time\"", 0), 0u) << records[0];
    EXPECT_EQ(records[1], "{.value name=s:\"score\", value={|dyn; a=i:1,},}");
}

TEST_F(TelemetryScriptTest, BadNamesAreRefusedOnceMetricsRun) {
    startDetailedMetrics();
    for (const char* method : {"sendMetric", "sendSpanMetric", "registerCommandHandler"}) {
        const Outcome outcome = attempt([&] {
            if (std::string(method) == "registerCommandHandler")
                return call(telemetry(), method, {text(".cmd"), handler("count")});
            return call(telemetry(), method, {text(".x"), intToAtom(1)});
        });
        EXPECT_TRUE(outcome.threw) << method;
        EXPECT_EQ(outcome.error.errorId, int(ErrorId::InvalidParam)) << method;
        EXPECT_EQ(outcome.error.classId, Toplevel::kArgumentErrorClass) << method;
    }
    EXPECT_TRUE(attempt([&] {
                    return call(telemetry(), "sendMetric", {kNullObjectAtom, intToAtom(1)});
                }).threw);
}

TEST_F(TelemetryScriptTest, SpansReachTheThresholdBeforeTheyAreSent) {
    startDetailedMetrics();
    const Atom start = keep(get(telemetry(), "spanMarker"));
    call(telemetry(), "sendSpanMetric", {text("short"), start});
    clock.advance(50'000);
    call(telemetry(), "sendSpanMetric", {text("load"), start});
    call(telemetry(), "sendSpanMetric", {text("load"), start, intToAtom(5)});
    const std::vector<std::string> records = newRecords();
    ASSERT_EQ(records.size(), 2u) << "the span under the threshold is dropped";
    EXPECT_EQ(records[0].rfind("{.span name=s:\"load\", span=", 0), 0u) << records[0];
    EXPECT_EQ(records[1].rfind("{.spanValue name=s:\"load\", span=", 0), 0u) << records[1];
    EXPECT_NE(records[1].find("value=i:5,}"), std::string::npos) << records[1];
}

TEST(TelemetrySpanStart, MarkersBecomeWholeMicroseconds) {
    const struct {
        double marker;
        uint64_t start;
    } cases[] = {
        {0, 0}, {12.9, 12}, {-3, 0}, {NAN, 0}, {1e30, UINT64_MAX}, {INFINITY, UINT64_MAX},
    };
    for (const auto& c : cases) EXPECT_EQ(TelemetryClass::spanStart(c.marker), c.start) << c.marker;
}

TEST_F(TelemetryScriptTest, ScriptValuesConvertAsTheProfilerReadsThem) {
    startDetailedMetrics();
    const Atom withFunction = construct(definition("Array"));
    call(withFunction, "push", {intToAtom(1), intToAtom(2), definition("parseInt"), intToAtom(4)});
    const Atom self = construct(definition("Object"));
    set(self, "me", self);
    const Atom ring = construct(definition("Array"));
    call(ring, "push", {ring});
    const Atom empty = construct(definition("Object"));
    set(empty, "", intToAtom(1));
    set(empty, "f", definition("parseInt"));
    const Atom bytes = construct(definition("ByteArray", "vantor.utils"));
    call(bytes, "writeByte", {intToAtom(0xAB)});
    const struct {
        const char* what;
        Atom value;
        std::string sent;
    } cases[] = {
        {"undefined", kUndefinedAtom, "null"},
        {"null", kNullObjectAtom, "null"},
        {"true", kTrueAtom, "true"},
        {"2^31", number(2147483648.0), "d:2147483648"},
        {"-5", intToAtom(-5), "i:-5"},
        {"a text", text("t"), "s:\"t\""},
        {"a function", definition("parseInt"), "null"},
        {"[1, 2, f, 4]", withFunction, "[2; 3=i:4,; i:1, i:2,]"},
        {"an object holding itself", self, "{|dyn; me=@1,}"},
        {"an array holding itself", ring, "[1;; @1,]"},
        {"unnamed and function members", empty, "{|dyn;}"},
        {"a byte array", bytes, "bytes:ab"},
    };
    for (const auto& c : cases) {
        call(telemetry(), "sendMetric", {text("v"), c.value});
        const std::vector<std::string> records = newRecords();
        ASSERT_EQ(records.size(), 2u) << c.what;
        EXPECT_EQ(records[1], "{.value name=s:\"v\", value=" + c.sent + ",}") << c.what;
    }
}

TEST_F(TelemetryScriptTest, CommandsAreRegisteredOncePerName) {
    EXPECT_EQ(registerHandler("cmd", handler("count")), kTrueAtom);
    EXPECT_EQ(registerHandler("cmd", handler("nothing")), kFalseAtom);
    EXPECT_EQ(registerHandler("other", kNullObjectAtom), kFalseAtom);
    EXPECT_EQ(unregisterHandler("never"), kTrueAtom);
    EXPECT_EQ(unregisterHandler("cmd", otherDomain()), kFalseAtom) << "another domain's code may not";
    EXPECT_EQ(unregisterHandler("cmd"), kTrueAtom);
    EXPECT_EQ(registerHandler("cmd", handler("nothing")), kTrueAtom) << "the name is free again";
}

TEST_F(TelemetryScriptTest, RequestsBeforeDetailedMetricsAreAnInvalidMethod) {
    registerHandler("ping", handler("count"));
    request("ping", ProfilerWrites::array({ProfilerWrites::integer(1), ProfilerWrites::string("a")}), 3,
            errorResponse(-2, "Invalid method", 3));
}

TEST_F(TelemetryScriptTest, HandlersAnswerTheProfilersRequests) {
    startDetailedMetrics();
    for (const char* name : {"count", "fail", "throwText", "nothing", "echo"})
        registerHandler(name, handler(name));
    const ProfilerBytes params =
        ProfilerWrites::array({ProfilerWrites::integer(1), ProfilerWrites::string("a")});
    const struct {
        const char* method;
        std::string answer;
    } cases[] = {
        {"count", response("i:2", 3)},
        {"fail", errorResponse(1234, "bad", 3)},
        {"throwText", errorResponse(-1, "Unknown error", 3)},
        {"nothing", response("null", 3)},
        {"echo", response("i:1", 3)},
        {"unknown", errorResponse(-2, "Invalid method", 3)},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> records = request(c.method, params, 3, c.answer);
        EXPECT_EQ(records, std::vector<std::string>{c.answer}) << c.method;
    }
}

TEST_F(TelemetryScriptTest, ARequestWithoutAnIdRunsTheHandlerSilently) {
    startDetailedMetrics();
    registerHandler("count", handler("count"));
    const ProfilerBytes silent = ProfilerWrites::request("count", ProfilerWrites::array({}), -1);
    ASSERT_EQ(::send(m_peer, silent.data(), silent.size(), 0), ssize_t(silent.size()));
    const std::vector<std::string> records =
        request("count", ProfilerWrites::array({ProfilerWrites::integer(7)}), 9, response("i:1", 9));
    EXPECT_EQ(records, std::vector<std::string>{response("i:1", 9)}) << "the first request had no answer";
}

TEST_F(TelemetryScriptTest, AnUnregisteredCommandIsNoLongerServed) {
    startDetailedMetrics();
    registerHandler("count", handler("count"));
    unregisterHandler("count");
    request("count", ProfilerWrites::array({}), 4, errorResponse(-2, "Invalid method", 4));
}

class TelemetryCpuCaptureTest : public TelemetryScriptTest {
protected:
    void SetUp() override {
        m_cpuCapture = true;
        TelemetryScriptTest::SetUp();
    }
};

// Frames 50 ms apart: the processor's use goes out once 100 ms have passed, which the
// second frame only just misses.
TEST_F(TelemetryCpuCaptureTest, TheProcessorsUseGoesOutEveryHundredMilliseconds) {
    const auto cpuRecords = [](const std::vector<std::string>& records) {
        return std::count_if(records.begin(), records.end(), [](const std::string& record) {
            return record.rfind("{.value name=s:\".player.cpu\"", 0) == 0;
        });
    };
    for (int frame = 1; frame <= 3; ++frame) {
        clock.advance(50'000'000);
        for (int spin = 0; spin < 2'000'000; ++spin) asm volatile("");
        player->serviceTelemetry();
        EXPECT_EQ(cpuRecords(newRecords()), frame == 3 ? 1 : 0) << "frame at " << frame * 50 << " ms";
    }
}

TEST_F(TelemetryScriptTest, WithoutCpuCaptureTheProcessorsUseIsNeverSent) {
    for (int frame = 1; frame <= 4; ++frame) {
        clock.advance(100'000'000);
        player->serviceTelemetry();
        for (const std::string& record : newRecords())
            EXPECT_EQ(record.find(".player.cpu"), std::string::npos);
    }
}

class TelemetryWithoutProfilerTest : public CorePlayerWorldTest {};

TEST_F(TelemetryWithoutProfilerTest, EveryMemberIsQuiet) {
    const Atom telemetry = definition("Telemetry", "vantor.profiler");
    EXPECT_EQ(get(telemetry, "connected"), kFalseAtom);
    EXPECT_EQ(core->toNumber(get(telemetry, "spanMarker")), 0.0);
    call(telemetry, "sendMetric", {text(".x"), intToAtom(1)});
    call(telemetry, "sendSpanMetric", {text(".x"), number(1)});
    const Atom function = definition("parseInt");
    EXPECT_EQ(call(telemetry, "registerCommandHandler", {text("cmd"), function}), kFalseAtom);
    EXPECT_EQ(call(telemetry, "unregisterCommandHandler", {text("cmd")}), kTrueAtom);
}

// The Stage3D resource metrics go out only when their slot's value changes.
TEST_F(TelemetryScriptTest, AResourceMetricIsSentOnlyWhenItsValueChanges) {
    startDetailedMetrics();
    for (uint64_t value : {5u, 5u, 6u}) agent().sendMetricIfChanged(0, ".3d.resource.drawCalls", value);
    agent().sendMetricIfChanged(1, ".3d.resource.count.texture", 5);
    const std::vector<std::string> records = newRecords();
    ASSERT_EQ(records.size(), 3u);
    for (const std::string& record : records)
        EXPECT_EQ(record.rfind("{.value name=s:\".3d.resource.", 0), 0u) << record;
    EXPECT_NE(records[1].find("drawCalls"), std::string::npos);
    EXPECT_NE(records[2].find("count.texture"), std::string::npos);
}

}  // namespace
}  // namespace Quenvar
