#pragma once
// The framing of a command message: a type 17 message starts with one 0 byte, then the
// command name, the transaction id, the command object and the arguments follow as AMF0
// values. The connection writes the name, the id and the plain values it makes itself
// (null, a status object of strings); values that come from scripts arrive already
// encoded by the script side's writer.

#include <cstdint>
#include <string_view>
#include <vector>

#include "net/rtmp/RtmpMessage.h"

namespace net {

namespace rtmp {
constexpr uint8_t kAmf3Command = 17;
constexpr uint8_t kAmf3SharedObject = 16;
constexpr uint8_t kAmf0SharedObject = 19;
}  // namespace rtmp

class CommandWriter {
public:
    // A type 17 command starts with its 0 byte.
    explicit CommandWriter(uint8_t type) : m_type(type) {
        if (type == rtmp::kAmf3Command) bytes.push_back(0);
    }
    uint8_t type() const { return m_type; }

    void writeString(std::string_view text);
    void writeNumber(double value);
    void writeNull() { bytes.push_back(5); }
    void writeUndefined() { bytes.push_back(6); }
    void writeBoolean(bool value) {
        bytes.push_back(1);
        bytes.push_back(value ? 1 : 0);
    }
    // An object: its start, then each member's name before its value, then its end.
    void beginObject() { bytes.push_back(3); }
    void writeMemberName(std::string_view name) { writeName(name); }
    void endObject() {
        writeName({});
        bytes.push_back(9);
    }
    // An object of string members, in order.
    void writeStringObject(std::initializer_list<std::pair<std::string_view, std::string_view>> members);
    void writeEncoded(const std::vector<uint8_t>& encoded) {
        bytes.insert(bytes.end(), encoded.begin(), encoded.end());
    }

    std::vector<uint8_t> bytes;

private:
    void writeName(std::string_view name);
    uint8_t m_type;
};

}  // namespace net
