// Bytes from outside as a query string and a host name. The first byte picks the
// switches (bits 0-1 the movie version 5, 8, 9 or 10; bit 2 the code page; bit 3 plain
// text; bit 4 stop at '#'; bit 5 keep an escaped NUL; bit 6 URI mode; bit 7 the host name
// as UTF-16 little-endian units, else as UTF-8); then the query text, a NUL, the host.
//
// Whatever they hold: decoding never reads past the text, every unit consumes at least
// what it writes, every name and value is bounded by the text (twice it through the code
// page), a name is never empty; a host name converts to letters, digits, '-' and '.' in
// labels of at most 63 bytes within the buffer, or fails with one of its codes, and a
// converted name converts to itself.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ios/shell/net/InternationalHostNames.h"
#include "player/core/QueryStringDecoding.h"

namespace {

void check(bool holds) {
    if (!holds) __builtin_trap();
}

void checkQuery(std::string_view text, uint8_t switches) {
    constexpr int32_t kVersions[] = {5, 8, 9, 10};
    const int32_t version = kVersions[switches & 3];
    const bool useCodepage = switches & 4, plainText = switches & 8, stopAtHash = switches & 16;
    const bool keepNul = switches & 32, uriMode = switches & 64;

    std::string decoded;
    for (size_t at = 0; at < text.size();) {
        const size_t before = decoded.size();
        const size_t next =
            coreplayer::decodeUrlUnit(text, at, decoded, version, useCodepage, keepNul, uriMode);
        check(next > at && next <= text.size());
        check(decoded.size() - before <= next - at);
        at = next;
    }

    const coreplayer::QueryVariables variables =
        coreplayer::decodeQueryVariables(text, useCodepage, version, plainText, stopAtHash);
    const size_t bound = variables.useCodepage ? 2 * text.size() : text.size();
    size_t total = 0;
    for (const auto& [name, value] : variables.pairs) {
        check(!name.empty());
        total += name.size() + value.size();
    }
    check(total <= bound);
}

std::u16string hostUnits(std::string_view bytes, bool utf16) {
    std::u16string units;
    if (utf16) {
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            units += char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
        return units;
    }
    for (size_t i = 0; i < bytes.size();) {
        const uint8_t lead = uint8_t(bytes[i]);
        const size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        uint32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
        size_t j = 1;
        for (; j < length && i + j < bytes.size() && (uint8_t(bytes[i + j]) & 0xC0) == 0x80; ++j)
            c = c << 6 | (uint8_t(bytes[i + j]) & 0x3F);
        i += j;
        if (c >= 0x10000 && c <= 0x10FFFF) {
            units += char16_t(0xD800 + ((c - 0x10000) >> 10));
            units += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            units += char16_t(c);
        }
    }
    return units;
}

bool isKnownDetail(int32_t detail) {
    static constexpr int32_t kDetails[] = {1,   3,   201, 202, 203, 204, 205, 207,
                                           208, 209, 300, 301, 302, 303, 400};
    return std::find(std::begin(kDetails), std::end(kDetails), detail) != std::end(kDetails);
}

std::string convert(const std::u16string& name, int32_t* result, int32_t* detail) {
    std::vector<char> output(1024, '\x7f');
    int32_t size = int32_t(output.size());
    *detail = -1;
    *result = ios::idnToAscii(name.data(), int32_t(name.size()), output.data(), &size, detail);
    if (*result != ios::kIdnSuccess) return {};
    check(size >= 0 && size <= 1024);
    if (size < 1024) check(output[size_t(size)] == '\0');
    return std::string(output.data(), size_t(size));
}

void checkHost(const std::u16string& name) {
    int32_t result = 0, detail = 0;
    const std::string ascii = convert(name, &result, &detail);
    if (name.empty()) {
        check(result == ios::kIdnBadArguments);
        return;
    }
    if (result != ios::kIdnSuccess) {
        check(result == ios::kIdnFailed && isKnownDetail(detail));
        return;
    }
    size_t labelLength = 0;
    for (char c : ascii) {
        const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        check(letterOrDigit || c == '-' || c == '.');
        labelLength = c == '.' ? 0 : labelLength + 1;
        check(labelLength <= 63);
    }
    if (ascii.empty()) return;
    const std::u16string again(ascii.begin(), ascii.end());
    int32_t againResult = 0, againDetail = 0;
    check(convert(again, &againResult, &againDetail) == ascii && againResult == ios::kIdnSuccess);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t switches = data[0];
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t split = std::min(input.find('\0'), input.size());
    checkQuery(input.substr(0, split), switches);
    if (split < input.size()) checkHost(hostUnits(input.substr(split + 1), switches & 128));
    return 0;
}
