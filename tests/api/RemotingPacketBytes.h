/*
 * Builds packets by appending to strings: each amf function returns one complete value, marker
 * byte first, that can be nested inside another, and packet() frames finished values with names,
 * counts and lengths. Integers go out high byte first. Nothing is range-checked, so sizes must fit
 * the fields they are written to.
 */
#pragma once
// The bytes of HTTP remoting packets and of the AMF0 values in them, as a gateway writes
// them, for the tests that play the gateway.

#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace remotingbytes {

using PacketBytes = std::string;

// Only the low 16 bits go out: 258 becomes the bytes 1 and 2, but 65536 would become 0 and 0, so
// texts and counts must stay below that.
inline void appendU16(PacketBytes& out, size_t value) {
    out.push_back(char(value >> 8));
    out.push_back(char(value));
}
inline void appendU32(PacketBytes& out, size_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char(value >> shift));
}
inline void appendText(PacketBytes& out, const std::string& text) {
    appendU16(out, text.size());
    out += text;
}
inline PacketBytes amfNumber(double value) {
    PacketBytes out(1, '\0');
    uint64_t bits;
    // Copying the bits lets the shifts fix the byte order whatever the host's is: 1.0 gives 3F F0
    // and six zero bytes.
    std::memcpy(&bits, &value, 8);
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(char(bits >> shift));
    return out;
}
inline PacketBytes amfString(const std::string& text) {
    PacketBytes out(1, '\2');
    appendText(out, text);
    return out;
}
inline PacketBytes amfStrictArray(const std::vector<PacketBytes>& values) {
    PacketBytes out(1, '\x0A');
    appendU32(out, values.size());
    for (const PacketBytes& value : values) out += value;
    return out;
}
inline PacketBytes amfObject(const std::vector<std::pair<std::string, PacketBytes>>& members) {
    PacketBytes out(1, '\3');
    for (const auto& [name, value] : members) {
        appendText(out, name);
        out += value;
    }
    // An empty name and the end marker 9 close the object. The length 3 must be given, since the
    // literal starts with a zero byte and would otherwise convert to an empty string.
    return out + std::string("\0\0\x09", 3);
}

using PacketHeader = std::tuple<std::string, char, PacketBytes>;          // name, mustUnderstand, value
using PacketMessage = std::tuple<std::string, std::string, PacketBytes>;  // target, response, value

// A packet of version 0.
inline PacketBytes packet(const std::vector<PacketHeader>& headers,
                          const std::vector<PacketMessage>& messages) {
    PacketBytes out;
    appendU16(out, 0);
    appendU16(out, headers.size());
    for (const auto& [name, mustUnderstand, value] : headers) {
        appendText(out, name);
        out.push_back(mustUnderstand);
        // The length counts the marker byte too, so a number takes 9.
        appendU32(out, value.size());
        out += value;
    }
    appendU16(out, messages.size());
    for (const auto& [target, response, value] : messages) {
        appendText(out, target);
        appendText(out, response);
        appendU32(out, value.size());
        out += value;
    }
    return out;
}
inline PacketBytes packet(const std::vector<PacketMessage>& messages) {
    return packet({}, messages);
}

}  // namespace remotingbytes
