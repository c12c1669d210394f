#pragma once
// The transfer of a Sound's URL: the platform's stream for it reports to this loader,
// which hands each step to its Sound (the ownership and lifetimes are
// ObjectStreamLoader's).
//
// A load starts when the player next delivers its messages, never inside the `load`
// call, so listeners added after `load` (or after `new Sound(request)`) hear every
// event. Each step does nothing once the load is closed or its Sound is gone.

#include <cstdint>
#include <string>

#include "api/net/ObjectStreamLoader.h"

namespace coreplayer {
class CorePlayer;
}

namespace Quenvar {

class SoundObject;

class SoundLoader final : public ObjectStreamLoader<SoundLoader, SoundObject> {
public:
    // The loader of `url` for `sound`, its start posted to the player; null when the
    // platform makes no stream for it.
    static SoundLoader* open(coreplayer::CorePlayer& player, SoundObject& sound, const std::string& url,
                             int32_t swfVersion);

    // Starts the transfer (the posted start message's work); a stream that does not
    // start is a failed load.
    void begin();

    bool onOpen() override;
    bool onUrlChanged(const std::string&) override { return m_object != nullptr; }
    void onContentLength(int64_t length) override;
    void onData(const uint8_t* bytes, int32_t count) override;
    void onComplete() override;
    void onError() override;

private:
    explicit SoundLoader(SoundObject& sound) : ObjectStreamLoader(sound) {}
    // The Sound is told of the end; the loader then lets go of both.
    SoundObject* finish();
};

}  // namespace Quenvar
