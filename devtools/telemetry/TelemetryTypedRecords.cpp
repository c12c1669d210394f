#include "devtools/telemetry/TelemetryTypedRecords.h"

namespace coreplayer {

namespace {

const char* const kSampleMembers[] = {"time", "numticks", "ticktimes", "callstack"};
const char* const kDeallocationMembers[] = {"time", "id"};
const char* const kReallocationMembers[] = {"time", "id", "size", "stackid"};
const char* const kAllocationMembers[] = {"time", "id", "size", "stackid", "type"};
const char* const kDisposeMembers[] = {"textureId", "disposedByGC"};
const char* const kUploadMembers[] = {"textureId", "srcdata", "srcbytesperline", "srcformat",
                                      "srcw",      "srch",    "inverted"};

}  // namespace

const TelemetryTraits* SamplerSampleRecord::traits() const {
    static const TelemetryStaticTraits traits("Sampler_sample", kSampleMembers, 4);
    return &traits;
}

void SamplerSampleRecord::writeSealedMembers(TelemetryWriter& writer) const {
    // Both vectors live until the record is written: the object table keeps their
    // addresses for the rest of the value, so neither may be freed and its address
    // handed to the other.
    TelemetryVectorDouble times(ticktimes ? ticktimeCount : 0, true);
    for (uint32_t i = 0; i < times.length(); ++i) times.set(i, double(ticktimes[i]));
    TelemetryVectorUint stack(callstack, callstack ? callstackCount : 0, true);
    writer.writeUint64(time);
    writer.writeUint(numticks);
    writer.writeVectorDouble(ticktimes ? &times : nullptr);
    writer.writeVectorUint(callstack ? &stack : nullptr);
}

void MemoryEventRecord::writeSealedMembers(TelemetryWriter& writer) const {
    writer.writeUint64(time);
    writer.writeDoubleBits(id);
    writeDetails(writer);
}

const TelemetryTraits* MemoryDeallocationRecord::traits() const {
    static const TelemetryStaticTraits traits(".memory.deallocation", kDeallocationMembers, 2);
    return &traits;
}

const TelemetryTraits* MemoryReallocationRecord::traits() const {
    static const TelemetryStaticTraits traits(".memory.reallocation", kReallocationMembers, 4);
    return &traits;
}

void MemoryReallocationRecord::writeDetails(TelemetryWriter& writer) const {
    writer.writeUint(size);
    writer.writeUint(stackid);
}

const TelemetryTraits* MemoryObjectAllocationRecord::traits() const {
    static const TelemetryStaticTraits traits(".memory.objectAllocation", kAllocationMembers, 5);
    return &traits;
}

void MemoryObjectAllocationRecord::writeDetails(TelemetryWriter& writer) const {
    MemoryReallocationRecord::writeDetails(writer);
    writer.writeString(type);
}

const TelemetryTraits* RectangleTexture3DDisposeRecord::traits() const {
    static const TelemetryStaticTraits traits("RectangleTexture3D_dispose", kDisposeMembers, 2);
    return &traits;
}

void RectangleTexture3DDisposeRecord::writeSealedMembers(TelemetryWriter& writer) const {
    writer.writeUint64(textureId);
    writer.writeBool(disposedByGC);
}

const TelemetryTraits* RectangleTexture3DUploadRecord::traits() const {
    static const TelemetryStaticTraits traits("RectangleTexture3D_upload", kUploadMembers, 7);
    return &traits;
}

void RectangleTexture3DUploadRecord::writeSealedMembers(TelemetryWriter& writer) const {
    writer.writeUint64(textureId);
    TelemetryByteArray pixels(srcdata, srch * srcbytesperline);
    writer.writeByteArray(&pixels);
    writer.writeInt(int32_t(srcbytesperline));
    writer.writeInt(int32_t(srcformat));
    writer.writeInt(int32_t(srcw));
    writer.writeInt(int32_t(srch));
    writer.writeBool(inverted);
}

}  // namespace coreplayer
