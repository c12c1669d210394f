#pragma once
// The transport under a media-server connection: it reaches the server named by the
// connection's URL, carries the shared-object messages (net/SharedObjectConnection.h)
// both ways and tells its owner the server's answer to the connect and the end of the
// link. The player has no transport of its own: a connection reaches one through a
// factory, and without a factory every connect to a server fails.
//
// Everything here runs on the main thread: a link calls its owner only from the main
// thread, never from inside `send` or `close`. The owner deletes the link when it
// refuses the connect or the link ends, so a link touches nothing of its own after
// calling `onLinkConnected(false)` or `onLinkClosed`.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/SharedObjectConnection.h"

namespace net {

class MediaServerLinkOwner {
public:
    virtual ~MediaServerLinkOwner() = default;
    // The server's answer to the connect: accepted or refused.
    virtual void onLinkConnected(bool accepted) = 0;
    // One shared-object message of the server, its body as it came.
    virtual void onLinkMessage(SharedObjectMessageType type, const uint8_t* body, size_t length) = 0;
    // The server or the network ended the link.
    virtual void onLinkClosed() = 0;
};

class MediaServerLink {
public:
    virtual ~MediaServerLink() = default;
    virtual void send(SharedObjectMessageType type, std::vector<uint8_t> body, uint32_t time) = 0;
    // Ends the link from this side; the owner hears nothing more.
    virtual void close() = 0;
};

// Opens a link to the server of `url` for `owner`; null when it cannot be started.
using MediaServerLinkFactory =
    std::function<std::unique_ptr<MediaServerLink>(const std::string& url, MediaServerLinkOwner& owner)>;

// Whether a media server answers connections to `url` (its scheme, ASCII case aside).
inline bool isMediaServerUrl(std::string_view url) {
    const auto startsWith = [&](std::string_view scheme) {
        if (url.size() < scheme.size()) return false;
        for (size_t i = 0; i < scheme.size(); ++i)
            if ((url[i] | 0x20) != scheme[i]) return false;
        return true;
    };
    return startsWith("rtmp:") || startsWith("rtmpt:") || startsWith("rtmps:");
}

}  // namespace net
