/*
 * Cuts a byte stream into zero-terminated messages and hands each on as text. `onData` gathers
 * bytes in `m_pending` across calls, `decodeMessage` picks the encoding from the version and the
 * first two bytes, and `onMessage` gets the result. The size of `m_pending` is also what
 * `acceptsInput` measures, so it must hold just the unfinished message.
 */
#include "net/sockets/XMLSocketConnection.h"

#include <cstring>
#include <vector>

#include "base/memory/SystemAlloc.h"
#include "base/text/TextEncoding.h"

namespace net {

namespace {

std::string utf16BytesToUtf8(const std::string& bytes, size_t from, bool bigEndian) {
    std::vector<char16_t> units;
    units.reserve((bytes.size() - from) / 2 + 1);
    // Takes whole pairs only; an odd last byte is dropped. The bytes 20 AC give 0x20AC in
    // big-endian order, AC 20 the same in little-endian.
    for (size_t at = from; at + 1 < bytes.size(); at += 2) {
        const auto first = uint8_t(bytes[at]), second = uint8_t(bytes[at + 1]);
        units.push_back(bigEndian ? char16_t(first << 8 | second) : char16_t(second << 8 | first));
    }
    // The converter gets no length, so the text needs its own terminator.
    units.push_back(0);
    char* text = Zunder::utf16ToUtf8Alloc(units.data(), false);
    std::string result = text ? text : "";
    Zunder::systemFree(text);
    return result;
}

}  // namespace

XMLSocketConnection::XMLSocketConnection(Zunder::ASyncManager& registry, Zunder::NetworkASyncPlayer* player,
                                         int32_t swfVersion, bool useCodePage)
    : SocketConnection(registry, player, swfVersion), m_swfVersion(swfVersion), m_useCodePage(useCodePage) {}

std::string XMLSocketConnection::decodeMessage(const std::string& bytes, int32_t swfVersion,
                                               bool useCodePage) {
    if (swfVersion < 6) return bytes;
    // The casts matter: where char is signed, the byte FE would compare as -2 and not match.
    if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFE && uint8_t(bytes[1]) == 0xFF)
        return utf16BytesToUtf8(bytes, 2, true);
    if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE)
        return utf16BytesToUtf8(bytes, 2, false);
    char* text = Zunder::textToUtf8ForVersion(bytes.c_str(), swfVersion, useCodePage);
    std::string result = text ? text : "";
    Zunder::systemFree(text);
    return result;
}

void XMLSocketConnection::onData(bool isError, const uint8_t* data, uint32_t length) {
    if (isError) return;
    const uint8_t* end = data + length;
    // Asked before each message, because `onMessage` may cancel the connection; the remaining
    // bytes are then not delivered.
    while (data < end && !cancelled()) {
        const auto* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size_t(end - data)));
        // If "ab" arrives and then "c", a zero and "d", the first call keeps "ab", the second
        // delivers "abc" and keeps "d".
        if (!zero) {
            m_pending.append(reinterpret_cast<const char*>(data), size_t(end - data));
            return;
        }
        m_pending.append(reinterpret_cast<const char*>(data), size_t(zero - data));
        data = zero + 1;
        std::string message;
        // The swap empties `m_pending` before the handler runs, so the next message starts clean.
        // Two zeros in a row deliver an empty message.
        message.swap(m_pending);
        onMessage(decodeMessage(message, m_swfVersion, m_useCodePage));
    }
}

}  // namespace net
