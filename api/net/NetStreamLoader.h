#pragma once
// The download of a file a NetStream plays: the platform's stream for its URL reports to
// this loader, which hands the bytes, the length and the end to its NetStream (the
// ownership and lifetimes are ObjectStreamLoader's). The transfer starts when the player
// next delivers its messages, never inside the play. A failed transfer ends the file
// with what arrived. A redirected file's media is of the URL it came from. Each step does nothing once the
// download was stopped.

#include <cstdint>
#include <string>

#include "api/net/ObjectStreamLoader.h"

namespace coreplayer {
class CorePlayer;
}

namespace Quenvar {

class NetStreamObject;

class NetStreamLoader final : public ObjectStreamLoader<NetStreamLoader, NetStreamObject> {
public:
    // The loader of `url` for `stream`; null when the platform makes no stream for it.
    static NetStreamLoader* open(coreplayer::CorePlayer& player, NetStreamObject& stream,
                                 const std::string& url, int32_t swfVersion);

    void begin();

    bool onOpen() override { return m_object != nullptr; }
    // A redirect: the file's media belongs to where it came from in the end.
    bool onUrlChanged(const std::string& url) override;
    void onContentLength(int64_t length) override;
    void onData(const uint8_t* bytes, int32_t count) override;
    void onComplete() override { finish(); }
    void onError() override { finish(); }

private:
    explicit NetStreamLoader(NetStreamObject& stream) : ObjectStreamLoader(stream) {}
    // The stream hears the end of the file; the loader then lets go of both.
    void finish();
};

}  // namespace Quenvar
