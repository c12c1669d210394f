#pragma once
// The AMF3 encoder of telemetry values. Every operation writes one complete value,
// marker first. Integers take the U29 form only within the 29-bit range of their type,
// doubles otherwise; Undefined goes out as null; a record (transient object) and an
// external byte array are always written inline although they consume an object index.
// After a top-level string or complex value the writer calls `valueComplete`.

#include <cstdint>
#include <string>

#include "devtools/telemetry/TelemetryRefTables.h"

namespace coreplayer {

class TelemetryWriter {
public:
    explicit TelemetryWriter(TelemetryRefContext* context) : m_context(context) {}
    virtual ~TelemetryWriter() = default;

    virtual void write(const uint8_t* bytes, size_t length) = 0;
    virtual void valueComplete() {}

    void writeBool(bool value);
    void writeInt(int32_t value);
    void writeUint(uint32_t value);
    void writeUint64(uint64_t value);
    void writeInt64(int64_t value);
    void writeDouble(double value);
    // A double marker followed by the 64 bits as they are (an address, not a number).
    void writeDoubleBits(uint64_t bits);
    // Null text is written as null.
    void writeString(const char* text);
    void writeString(const std::string& text);
    void writeDate(const TelemetryDate* date);
    void writeXml(const TelemetryXml* xml);
    void writeByteArray(const TelemetryByteArray* bytes);
    void writeArray(const TelemetryArray* array);
    void writeObject(TelemetryObject* object);
    void writeVectorInt(const TelemetryVectorInt* vector);
    void writeVectorUint(const TelemetryVectorUint* vector);
    void writeVectorDouble(const TelemetryVectorDouble* vector);
    void writeVectorObject(const TelemetryVectorObject* vector);
    void writeDictionary(const TelemetryDictionary* dictionary);
    // A string without its marker: null or empty is 0x01, else a reference or the bytes.
    void writeStringBody(const char* text, size_t length);

    void writeU29(uint32_t value);
    TelemetryRefContext* context() const { return m_context; }
    uint32_t valuesWritten() const { return m_valuesWritten; }
    void resetValuesWritten() { m_valuesWritten = 0; }

private:
    void writeByte(uint8_t byte) { write(&byte, 1); }
    void writeDoubleBytes(double value);
    // After the marker: a reference when the object was written in this value, else
    // registers it (or only counts it) and answers false.
    bool writeReference(const TelemetryRefObject* object, bool transient);
    void enterComplex() { ++m_depth; }
    void leaveComplex();
    void leaveScalar() {
        if (m_depth == 0) ++m_valuesWritten;
    }
    template <class Vector>
    void writeScalarVector(const Vector* vector, uint8_t marker);

    TelemetryRefContext* m_context;
    uint32_t m_depth = 0;
    uint32_t m_valuesWritten = 0;
};

}  // namespace coreplayer
