#pragma once
// The AMF3 decoder of telemetry values. A read that fails sets `error` and answers a
// failure; once it is set every read fails without consuming. Counts in the data are
// bounded by the bytes present before anything is made for them, and complex values
// nest at most `kMaxNesting` deep.

#include <cstdint>
#include <string>
#include <vector>

#include "devtools/telemetry/TelemetryRefTables.h"

namespace coreplayer {

enum class TelemetryReadError : uint32_t {
    None = 0,
    Malformed = 1,
    Truncated = 2,
    CannotCreate = 3,
};

class TelemetryReader {
public:
    static constexpr uint32_t kMaxNesting = 1024;

    explicit TelemetryReader(TelemetryRefContext* context) : m_context(context) {}
    virtual ~TelemetryReader() = default;

    // Copies `length` bytes and answers the count copied.
    virtual size_t read(uint8_t* bytes, size_t length) = 0;
    virtual size_t bytesAvailable() const = 0;

    // The next marker without consuming it; 255 and a truncation error at the end.
    uint8_t peekMarker();
    uint32_t readU29();
    double readDoubleBytes();
    // A string body; false on failure.
    bool readStringBody(std::string& text);

    bool readBool(bool& value);
    bool readInt(int32_t& value);
    bool readUint(uint32_t& value);
    bool readDouble(double& value);
    // Null for 0x01 and 0x00 (then `isNull` is set).
    bool readString(std::string& text, bool& isNull);
    // Answers a new object with one value reference held by the caller, or null (for a
    // null value as well as on failure: check `error`). A value that is not an array is
    // read as a one-element array.
    TelemetryArray* readArray();
    bool skipValue();

    // Consumes the marker that `peekMarker` answered.
    void skipMarker() { readByte(); }
    // Reads a complex value of the marker just consumed.
    TelemetryRefObject* readComplexBody(uint8_t marker);

    TelemetryReadError error() const { return m_error; }
    void fail(TelemetryReadError error) {
        if (m_error == TelemetryReadError::None) m_error = error;
    }
    void clearError() { m_error = TelemetryReadError::None; }
    TelemetryRefContext* context() const { return m_context; }
    bool hasPeeked() const { return m_peeked != 255; }

protected:
    void dropPeeked() { m_peeked = 255; }
    // Bytes ready for reading, the peeked marker counted.
    size_t available() const { return bytesAvailable() + (hasPeeked() ? 1 : 0); }

private:
    uint8_t readByte();
    bool readExact(uint8_t* bytes, size_t length);
    TelemetryRefObject* resolveReference(uint32_t index);
    TelemetryRefObject* readArrayBody(TelemetryArray* array, uint32_t denseCount);
    TelemetryRefObject* readObjectBody(uint32_t header);
    TelemetryRefObject* readVectorBody(uint8_t marker, uint32_t length);
    // False (and a malformed-data error) past the nesting limit.
    bool push(TelemetryRefObject* object);
    void pop();

    TelemetryRefContext* m_context;
    TelemetryReadError m_error = TelemetryReadError::None;
    uint8_t m_peeked = 255;
    std::vector<TelemetryRefObject*> m_inProgress;
    TelemetryCycleGroup* m_group = nullptr;
};

// Copies `count` complete values from a reader to a writer; answers the count copied.
uint32_t telemetryTranscode(TelemetryReader& reader, TelemetryWriter& writer, uint32_t count);

}  // namespace coreplayer
