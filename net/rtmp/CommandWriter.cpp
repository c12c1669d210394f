/*
 * Appends AMF0 values to a byte vector, with a marker byte before each value and multi-byte
 * numbers in big-endian order.
 */
#include "net/rtmp/CommandWriter.h"

#include <bit>
#include <cstring>

namespace net {

// Names carry no marker, so writeString adds its own before coming here.
void CommandWriter::writeName(std::string_view name) {
    bytes.push_back(uint8_t(name.size() >> 8));
    bytes.push_back(uint8_t(name.size()));
    bytes.insert(bytes.end(), name.begin(), name.end());
}

// Texts over 65535 bytes go as long strings.
void CommandWriter::writeString(std::string_view text) {
    if (text.size() <= 0xFFFF) {
        bytes.push_back(2);
        writeName(text);
        return;
    }
    bytes.push_back(12);
    const size_t at = bytes.size();
    bytes.resize(at + 4);
    // The pointer is taken after the resize, which may move the storage.
    writeU32BE(bytes.data() + at, uint32_t(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
}

void CommandWriter::writeNumber(double value) {
    bytes.push_back(0);
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    // Highest byte first: 1.0 goes out as 3F F0 and six zero bytes.
    for (int shift = 56; shift >= 0; shift -= 8) bytes.push_back(uint8_t(bits >> shift));
}

void CommandWriter::writeStringObject(
    std::initializer_list<std::pair<std::string_view, std::string_view>> members) {
    beginObject();
    for (const auto& [name, value] : members) {
        writeName(name);
        writeString(value);
    }
    endObject();
}

}  // namespace net
