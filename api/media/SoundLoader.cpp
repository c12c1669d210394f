#include "api/media/SoundLoader.h"

#include <memory>

#include "api/media/SoundObject.h"
#include "player/core/CorePlayer.h"

namespace Quenvar {

SoundLoader* SoundLoader::open(coreplayer::CorePlayer& player, SoundObject& sound, const std::string& url,
                               int32_t swfVersion) {
    return openStream(player, std::unique_ptr<SoundLoader>(new SoundLoader(sound)), url, swfVersion, true,
                      [](net::URLStream&) {});
}

void SoundLoader::begin() {
    if (!m_object) return;
    if (!m_stream->open() && m_object) onError();
}

bool SoundLoader::onOpen() {
    if (!m_object || m_stream->cancelled()) return false;
    m_object->loadOpened();
    return m_object != nullptr;
}

void SoundLoader::onContentLength(int64_t length) {
    if (m_object) m_object->loadSized(length);
}

void SoundLoader::onData(const uint8_t* bytes, int32_t count) {
    if (m_object && count > 0) m_object->loadData(bytes, uint32_t(count));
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
    SoundObject* sound = m_object;
    detach();
    return sound;
}

}  // namespace Quenvar
