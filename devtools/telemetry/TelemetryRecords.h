#pragma once
// The fixed record types of a telemetry stream. Each is written straight from its
// fields with constant traits; all but the request are transient, built on the stack for
// one write.
//
//   ".value"      name, value
//   ".span"       name, span, delta
//   ".time"       name, delta
//   ".spanValue"  name, span, delta, value
//   ".request"    method, params, id      (read from the profiler)
//   ".response"   result, error, id
//   ".error"      code, message, data
//   ".rect"       xmin, xmax, ymin, ymax
//   ".region"     xmin, xmax, ymin, ymax, name, symbolname, modified

#include <cstdint>
#include <string>
#include <utility>

#include "devtools/telemetry/TelemetryReader.h"
#include "devtools/telemetry/TelemetryWriter.h"

namespace coreplayer {

struct TelemetryRecordTraits {
    static const TelemetryStaticTraits value;
    static const TelemetryStaticTraits span;
    static const TelemetryStaticTraits time;
    static const TelemetryStaticTraits spanValue;
    static const TelemetryStaticTraits response;
    static const TelemetryStaticTraits error;
    static const TelemetryStaticTraits rect;
    static const TelemetryStaticTraits region;
};

// A transient record whose members a function writes.
template <class WriteMembers>
class TelemetryRecord : public TelemetryObject {
public:
    TelemetryRecord(const TelemetryTraits& traits, WriteMembers writeMembers)
        : m_traits(traits), m_writeMembers(std::move(writeMembers)) {}
    const TelemetryTraits* traits() const override { return &m_traits; }
    void writeSealedMembers(TelemetryWriter& writer) const override { m_writeMembers(writer); }

private:
    const TelemetryTraits& m_traits;
    WriteMembers m_writeMembers;
};

template <class WriteMembers>
void writeTelemetryRecord(TelemetryWriter& writer, const TelemetryTraits& traits, WriteMembers writeMembers) {
    TelemetryRecord<WriteMembers> record(traits, std::move(writeMembers));
    writer.writeObject(&record);
}

class TelemetryError : public TelemetryObject {
public:
    TelemetryError(int32_t code, const char* message) : code(code), message(message) {}
    const TelemetryTraits* traits() const override { return &TelemetryRecordTraits::error; }
    void writeSealedMembers(TelemetryWriter& writer) const override {
        writer.writeInt(code);
        writer.writeString(message);
        writer.writeString(static_cast<const char*>(nullptr));
    }
    int32_t code;
    const char* message;
};

class TelemetryRect : public TelemetryObject {
public:
    TelemetryRect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax)
        : xmin(xmin), xmax(xmax), ymin(ymin), ymax(ymax) {}
    const TelemetryTraits* traits() const override { return &TelemetryRecordTraits::rect; }
    void writeSealedMembers(TelemetryWriter& writer) const override {
        writer.writeInt(xmin);
        writer.writeInt(xmax);
        writer.writeInt(ymin);
        writer.writeInt(ymax);
    }
    int32_t xmin, xmax, ymin, ymax;
};

// The screen area one piece of rendering work updated: the display object's instance
// name (null when it has none), the name of its script class (empty without one) and
// whether the display list marked it changed.
class TelemetryRegionRecord : public TelemetryRect {
public:
    TelemetryRegionRecord(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax, const char* name,
                          const char* symbolName, bool modified)
        : TelemetryRect(xmin, xmax, ymin, ymax), name(name), symbolName(symbolName), modified(modified) {}
    const TelemetryTraits* traits() const override { return &TelemetryRecordTraits::region; }
    void writeSealedMembers(TelemetryWriter& writer) const override {
        TelemetryRect::writeSealedMembers(writer);
        writer.writeString(name);
        writer.writeString(symbolName);
        writer.writeBool(modified);
    }
    const char* name;
    const char* symbolName;
    bool modified;
};

// A profiler's command: a method, its parameters (a value that is not an array arrives
// as a one-element array) and an id, absent for a notification that wants no response.
class TelemetryRequest : public TelemetryObject {
public:
    // The traits the session registers, so that its input builds requests.
    static TelemetryTraits& requestTraits();

    ~TelemetryRequest() override { dropReferences(); }
    const TelemetryTraits* traits() const override { return &requestTraits(); }
    void writeSealedMembers(TelemetryWriter& writer) const override;
    bool readSealedMember(TelemetryReader& reader, const char* name) override;
    bool isTransient() const override { return false; }
    void dropReferences() override;

    bool hasMethod = false;
    std::string method;
    TelemetryArray* params = nullptr;
    int32_t id = -1;
    bool hasId = false;
};

}  // namespace coreplayer
