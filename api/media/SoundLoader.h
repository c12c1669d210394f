#pragma once
// The transfer of a Sound's URL: the platform's stream for it (CorePlayer::createURLStream)
// reports to this loader, which hands each step to its Sound. The stream owns the loader
// (URLStream::adoptClient); the Sound holds it only while the load is open.
//
// A load starts when the player next delivers its messages, never inside the `load`
// call, so listeners added after `load` (or after `new Sound(request)`) hear every
// event. Each step does nothing once the load is closed or its Sound is gone: `detach`
// and the Sound's destructor end the Sound's side, the loader's destructor (the registry
// deletes the stream it belongs to) tells a Sound still holding it. While the load is
// open the loader keeps its Sound alive, so no step reaches a Sound the collector found
// dead.

#include <cstdint>
#include <memory>
#include <string>

#include "net/url/URLStream.h"
#include "storage/file/ScriptObjectHold.h"

namespace coreplayer {
class CorePlayer;
}

namespace Quenvar {

class SoundObject;

class SoundLoader final : public net::URLStreamCallback {
public:
    // The loader of `url` for `sound`, its start posted to the player; null when the
    // platform makes no stream for it.
    static SoundLoader* open(coreplayer::CorePlayer& player, SoundObject& sound, const std::string& url,
                             int32_t swfVersion);
    ~SoundLoader() override;

    // Ends the Sound's side: the stream is released and nothing more is told.
    void detach();
    // Starts the transfer (the posted start message's work); a stream that does not
    // start is a failed load.
    void begin();

    bool onOpen() override;
    bool onUrlChanged(const std::string&) override { return m_sound != nullptr; }
    void onContentLength(int64_t length) override;
    void onData(const uint8_t* bytes, int32_t count) override;
    void onComplete() override;
    void onError() override;

private:
    explicit SoundLoader(SoundObject& sound);
    // The Sound is told of the end; the loader then lets go of both.
    SoundObject* finish();

    SoundObject* m_sound;
    std::unique_ptr<storage::ScriptObjectHold> m_hold;
    net::URLStream* m_stream = nullptr;
};

}  // namespace Quenvar
