/*
 * Checks the scope object TelemetrySpan against a fake Telemetry that keeps what it is given.
 * Opening a span raises nestingDepth and takes the start time; closing it records the span if
 * telemetry is enabled and then lowers the depth. The inner braces in the tests set the moment of
 * closing, and changing `now`, `enabled` or `nestingDepth` inside them shows at which end each one
 * is read.
 */
#include "base/telemetry/TelemetrySpan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Zunder {
namespace {

// Records every finished span together with the nesting depth it was recorded at, and
// answers a start time the test sets.
class FakeTelemetry final : public Telemetry {
public:
    struct Span {
        std::string name;
        uint64_t startTime;
        uint8_t flags;
        int64_t value;
        uint32_t depthWhenRecorded;
    };

    uint64_t spanStartTime() override { return now; }
    void recordSpan(const char* name, uint64_t startTime, uint8_t flags, int64_t value) override {
        // The depth is read during the call, so a span that lowered it before recording would show
        // up here one too low.
        spans.push_back({name, startTime, flags, value, nestingDepth});
    }

    uint64_t now = 0;
    std::vector<Span> spans;
};

TEST(TelemetrySpan, EnabledSpanRecordsNameOpeningTimeAndFlags) {
    FakeTelemetry telemetry;
    telemetry.enabled = true;
    telemetry.now = 1000;
    {
        TelemetrySpan span(&telemetry, ".gc.Mark", 3);
        // Moves the clock on while the span is open: the record must carry 1000 from the opening,
        // not 2500 from the close.
        telemetry.now = 2500;
    }
    ASSERT_EQ(telemetry.spans.size(), 1u);
    const FakeTelemetry::Span& span = telemetry.spans[0];
    EXPECT_EQ(span.name, ".gc.Mark");
    EXPECT_EQ(span.startTime, 1000u);
    EXPECT_EQ(span.flags, 3);
    EXPECT_EQ(span.value, 0);
}

TEST(TelemetrySpan, DisabledSpanRecordsNothingButStillNests) {
    FakeTelemetry telemetry;
    {
        TelemetrySpan span(&telemetry, ".gc.Sweep");
        // The depth is counted even while disabled, which keeps raising and lowering balanced when
        // `enabled` is switched under an open span.
        EXPECT_EQ(telemetry.nestingDepth, 1u);
    }
    EXPECT_TRUE(telemetry.spans.empty());
    EXPECT_EQ(telemetry.nestingDepth, 0u);
}

TEST(TelemetrySpan, NestedSpansRaiseTheDepthAndRecordBeforeLoweringIt) {
    FakeTelemetry telemetry;
    telemetry.enabled = true;
    {
        TelemetrySpan outer(&telemetry, ".gc.Collect");
        EXPECT_EQ(telemetry.nestingDepth, 1u);
        {
            TelemetrySpan inner(&telemetry, ".gc.Reap");
            EXPECT_EQ(telemetry.nestingDepth, 2u);
        }
        EXPECT_EQ(telemetry.nestingDepth, 1u);
    }
    EXPECT_EQ(telemetry.nestingDepth, 0u);
    // The inner span closes first, so it comes first in the records.
    ASSERT_EQ(telemetry.spans.size(), 2u);
    EXPECT_EQ(telemetry.spans[0].name, ".gc.Reap");
    EXPECT_EQ(telemetry.spans[0].depthWhenRecorded, 2u);
    EXPECT_EQ(telemetry.spans[1].name, ".gc.Collect");
    EXPECT_EQ(telemetry.spans[1].depthWhenRecorded, 1u);
}

// The depth may have been reset under an open span; closing it must not wrap the
// unsigned depth around.
TEST(TelemetrySpan, ClosingNeverLowersTheDepthBelowZero) {
    FakeTelemetry telemetry;
    {
        TelemetrySpan span(&telemetry, ".rend.update.object");
        telemetry.nestingDepth = 0;
    }
    EXPECT_EQ(telemetry.nestingDepth, 0u);
}

TEST(TelemetrySpan, SwitchingTelemetryDuringASpanDecidesAtTheClose) {
    FakeTelemetry telemetry;
    telemetry.now = 700;
    {
        // Opened while disabled, the span has to take its start time all the same. Enabled by the
        // time it closes, it is recorded with 700, not 900.
        TelemetrySpan span(&telemetry, ".gc.CollectionWork");
        telemetry.enabled = true;
        telemetry.now = 900;
    }
    ASSERT_EQ(telemetry.spans.size(), 1u);
    EXPECT_EQ(telemetry.spans[0].startTime, 700u);

    telemetry.spans.clear();
    {
        // The opposite switch: a span opened while enabled and closed while disabled leaves no
        // record, yet still gives its depth back.
        TelemetrySpan span(&telemetry, ".memprotect.Sweep");
        telemetry.enabled = false;
    }
    EXPECT_TRUE(telemetry.spans.empty());
    EXPECT_EQ(telemetry.nestingDepth, 0u);
}

TEST(TelemetrySpan, SpanWithoutTelemetryDoesNothing) {
    { TelemetrySpan span(nullptr, ".gc.Collect", 1); }
    SUCCEED();
}

}  // namespace
}  // namespace Zunder
