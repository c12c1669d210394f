#pragma once
// The connection of a legacy movie's XML socket: text messages, each ended by a zero
// byte. Received bytes gather into the message being received until its zero byte
// arrives; then it is decoded and handed to `onMessage`, and the next one starts.
//
// A message still unterminated after `kMessageBound` bytes stops the reading: the poll
// leaves further bytes to the system, whose window holds the sender, so memory stays
// bounded and no byte is dropped (the message completes only if the sender ends it
// within the bytes already read).
//
// Decoding by the content's version: before 6 the bytes are the text as they are. From
// 6 on a message that starts with FE FF is UTF-16 big-endian after those two bytes, one
// that starts with FF FE UTF-16 little-endian; any other is the system code page when
// the movie asked for it, else UTF-8. The text handed over is UTF-8.

#include <cstdint>
#include <string>

#include "net/sockets/SocketConnection.h"

namespace net {

class XMLSocketConnection : public SocketConnection {
public:
    static constexpr uint32_t kMessageBound = 1u << 20;

    XMLSocketConnection(Zunder::ASyncManager& registry, Zunder::NetworkASyncPlayer* player,
                        int32_t swfVersion, bool useCodePage);

    void onData(bool isError, const uint8_t* data, uint32_t length) override;
    bool acceptsInput() const override { return m_pending.size() < kMessageBound; }
    // One whole message, decoded.
    virtual void onMessage(const std::string& text) = 0;

    // The message's text as UTF-8, by the rules above.
    static std::string decodeMessage(const std::string& bytes, int32_t swfVersion, bool useCodePage);

    size_t pendingBytes() const { return m_pending.size(); }

private:
    const int32_t m_swfVersion;
    const bool m_useCodePage;
    std::string m_pending;
};

}  // namespace net
