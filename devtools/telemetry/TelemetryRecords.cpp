#include "devtools/telemetry/TelemetryRecords.h"

#include <cstring>

namespace coreplayer {

namespace {

const char* const kValueMembers[] = {"name", "value"};
const char* const kSpanMembers[] = {"name", "span", "delta"};
const char* const kTimeMembers[] = {"name", "delta"};
const char* const kSpanValueMembers[] = {"name", "span", "delta", "value"};
const char* const kRequestMembers[] = {"method", "params", "id"};
const char* const kResponseMembers[] = {"result", "error", "id"};
const char* const kErrorMembers[] = {"code", "message", "data"};
const char* const kRectMembers[] = {"xmin", "xmax", "ymin", "ymax"};
const char* const kRegionMembers[] = {"xmin", "xmax", "ymin", "ymax", "name", "symbolname", "modified"};

class RequestTraits : public TelemetryStaticTraits {
public:
    RequestTraits() : TelemetryStaticTraits(".request", kRequestMembers, 3) {}
    TelemetryObject* createInstance() override { return new TelemetryRequest; }
};

}  // namespace

const TelemetryStaticTraits TelemetryRecordTraits::value(".value", kValueMembers, 2);
const TelemetryStaticTraits TelemetryRecordTraits::span(".span", kSpanMembers, 3);
const TelemetryStaticTraits TelemetryRecordTraits::time(".time", kTimeMembers, 2);
const TelemetryStaticTraits TelemetryRecordTraits::spanValue(".spanValue", kSpanValueMembers, 4);
const TelemetryStaticTraits TelemetryRecordTraits::response(".response", kResponseMembers, 3);
const TelemetryStaticTraits TelemetryRecordTraits::error(".error", kErrorMembers, 3);
const TelemetryStaticTraits TelemetryRecordTraits::rect(".rect", kRectMembers, 4);
const TelemetryStaticTraits TelemetryRecordTraits::region(".region", kRegionMembers, 7);

TelemetryTraits& TelemetryRequest::requestTraits() {
    static RequestTraits traits;
    return traits;
}

void TelemetryRequest::dropReferences() {
    TelemetryArray* held = params;
    params = nullptr;
    if (held) held->release();
}

void TelemetryRequest::writeSealedMembers(TelemetryWriter& writer) const {
    writer.writeString(hasMethod ? method.c_str() : nullptr);
    writer.writeArray(params);
    if (hasId)
        writer.writeInt(id);
    else
        writer.writeString(static_cast<const char*>(nullptr));
}

bool TelemetryRequest::readSealedMember(TelemetryReader& reader, const char* name) {
    if (std::strcmp(name, "method") == 0) {
        bool isNull = false;
        if (reader.readString(method, isNull)) hasMethod = !isNull;
        return true;
    }
    if (std::strcmp(name, "params") == 0) {
        TelemetryArray* array = reader.readArray();
        dropReferences();
        params = array;
        return true;
    }
    if (std::strcmp(name, "id") == 0) {
        const uint8_t marker = reader.peekMarker();
        if (marker == 0x00 || marker == 0x01) {
            reader.skipValue();
            id = -1;
            hasId = false;
        } else if (reader.readInt(id)) {
            hasId = true;
        }
        return true;
    }
    return false;
}

}  // namespace coreplayer
