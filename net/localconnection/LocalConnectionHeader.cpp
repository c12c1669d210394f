/*
 * Parses the leading values of a message in one forward pass, with the kind of the next value
 * choosing the form. The reader checks the marker and the remaining bytes before each value, and
 * moves its position only when a read succeeds. `parseLocalConnectionHeader` stores values as it
 * goes, so after a result of 0 the header may be partly filled and should not be used.
 */
#include "net/localconnection/LocalConnectionHeader.h"

#include <cmath>
#include <cstring>
#include <optional>

namespace net {

namespace {

// Reads the primitive AMF0 values of a header, never past the message's end.
class LocalConnectionHeaderReader {
public:
    // The bytes are not copied, so they must outlive the reader.
    LocalConnectionHeaderReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    size_t position() const { return m_position; }
    bool atEnd() const { return m_position >= m_size; }
    // Needs at least one byte left; the `nextIs` tests check `atEnd` first.
    uint8_t peekMarker() const { return m_data[m_position]; }
    bool nextIsString() const { return !atEnd() && (peekMarker() == 0x02 || peekMarker() == 0x0C); }
    bool nextIsBoolean() const { return !atEnd() && peekMarker() == 0x01; }
    bool nextIsNumber() const { return !atEnd() && peekMarker() == 0x00; }

    std::optional<std::string> readString() {
        if (!nextIsString()) return std::nullopt;
        const bool isLong = peekMarker() == 0x0C;
        // One marker byte, then a big-endian length of two bytes for a short string or four for a
        // long one. The bytes 02 00 03 61 62 63 read as "abc" and move the position by 6.
        const size_t header = isLong ? 5 : 3;
        if (m_size - m_position < header) return std::nullopt;
        const uint8_t* at = m_data + m_position + 1;
        const size_t length = isLong ? size_t(at[0]) << 24 | size_t(at[1]) << 16 | size_t(at[2]) << 8 | at[3]
                                     : size_t(at[0]) << 8 | at[1];
        // Compared with what remains rather than added to the position, so a length of 0xFFFFFFFF
        // cannot overflow the check.
        if (length > m_size - m_position - header) return std::nullopt;
        std::string text(reinterpret_cast<const char*>(m_data + m_position + header), length);
        m_position += header + length;
        return text;
    }
    std::optional<bool> readBoolean() {
        if (!nextIsBoolean() || m_size - m_position < 2) return std::nullopt;
        const bool value = m_data[m_position + 1] != 0;
        m_position += 2;
        return value;
    }
    std::optional<double> readNumber() {
        if (!nextIsNumber() || m_size - m_position < 9) return std::nullopt;
        uint64_t bits = 0;
        // The double is sent with its high byte first, so the bits are gathered in that order and
        // then copied unchanged: 3F F0 and six zero bytes give 1.0.
        for (int i = 1; i <= 8; ++i) bits = bits << 8 | m_data[m_position + i];
        double value;
        std::memcpy(&value, &bits, 8);
        m_position += 9;
        return value;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;
};

// A number as an integer: NaN is 0, values beyond the 32-bit range are held at its ends.
int32_t headerIntegerOf(double value) {
    // Converting NaN or an out-of-range double to an integer is undefined in C++, so these cases
    // are settled before the cast, which drops the fraction: 7.9 becomes 7.
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return int32_t(value);
}

}  // namespace

size_t parseLocalConnectionHeader(const uint8_t* data, size_t size, LocalConnectionHeader& header) {
    LocalConnectionHeaderReader reader(data, size);
    if (!reader.readString()) return 0;  // the connection name, already matched
    std::optional<std::string> host = reader.readString();
    if (!host) return 0;
    header.host = *host;
    // Shared ending of all four forms. The form is set only once the method name has been read,
    // and the position returned is then above 0, so it can't be mistaken for failure.
    auto methodEnds = [&](int form) -> size_t {
        std::optional<std::string> method = reader.readString();
        if (!method) return 0;
        header.methodName = *method;
        header.form = form;
        return reader.position();
    };
    // A string in this place can only be the method, so the flags keep their defaults: not exact,
    // and https.
    if (reader.nextIsString()) return methodEnds(6);
    std::optional<bool> exact = reader.readBoolean();
    if (!exact) return 0;
    header.exactDomain = *exact;
    std::optional<bool> https = reader.readBoolean();
    if (!https) return 0;
    header.https = *https;
    if (reader.nextIsString()) return methodEnds(7);
    std::optional<double> sandbox = reader.readNumber();
    if (!sandbox) return 0;
    // A host starting with "app#" gets type 5 whatever number was sent, but the number still has
    // to be read to reach the next value.
    header.sandboxType = header.host.compare(0, 4, "app#") == 0 ? 5 : headerIntegerOf(*sandbox);
    std::optional<double> swfVersion = reader.readNumber();
    if (!swfVersion) return 0;
    header.swfVersion = headerIntegerOf(*swfVersion);
    // The path must be read before the test for a method, as both are strings and the path would
    // otherwise be taken for the method name.
    if (header.sandboxType == 1) {
        std::optional<std::string> path = reader.readString();
        if (!path) return 0;
        header.filePath = *path;
    }
    if (reader.nextIsString()) return methodEnds(8);
    std::optional<double> number = reader.readNumber();
    if (!number) return 0;
    header.formNineNumber = *number;
    return methodEnds(9);
}

}  // namespace net
