// The telemetry stream from a profiler: bytes arriving in pieces at a session's ring
// input, and single values at a plain reader. The first byte sets the piece size. Any
// input may be refused (the input then breaks for good), never crash, hang, leak or
// allocate for counts the bytes cannot hold. A value that reads must write again, and
// what it writes must read again.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "devtools/telemetry/TelemetryRecords.h"
#include "devtools/telemetry/TelemetryStreams.h"

namespace {

struct NoOwner : coreplayer::TelemetryInputOwner {
    coreplayer::TelemetryRingInput* input = nullptr;
    void processPendingInput() override {
        while (coreplayer::TelemetryObject* object = input->parseNext()) object->release();
    }
};

void ringInput(const uint8_t* data, size_t size, size_t piece) {
    coreplayer::TelemetryRefContext context;
    context.classRegistry.add(&coreplayer::TelemetryRequest::requestTraits());
    NoOwner owner;
    coreplayer::TelemetryRingInput input(&context, &owner, 64);
    owner.input = &input;
    for (size_t at = 0; at < size; at += piece) {
        input.receive(data + at, std::min(piece, size - at));
        owner.processPendingInput();
    }
}

void singleValue(const uint8_t* data, size_t size) {
    coreplayer::TelemetryRefContext context;
    coreplayer::TelemetryMemoryReader reader(&context, data, size);
    coreplayer::TelemetryValue value;
    if (!value.read(reader)) return;
    context.readerTable.clearObjects();
    coreplayer::TelemetryRefContext again;
    coreplayer::TelemetryMemoryWriter writer(&again);
    value.write(writer);
    coreplayer::TelemetryRefContext third;
    coreplayer::TelemetryMemoryReader rereader(&third, writer.bytes().data(), writer.bytes().size());
    coreplayer::TelemetryValue reread;
    if (!reread.read(rereader)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t piece = size_t(data[0] % 64) + 1;
    ringInput(data + 1, size - 1, piece);
    singleValue(data + 1, size - 1);
    return 0;
}
