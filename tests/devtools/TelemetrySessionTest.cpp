// A telemetry session over a transport that keeps what it is sent: the profiler's view
// is decoded by a small reader of the tests' own, and its requests are written by hand.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/vmpi/ClockSource.h"
#include "devtools/telemetry/Telemetry.h"
#include "tests/devtools/RecordingTelemetryTransport.h"
#include "tests/devtools/TelemetryRequestWriter.h"
#include "tests/scriptlib/MiniAmf3Reader.h"

namespace {

using namespace coreplayer;
using Bytes = std::vector<uint8_t>;

using telemetrytest::RecordingTransport;

using telemetrytest::RequestWriter;

class TelemetrySessionTest : public ::testing::Test {
protected:
    TelemetrySessionTest() { Zunder::setClockSource(&clock); }
    ~TelemetrySessionTest() override {
        session.reset();
        Zunder::setClockSource(nullptr);
    }

    void startSession() {
        session = std::make_unique<Telemetry>(&transport);
        session->start();
    }
    void receive(const Bytes& bytes) { transport.listener->onDataReceived(bytes.data(), bytes.size()); }
    void advanceMicros(uint64_t micros) { clock.advance(micros * 1000); }

    // Every record the profiler has received so far, decoded; the reader keeps its
    // string and traits tables across calls as a profiler does.
    std::vector<std::string> records() {
        session->flush();
        miniamf3::Reader reader(transport.sent);
        std::vector<std::string> all;
        while (!reader.atEnd()) all.push_back(reader.value());
        return all;
    }
    std::vector<std::string> recordsAfterHeader() {
        std::vector<std::string> all = records();
        return std::vector<std::string>(all.begin() + 3, all.end());
    }

    Zunder::VirtualClock clock;
    RecordingTransport transport;
    std::unique_ptr<Telemetry> session;
};

TEST_F(TelemetrySessionTest, HeaderRecordsComeFirstAndNamesTravelOnce) {
    startSession();
    EXPECT_EQ(transport.opens, 1);
    session->sendMetric(".tlm.version", "x");
    session->flush();
    const char* first =
        "\x0A\x23\x0D.value\x09name\x0Bvalue\x06\x19.tlm.version\x06\x07"
        "3,2";
    const Bytes expectedFirst(first, first + 39);
    ASSERT_GE(transport.sent.size(), 61u);
    EXPECT_EQ(Bytes(transport.sent.begin(), transport.sent.begin() + 39), expectedFirst);
    const Bytes expectedMeta{0x0A, 0x01, 0x06, 0x13, '.', 't', 'l', 'm', '.', 'm', 'e',
                             't',  'a',  0x05, 0,    0,   0,   0,   0,   0,   0,   0};
    EXPECT_EQ(Bytes(transport.sent.begin() + 39, transport.sent.begin() + 39 + 22), expectedMeta);
    // The last record names ".tlm.version" again by reference (string 3).
    const Bytes last{0x0A, 0x01, 0x06, 0x06, 0x06, 0x03, 'x'};
    EXPECT_EQ(Bytes(transport.sent.end() - 7, transport.sent.end()), last);

    const std::vector<std::string> all = records();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0], "{.value name=s:\".tlm.version\", value=s:\"3,2\",}");
    EXPECT_EQ(all[1], "{.value name=s:\".tlm.meta\", value=d:0,}");
    EXPECT_EQ(all[2], "{.value name=s:\".tlm.date\", value=d:1700000000000,}");
}

TEST_F(TelemetrySessionTest, SpansHonourTheThresholdAndCarryTheirDelta) {
    startSession();
    session->sendSpanMetric(".a", session->getTime());  // 0 µs, not forced: dropped
    session->sendSpanMetric(".b", session->getTime(), true);
    advanceMicros(10);
    const uint64_t start = session->getTime();
    advanceMicros(4);
    session->sendSpanMetric(".c", start);  // 4 µs < 5: dropped
    advanceMicros(1);
    session->sendSpanMetric(".d", start);
    session->sendMetric(".v", uint32_t(1));
    advanceMicros(20);
    session->sendTimeMetric(".t");
    {
        Zunder::TelemetrySpan span(session.get(), ".scoped");
        advanceMicros(7);
    }
    EXPECT_EQ(recordsAfterHeader(), (std::vector<std::string>{
                                        "{.span name=s:\".b\", span=i:0, delta=i:0,}",
                                        "{.span name=s:\".d\", span=i:5, delta=i:15,}",
                                        "{.value name=s:\".v\", value=i:1,}",
                                        "{.time name=s:\".t\", delta=i:20,}",
                                        "{.span name=s:\".scoped\", span=i:7, delta=i:7,}",
                                    }));
}

TEST_F(TelemetrySessionTest, BuiltInCommandsAnswerWithResponses) {
    startSession();
    using W = RequestWriter;
    struct Case {
        Bytes request;
        std::string response;
    };
    const std::string invalidParameters =
        "{.response result=null, error={.error code=i:-3, message=s:\"Invalid parameters\", data=null,}, "
        "id=i:";
    const Case cases[] = {
        {W::request(".metric.disable", W::array({W::string(".gc")}), 1),
         "{.response result=true, error=null, id=i:1,}"},
        {W::request(".metric.isEnabled", W::array({W::string(".gc.Mark")}), 2),
         "{.response result=false, error=null, id=i:2,}"},
        {W::request(".metric.isEnabled", W::array({W::string(".gcx")}), 3),
         "{.response result=true, error=null, id=i:3,}"},
        {W::request(".metric.isEnabled", W::array({W::integer(5)}), 4), invalidParameters + "4,}"},
        {W::request(".bufferLength.set", W::array({W::integer(100)}), 5),
         "{.response result=true, error=null, id=i:5,}"},
        {W::request(".bufferLength.get", W::array({}), 6), "{.response result=i:256, error=null, id=i:6,}"},
        {W::request(".bufferLength.set", W::array({W::integer(5000000)}), 7),
         "{.response result=true, error=null, id=i:7,}"},
        {W::request(".bufferLength.get", W::array({}), 8),
         "{.response result=i:1048576, error=null, id=i:8,}"},
        {W::request(".bufferLength.set", W::array({{0x05, 0x40, 0x72, 0xC0, 0, 0, 0, 0, 0}}), 9),
         invalidParameters + "9,}"},
        {W::request(".spanThreshold.set", W::integer(50), 10),
         "{.response result=true, error=null, id=i:10,}"},
        {W::request(".nobody", W::array({}), 11),
         "{.response result=null, error={.error code=i:-2, message=s:\"Invalid method\", data=null,}, "
         "id=i:11,}"},
    };
    for (const Case& c : cases) {
        const size_t before = records().size();
        receive(c.request);
        session->service();
        const std::vector<std::string> all = records();
        ASSERT_EQ(all.size(), before + 1) << c.response;
        EXPECT_EQ(all.back(), c.response);
    }
    EXPECT_EQ(session->spanThreshold(), 50u);
}

TEST_F(TelemetrySessionTest, RequestsWithoutAnIdGetNoAnswer) {
    startSession();
    using W = RequestWriter;
    receive(W::request(".nobody", W::array({}), -1));
    receive(W::request(".spanThreshold.set", W::array({W::integer(9)}), -1));
    session->service();
    EXPECT_TRUE(recordsAfterHeader().empty());
    EXPECT_EQ(session->spanThreshold(), 9u);
}

TEST_F(TelemetrySessionTest, CommandsAreRegisteredOnceAndDispatchedByMethod) {
    struct Echo : TelemetryCommandHandler {
        int calls = 0;
        bool handle(TelemetryRequestContext& context) override {
            ++calls;
            return context.request->params && context.request->params->dense.size() == 2;
        }
    } echo;
    startSession();
    EXPECT_FALSE(session->registerCommand(".metric.enable", &echo));
    EXPECT_TRUE(session->registerCommand("game.echo", &echo));
    EXPECT_FALSE(session->registerCommand("game.echo", &echo));
    using W = RequestWriter;
    receive(W::request(".metric.enable", W::array({W::string(".x")}), 1));
    receive(W::request("game.echo", W::array({W::integer(1), W::integer(2)}), 2));
    receive(W::request("game.echo", W::array({}), 3));  // declined: invalid method
    session->service();
    session->unregisterCommand("game.echo");
    receive(W::request("game.echo", W::array({W::integer(1), W::integer(2)}), 4));
    session->service();
    EXPECT_EQ(echo.calls, 2);
    const std::vector<std::string> got = recordsAfterHeader();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], "{.response result=true, error=null, id=i:1,}");
    for (const char* id : {"id=i:3", "id=i:4"}) {
        const std::string& answer = got[id[5] == '3' ? 1 : 2];
        EXPECT_NE(answer.find("Invalid method"), std::string::npos) << id;
        EXPECT_NE(answer.find(id), std::string::npos);
    }
}

TEST_F(TelemetrySessionTest, ALargeRequestGrowsTheRingAndIsAnsweredWhole) {
    startSession();
    using W = RequestWriter;
    const Bytes request = W::request(".metric.isEnabled", W::array({W::string(std::string(3000, 'x'))}), 7);
    receive(request);
    session->service();
    const std::vector<std::string> got = recordsAfterHeader();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], "{.response result=true, error=null, id=i:7,}");
    // A request arriving byte by byte is parsed once, when its last byte is there.
    for (uint8_t byte : W::request(".bufferLength.get", W::array({}), 8)) receive(Bytes{byte});
    session->service();
    EXPECT_EQ(recordsAfterHeader().back(), "{.response result=i:1024, error=null, id=i:8,}");
    EXPECT_EQ(recordsAfterHeader().size(), 2u);
}

TEST_F(TelemetrySessionTest, MalformedInputStopsCommandsButNotMetrics) {
    startSession();
    using W = RequestWriter;
    Bytes bytes{0x05, 0, 0, 0, 0, 0, 0, 0, 0};  // a top-level double is dropped
    const Bytes first = W::request(".bufferLength.get", W::array({}), 1);
    bytes.insert(bytes.end(), first.begin(), first.end());
    bytes.push_back(0x12);
    const Bytes later = W::request(".bufferLength.get", W::array({}), 2);
    bytes.insert(bytes.end(), later.begin(), later.end());
    receive(bytes);
    session->service();
    session->sendMetric(".still", true);
    const std::vector<std::string> got = recordsAfterHeader();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NE(got[0].find("id=i:1"), std::string::npos);
    EXPECT_EQ(got[1], "{.value name=s:\".still\", value=true,}");
}

TEST_F(TelemetrySessionTest, ADisconnectStopsEverything) {
    transport.disconnectOnOpen = true;
    startSession();
    EXPECT_FALSE(session->isEnabled());
    session->sendMetric(".x", true);
    session->flush();
    EXPECT_TRUE(transport.sent.empty());
    session->start();  // a later start builds fresh streams
    transport.disconnectOnOpen = false;
    session->start();
    session->sendMetric(".x", true);
    transport.listener->onDisconnected();
    receive(RequestWriter::request(".bufferLength.get", RequestWriter::array({}), 1));
    session->service();
    EXPECT_EQ(records().size(), 4u) << "header and .x, nothing after the disconnect";
}

TEST_F(TelemetrySessionTest, FlushesComeOncePerIntervalUnlessTheBufferIsSmall) {
    startSession();
    session->service();
    EXPECT_TRUE(transport.sent.empty()) << "buffered until a second has passed";
    transport.transmitTime = 12;
    advanceMicros(1000 * 1000);
    session->service();
    EXPECT_FALSE(transport.sent.empty());
    session->setBufferLength(100);
    session->sendMetric(".x", true);
    const size_t before = transport.sent.size();
    session->service();
    EXPECT_GT(transport.sent.size(), before) << "a small buffer flushes on every pass";
    std::vector<std::string> got = recordsAfterHeader();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0], "{.value name=s:\".tlm.txtime\", value=i:12,}");

    session->setMetricEnabled(".tlm.txtime", false);
    transport.transmitTime = 5;
    session->sendMetric(".y", true);
    session->service();
    got = recordsAfterHeader();
    EXPECT_EQ(got.back(), "{.value name=s:\".y\", value=true,}");
    EXPECT_EQ(transport.transmitTime, 5u) << "not even taken while disabled";
}

}  // namespace
