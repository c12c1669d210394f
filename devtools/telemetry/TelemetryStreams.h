#pragma once
// The two ends of a telemetry connection and two plain memory ends.
//
// `TelemetryBufferedOutput` batches encoded records for one send: data that does not
// fit first pushes what is pending to the sink, and data larger than the buffer goes to
// the sink directly. Object references end with every top-level value.
//
// `TelemetryRingInput` keeps received bytes in a ring and parses one top-level object
// at a time in place. A value that has not fully arrived is rolled back (table entries
// and position) and read again once more bytes are there; a ring full of one partial
// value doubles. Malformed data, or an object that cannot be made, breaks the input for
// good: nothing more is parsed and bytes that do not fit are dropped.

#include <cstdint>
#include <vector>

#include "devtools/telemetry/TelemetryReader.h"
#include "devtools/telemetry/TelemetryWriter.h"

namespace coreplayer {

class TelemetryByteSink {
public:
    virtual void sendBytes(const uint8_t* bytes, size_t length) = 0;

protected:
    ~TelemetryByteSink() = default;
};

class TelemetryBufferedOutput : public TelemetryWriter {
public:
    static constexpr uint32_t kMinimumLength = 256;
    static constexpr uint32_t kMaximumLength = 0x100000;

    TelemetryBufferedOutput(TelemetryRefContext* context, TelemetryByteSink* sink, uint32_t capacity);

    void write(const uint8_t* bytes, size_t length) override;
    void valueComplete() override { context()->writerTable.clearObjects(); }

    // The capacity becomes the length clamped to 256..1,048,576; pending bytes stay.
    void setBufferLength(uint32_t length);
    uint32_t capacity() const { return uint32_t(m_buffer.size()); }
    uint32_t pending() const { return m_pending; }
    uint32_t requestedLength() const { return m_requestedLength; }
    const uint8_t* data() const { return m_buffer.data(); }
    void markSent() { m_pending = 0; }

private:
    void sendPending();

    TelemetryByteSink* m_sink;
    std::vector<uint8_t> m_buffer;
    uint32_t m_pending = 0;
    uint32_t m_requestedLength;
};

class TelemetryInputOwner {
public:
    // Asked to consume what has arrived when the ring runs full.
    virtual void processPendingInput() = 0;

protected:
    ~TelemetryInputOwner() = default;
};

class TelemetryRingInput : public TelemetryReader {
public:
    TelemetryRingInput(TelemetryRefContext* context, TelemetryInputOwner* owner, uint32_t capacity);

    void receive(const uint8_t* bytes, size_t length);
    // The next top-level object (the caller holds one value reference), or null when none
    // has arrived whole. Values that are not objects are read and dropped.
    TelemetryObject* parseNext();

    size_t read(uint8_t* bytes, size_t length) override;
    size_t bytesAvailable() const override { return m_count; }

    bool broken() const { return m_broken; }
    uint32_t capacity() const { return uint32_t(m_ring.size()); }

private:
    void grow();
    size_t store(const uint8_t* bytes, size_t length);

    TelemetryInputOwner* m_owner;
    std::vector<uint8_t> m_ring;
    size_t m_readIndex = 0;
    size_t m_writeIndex = 0;
    size_t m_count = 0;
    bool m_broken = false;
};

// Writes into a growing byte vector.
class TelemetryMemoryWriter : public TelemetryWriter {
public:
    explicit TelemetryMemoryWriter(TelemetryRefContext* context) : TelemetryWriter(context) {}
    void write(const uint8_t* bytes, size_t length) override {
        m_bytes.insert(m_bytes.end(), bytes, bytes + length);
    }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    void reset() {
        m_bytes.clear();
        resetValuesWritten();
    }

private:
    std::vector<uint8_t> m_bytes;
};

// Reads from bytes the caller keeps alive.
class TelemetryMemoryReader : public TelemetryReader {
public:
    TelemetryMemoryReader(TelemetryRefContext* context, const uint8_t* bytes, size_t length)
        : TelemetryReader(context), m_bytes(bytes), m_length(length) {}
    size_t read(uint8_t* bytes, size_t length) override;
    size_t bytesAvailable() const override { return m_length - m_position; }

private:
    const uint8_t* m_bytes;
    size_t m_length;
    size_t m_position = 0;
};

}  // namespace coreplayer
