/*
 * Turns script values into the bytes of outgoing messages, and received bytes back into requests
 * and values. An outgoing message is opened with beginMessage, filled by the value writers on the
 * same recorder, and closed by endMessage, which needs the offset the opening returned. Incoming
 * bytes go through RequestFramer, which holds them until a request is whole; RequestReader then
 * walks that request field by field. A type name and value text read that way become a DebugValue
 * through parseTypedValue.
 */
#include "devtools/debugger/DebuggerProtocol.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "net/url/UrlText.h"

namespace coreplayer {

namespace {

// The whole text as a number, NaN when it is not one.
double parseNumber(std::string_view text) {
    // strtod needs a zero-terminated string, which a view does not promise, so the text is copied
    // first.
    const std::string copy(text);
    const char* start = copy.c_str();
    while (*start == ' ' || *start == '\t' || *start == '\n' || *start == '\r') ++start;
    if (*start == 0) return std::numeric_limits<double>::quiet_NaN();
    char* end = nullptr;
    const double value = std::strtod(start, &end);
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r') ++end;
    // Anything but whitespace after the number rejects the whole text: "12 " gives 12, "12px"
    // gives NaN.
    if (end == start || *end != 0) return std::numeric_limits<double>::quiet_NaN();
    // Only decimal and hexadecimal digits count; the C reader's own words do not.
    if (std::isinf(value) || std::isnan(value)) {
        // An infinite result is kept only when a digit follows the optional sign: "1e999"
        // overflows to infinity and stays, while "inf" or "-inf" becomes NaN.
        const char first = *start == '-' || *start == '+' ? start[1] : start[0];
        if (first < '0' || first > '9') return std::numeric_limits<double>::quiet_NaN();
    }
    return value;
}

// The value body of the protocol's value records.
void writeValueBody(DataRecorder& out, const DebugValue& value) {
    switch (value.type) {
        // Numbers travel here as their formatted text, not as bits; writeFixedBody is the one that
        // sends the bits.
        case DebugValueType::Number:
        case DebugValueType::String:
            out.writeText(value.text);
            break;
        case DebugValueType::Boolean:
            out.writeU8(value.boolean ? 1 : 0);
            break;
        case DebugValueType::Object:
        case DebugValueType::Namespace:
            // A reference to nothing is this one 32-bit marker; no id, kind code or type name
            // follows it.
            if (!value.hasObject) return out.writeU32(kNoObject);
            out.writeU64(value.id);
            out.writeU32(value.kindCode);
            out.writeU16(value.isFunction ? 1 : 0);
            out.writeU16(0);
            out.writeText(value.typeName);
            break;
        case DebugValueType::MovieClip:
            if (!value.hasObject) return out.writeU32(kNoObject);
            out.writeU64(value.id);
            out.writeU32(value.kindCode);
            // Fills the same four bytes that the function flag and its zero half take in an
            // object's body, so both bodies have one layout.
            out.writeU32(0);
            out.writeText(value.typeName);
            break;
        case DebugValueType::Null:
        case DebugValueType::Undefined:
        case DebugValueType::TypeText:
            break;
    }
}

}  // namespace

DebugValue DebugValue::ofNumber(double value, std::string text) {
    DebugValue result;
    result.type = DebugValueType::Number;
    result.number = value;
    result.text = std::move(text);
    return result;
}

DebugValue DebugValue::ofString(std::string text) {
    DebugValue result;
    result.type = DebugValueType::String;
    result.text = std::move(text);
    return result;
}

DebugValue DebugValue::ofBoolean(bool value) {
    DebugValue result;
    result.type = DebugValueType::Boolean;
    result.boolean = value;
    return result;
}

DebugValue DebugValue::null() {
    DebugValue result;
    result.type = DebugValueType::Null;
    return result;
}

DebugValue DebugValue::object(uint64_t id, uint32_t kindCode, bool isFunction, std::string typeName) {
    DebugValue result;
    result.type = DebugValueType::Object;
    result.hasObject = true;
    result.id = id;
    result.kindCode = kindCode;
    result.isFunction = isFunction;
    result.typeName = std::move(typeName);
    return result;
}

int32_t beginMessage(DataRecorder& out, PlayerMessage code) {
    const int32_t offset = out.length();
    out.writeU32(0);
    out.writeU32(uint32_t(code));
    return offset;
}

// The length leaves out the eight header bytes: with the header at offset 20 and the recorder now
// 33 bytes long, 33 - 20 - 8 gives 5. Counting from the offset lets one recorder hold several
// messages in a row.
void endMessage(DataRecorder& out, int32_t headerOffset) {
    out.patchU32(headerOffset, uint32_t(out.length() - headerOffset - int32_t(kMessageHeaderBytes)));
}

void writeVariable(DataRecorder& out, uint64_t parentId, std::string_view name, uint32_t flags,
                   const DebugValue& value) {
    out.writeU64(parentId);
    out.writeText(name);
    // The type word precedes the body because the body's layout, or its absence, depends on it.
    out.writeU16(uint16_t(value.type));
    out.writeU32(flags);
    writeValueBody(out, value);
}

bool writeFixedBody(DataRecorder& out, const DebugValue& value) {
    switch (value.type) {
        case DebugValueType::Boolean:
            out.writeU8(value.boolean ? 1 : 0);
            return true;
        case DebugValueType::Number: {
            uint64_t bits;
            std::memcpy(&bits, &value.number, sizeof bits);
            out.writeU64(bits);
            return true;
        }
        case DebugValueType::Null:
        case DebugValueType::Undefined:
            return true;
        case DebugValueType::Object:
        case DebugValueType::MovieClip:
            // Nothing is written as id 0 here, unlike the marker in a variable record, so the body
            // stays eight bytes wide.
            out.writeU64(value.hasObject ? value.id : 0);
            return true;
        case DebugValueType::String:
        case DebugValueType::Namespace:
        case DebugValueType::TypeText:
            return false;
    }
    return false;
}

DebugValue parseTypedValue(std::string_view typeName, std::string_view valueText) {
    if (net::equalsAsciiNoCase(typeName, "string")) return DebugValue::ofString(std::string(valueText));
    if (net::equalsAsciiNoCase(typeName, "number")) {
        double number;
        // These three spellings are matched exactly, case included, because parseNumber turns such
        // words into NaN.
        if (valueText == "Infinity")
            number = std::numeric_limits<double>::infinity();
        else if (valueText == "-Infinity")
            number = -std::numeric_limits<double>::infinity();
        else if (valueText == "NaN")
            number = std::numeric_limits<double>::quiet_NaN();
        else
            number = parseNumber(valueText);
        return DebugValue::ofNumber(number, std::string(valueText));
    }
    if (net::equalsAsciiNoCase(typeName, "boolean"))
        return DebugValue::ofBoolean(net::equalsAsciiNoCase(valueText, "true"));
    if (net::equalsAsciiNoCase(typeName, "null")) return DebugValue::null();
    // An unknown type name yields the default value, which is Undefined.
    return DebugValue();
}

uint64_t RequestReader::number(uint32_t size) {
    // The position never passes the length, so the unsigned subtraction cannot wrap. A failed read
    // consumes nothing but sets the flag: a u32 with two bytes left gives 0, and so does a u8
    // after it.
    if (m_overrun || m_length - m_position < size) {
        m_overrun = true;
        return 0;
    }
    uint64_t value = 0;
    // The first byte is the lowest: 34 12 in hex reads as 0x1234.
    for (uint32_t i = 0; i < size; ++i) value |= uint64_t(m_bytes[m_position + i]) << (8 * i);
    m_position += size;
    return value;
}

std::optional<std::string_view> RequestReader::text() {
    if (m_overrun || m_position >= m_length) {
        m_overrun = true;
        return std::nullopt;
    }
    const auto* start = reinterpret_cast<const char*>(m_bytes + m_position);
    const void* zero = std::memchr(start, 0, m_length - m_position);
    if (!zero) {
        m_overrun = true;
        return std::nullopt;
    }
    // The view points into the request's own bytes and is valid only as long as they are. An
    // immediate zero byte gives an empty text, which is present, not absent.
    const std::string_view text(start, size_t(static_cast<const char*>(zero) - start));
    m_position += uint32_t(text.size()) + 1;
    return text;
}

void RequestFramer::append(const uint8_t* bytes, uint32_t length) {
    if (m_broken || length == 0) return;
    m_received.writeBytes(bytes, int32_t(length));
}

// One append may complete several requests, so call this until it stops returning Message. After
// Oversized, each later call returns Oversized again and append drops its bytes.
RequestFramer::Result RequestFramer::next(std::vector<uint8_t>& message) {
    if (m_broken) return Result::Oversized;
    if (m_received.length() < 4) return Result::NeedMore;
    const uint8_t* start = m_received.data();
    const uint32_t payload = RequestReader(start, 4).u32();
    // Tested before the header size is added, which keeps the sum well inside int32_t.
    if (payload > kMaxRequestPayload) {
        m_broken = true;
        m_received.clear();
        return Result::Oversized;
    }
    const int32_t whole = int32_t(payload + kMessageHeaderBytes);
    // The length field stays in the buffer and is read again on the next call.
    if (m_received.length() < whole) return Result::NeedMore;
    // Only the length field is dropped: a payload of 3 makes 11 bytes in all, of which 7 are
    // handed on, code first. The copy must come before removeFront, since it reads from the buffer
    // being cut.
    message.assign(start + 4, start + whole);
    m_received.removeFront(whole);
    return Result::Message;
}

}  // namespace coreplayer
