#include "api/media/SoundLoader.h"

#include <memory>

#include "api/media/SoundObject.h"
#include "base/net/NetworkASyncMessageImpl.h"
#include "player/core/CorePlayer.h"

namespace Quenvar {

namespace {

class StartMessage final : public Zunder::NetworkASyncMessageImpl {
public:
    void handle(Zunder::NetworkASync* operation) override {
        if (net::URLStreamCallback* client = static_cast<net::URLStream*>(operation)->callback())
            static_cast<SoundLoader*>(client)->begin();
    }
};

}  // namespace

SoundLoader* SoundLoader::open(coreplayer::CorePlayer& player, SoundObject& sound, const std::string& url,
                               int32_t swfVersion) {
    std::unique_ptr<SoundLoader> loader(new SoundLoader(sound));
    net::URLStream* stream = player.createURLStream(*loader, url);
    if (!stream) return nullptr;
    loader->m_stream = stream;
    stream->contentVersion = swfVersion;
    SoundLoader* made = loader.get();
    stream->adoptClient(std::move(loader));
    stream->postMessage(new StartMessage);
    return made;
}

SoundLoader::SoundLoader(SoundObject& sound)
    : m_sound(&sound), m_hold(std::make_unique<storage::ScriptObjectHold>(&sound)) {}

SoundLoader::~SoundLoader() {
    if (m_sound) m_sound->loaderGone();
}

void SoundLoader::detach() {
    m_sound = nullptr;
    m_hold.reset();
    if (m_stream) m_stream->release();
}

void SoundLoader::begin() {
    if (!m_sound) return;
    if (!m_stream->open() && m_sound) onError();
}

bool SoundLoader::onOpen() {
    if (!m_sound || m_stream->cancelled()) return false;
    m_sound->loadOpened();
    return m_sound != nullptr;
}

void SoundLoader::onContentLength(int64_t length) {
    if (m_sound) m_sound->loadSized(length);
}

void SoundLoader::onData(const uint8_t* bytes, int32_t count) {
    if (m_sound && count > 0) m_sound->loadData(bytes, uint32_t(count));
}

void SoundLoader::onComplete() {
    // The hold outlives the loader, which the stream's release may delete, until the
    // Sound has been told.
    const std::unique_ptr<storage::ScriptObjectHold> hold = std::move(m_hold);
    if (SoundObject* sound = finish()) sound->loadCompleted();
}

void SoundLoader::onError() {
    const std::unique_ptr<storage::ScriptObjectHold> hold = std::move(m_hold);
    if (SoundObject* sound = finish()) sound->loadFailed();
}

SoundObject* SoundLoader::finish() {
    SoundObject* sound = m_sound;
    if (sound) sound->loaderGone();
    detach();
    return sound;
}

}  // namespace Quenvar
