#pragma once
// What the loaders of script objects share: the platform's stream for the object's URL
// (CorePlayer::createURLStream) reports to the loader, which the stream owns
// (URLStream::adoptClient). The object holds its loader only while the load is open, and
// the loader keeps the object alive meanwhile, so no step reaches an object the collector
// found dead. `detach` ends the object's side; the loader's destructor (the registry
// deletes the stream it belongs to) tells an object still holding it.
//
// `Loader` derives from this and has `begin()`, the posted start message's work; `Object`
// has `loaderGone(const net::URLStreamCallback*)`, which lets go of that loader if it
// still holds it.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "base/net/NetworkASyncMessageImpl.h"
#include "net/url/URLStream.h"
#include "player/core/CorePlayer.h"
#include "storage/file/ScriptObjectHold.h"

namespace Quenvar {

template <class Loader, class Object>
class ObjectStreamLoader : public net::URLStreamCallback {
public:
    ~ObjectStreamLoader() override {
        if (m_object) m_object->loaderGone(this);
    }

    // Ends the object's side: the object lets go of the loader, nothing more is told, and
    // the stream is released.
    void detach() {
        Object* object = m_object;
        m_object = nullptr;
        if (object) object->loaderGone(this);
        m_hold.reset();
        if (m_stream) m_stream->release();
    }

    net::URLStream* stream() const { return m_stream; }

protected:
    explicit ObjectStreamLoader(Object& object)
        : m_object(&object), m_hold(std::make_unique<storage::ScriptObjectHold>(&object)) {}

    // The stream of `url` for `loader`, which `configure(stream)` sets up before the stream
    // adopts the loader; its start is posted to the player when `postBegin`. Null when the
    // platform makes no stream.
    template <class Configure>
    static Loader* openStream(coreplayer::CorePlayer& player, std::unique_ptr<Loader> loader,
                              const std::string& url, int32_t swfVersion, bool postBegin,
                              Configure&& configure) {
        net::URLStream* stream = player.createURLStream(*loader, url);
        if (!stream) return nullptr;
        loader->m_stream = stream;
        stream->contentVersion = swfVersion;
        configure(*stream);
        Loader* made = loader.get();
        stream->adoptClient(std::move(loader));
        if (postBegin) stream->postMessage(new BeginMessage);
        return made;
    }

    Object* m_object;
    std::unique_ptr<storage::ScriptObjectHold> m_hold;
    net::URLStream* m_stream = nullptr;

private:
    class BeginMessage final : public Zunder::NetworkASyncMessageImpl {
    public:
        void handle(Zunder::NetworkASync* operation) override {
            if (net::URLStreamCallback* client = static_cast<net::URLStream*>(operation)->callback())
                static_cast<Loader*>(client)->begin();
        }
    };
};

}  // namespace Quenvar
