#pragma once
// Measurements of a fixed shape, sent as the value of a ".value" metric: a CPU sample,
// the memory events and the rectangle-texture calls. Each is built on the stack with
// fields that need to stay valid only during the send; its class description travels
// once per stream.

#include <cstdint>

#include "devtools/telemetry/Telemetry.h"

namespace coreplayer {

// "Sampler_sample": the tick times (each written as a double) and the call stack may be
// null.
class SamplerSampleRecord : public TelemetryObject {
public:
    const TelemetryTraits* traits() const override;
    void writeSealedMembers(TelemetryWriter& writer) const override;

    uint64_t time = 0;
    uint32_t numticks = 0;
    const uint64_t* ticktimes = nullptr;
    uint32_t ticktimeCount = 0;
    const uint32_t* callstack = nullptr;
    uint32_t callstackCount = 0;
};

// The memory events share a layout: a time, the block's address (its bits sent as they
// are) and the session they go to.
class MemoryEventRecord : public TelemetryObject {
public:
    MemoryEventRecord(Telemetry* session, uint64_t time, uint64_t address)
        : time(time), id(address), m_session(session) {}
    // Sends the record as the value of its metric.
    void send() { m_session->sendMetric(metricName(), this); }
    virtual const char* metricName() const = 0;
    void writeSealedMembers(TelemetryWriter& writer) const override;

    uint64_t time;
    uint64_t id;

protected:
    // The members after time and id.
    virtual void writeDetails(TelemetryWriter& /*writer*/) const {}

private:
    Telemetry* m_session;
};

class MemoryDeallocationRecord final : public MemoryEventRecord {
public:
    using MemoryEventRecord::MemoryEventRecord;
    const TelemetryTraits* traits() const override;
    const char* metricName() const override { return ".memory.deleteObject"; }
};

class MemoryReallocationRecord : public MemoryEventRecord {
public:
    MemoryReallocationRecord(Telemetry* session, uint64_t time, uint64_t address, uint32_t size,
                             uint32_t stackid)
        : MemoryEventRecord(session, time, address), size(size), stackid(stackid) {}
    const TelemetryTraits* traits() const override;
    const char* metricName() const override { return ".memory.updateObject"; }

    uint32_t size;
    uint32_t stackid;

protected:
    void writeDetails(TelemetryWriter& writer) const override;
};

class MemoryObjectAllocationRecord final : public MemoryReallocationRecord {
public:
    MemoryObjectAllocationRecord(Telemetry* session, uint64_t time, uint64_t address, uint32_t size,
                                 uint32_t stackid, const char* type)
        : MemoryReallocationRecord(session, time, address, size, stackid), type(type) {}
    const TelemetryTraits* traits() const override;
    const char* metricName() const override { return ".memory.newObject"; }

    const char* type;

protected:
    void writeDetails(TelemetryWriter& writer) const override;
};

class RectangleTexture3DDisposeRecord final : public TelemetryObject {
public:
    const TelemetryTraits* traits() const override;
    void writeSealedMembers(TelemetryWriter& writer) const override;

    uint64_t textureId = 0;
    bool disposedByGC = false;
};

// The source pixels (srch rows of srcbytesperline bytes) are wrapped, not copied.
class RectangleTexture3DUploadRecord final : public TelemetryObject {
public:
    const TelemetryTraits* traits() const override;
    void writeSealedMembers(TelemetryWriter& writer) const override;

    uint64_t textureId = 0;
    const uint8_t* srcdata = nullptr;
    uint32_t srcbytesperline = 0;
    uint32_t srcformat = 0;
    uint32_t srcw = 0;
    uint32_t srch = 0;
    bool inverted = false;
};

}  // namespace coreplayer
