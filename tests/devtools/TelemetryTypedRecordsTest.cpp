// The fixed-shape measurements on the wire.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "devtools/telemetry/TelemetryTypedRecords.h"

namespace {

using namespace coreplayer;
using Bytes = std::vector<uint8_t>;

// A string's length goes out as length * 2 + 1, the low bit marking text that follows in place:
// "time" gives 9. One byte holds this up to 127, so names may have at most 63 characters.
Bytes nameBody(const char* text) {
    Bytes out{uint8_t(std::strlen(text) * 2 + 1)};
    out.insert(out.end(), text, text + std::strlen(text));
    return out;
}

// The first byte holds the member count times 16 plus 3: four names give 67, or 0x43. It stays a
// single byte up to seven names.
Bytes traitsOf(std::initializer_list<const char*> names, const char* className) {
    Bytes out{uint8_t(names.size() * 16 + 3)};
    // Looping over a one-element list keeps the temporary alive, so that `begin` and `end` come
    // from the same vector.
    for (const Bytes& part : {nameBody(className)}) out.insert(out.end(), part.begin(), part.end());
    for (const char* name : names) {
        const Bytes body = nameBody(name);
        out.insert(out.end(), body.begin(), body.end());
    }
    return out;
}

// Clears the object table alone. Traits stay known to the context, so a second record of the same
// type refers to them.
Bytes written(TelemetryObject& record, TelemetryRefContext& context) {
    TelemetryMemoryWriter writer(&context);
    writer.writeObject(&record);
    context.writerTable.clearObjects();
    return writer.bytes();
}

TEST(TelemetryTypedRecordsTest, ASampleWithoutTicksOrStackWritesTwoNulls) {
    TelemetryRefContext context;
    SamplerSampleRecord sample;
    sample.time = 3;
    sample.numticks = 2;
    Bytes expected{0x0A};
    const Bytes traits = traitsOf({"time", "numticks", "ticktimes", "callstack"}, "Sampler_sample");
    expected.insert(expected.end(), traits.begin(), traits.end());
    expected.insert(expected.end(), {0x04, 0x03, 0x04, 0x02, 0x01, 0x01});
    EXPECT_EQ(written(sample, context), expected);

    // The second sample refers to the traits and carries its vectors.
    const uint64_t ticks[] = {1, 2};
    const uint32_t stack[] = {7};
    sample.ticktimes = ticks;
    sample.ticktimeCount = 2;
    sample.callstack = stack;
    sample.callstackCount = 1;
    const Bytes second = written(sample, context);
    EXPECT_EQ(Bytes(second.begin(), second.begin() + 6), (Bytes{0x0A, 0x01, 0x04, 0x03, 0x04, 0x02}));
    EXPECT_EQ(Bytes(second.begin() + 6, second.begin() + 9), (Bytes{0x0F, 0x05, 0x01}))
        << "a fixed vector of 2";
    // One element (1 * 2 + 1 = 3), the fixed mark, then 7 as four bytes, highest first.
    EXPECT_EQ(Bytes(second.end() - 7, second.end()), (Bytes{0x0E, 0x03, 0x01, 0, 0, 0, 7}));
}

TEST(TelemetryTypedRecordsTest, MemoryEventsSendTheAddressBitsAsTheyAre) {
    TelemetryRefContext context;
    MemoryDeallocationRecord event(nullptr, 1, 0x0000000102030405ull);
    const Bytes bytes = written(event, context);
    // The address fills the eight bytes after the number marker bit for bit. Converting its value
    // to a double would give other bytes.
    EXPECT_EQ(Bytes(bytes.end() - 9, bytes.end()), (Bytes{0x05, 0, 0, 0, 1, 2, 3, 4, 5}));

    MemoryObjectAllocationRecord allocation(nullptr, 1, 8, 32, 4, "Point");
    const Bytes allocated = written(allocation, context);
    const Bytes tail{0x04, 0x20, 0x04, 0x04, 0x06, 0x0B, 'P', 'o', 'i', 'n', 't'};
    EXPECT_EQ(Bytes(allocated.end() - long(tail.size()), allocated.end()), tail);
    EXPECT_STREQ(allocation.metricName(), ".memory.newObject");
}

TEST(TelemetryTypedRecordsTest, AnUploadWrapsItsPixels) {
    TelemetryRefContext context;
    const std::vector<uint8_t> pixels(32, 0xAB);
    RectangleTexture3DUploadRecord upload;
    upload.srcdata = pixels.data();
    upload.srcbytesperline = 16;
    upload.srcw = 4;
    upload.srch = 2;
    const Bytes bytes = written(upload, context);
    const Bytes start{0x0C, 0x41, 0xAB};
    // Searched for because class and member names of varying length come first. 0x41 is 32 * 2 +
    // 1, for 16 bytes per line times 2 rows.
    auto found = std::search(bytes.begin(), bytes.end(), start.begin(), start.end());
    ASSERT_NE(found, bytes.end());
    EXPECT_EQ(bytes.end() - found, 2 + 32 + 2 + 2 + 2 + 2 + 1);
}

}  // namespace
