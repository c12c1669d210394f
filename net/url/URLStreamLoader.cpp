#include "net/url/URLStreamLoader.h"

#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"

namespace net {

URLStreamLoader* URLStreamLoader::create(coreplayer::CorePlayer& player, Request request) {
    std::unique_ptr<URLStreamLoader> loader(new URLStreamLoader(player, std::move(request)));
    URLStream* stream = player.createURLStream(*loader, loader->m_request.url);
    if (!stream) return nullptr;
    loader->m_stream = stream;
    stream->contentVersion = loader->m_request.swfVersion;
    URLStreamLoader* made = loader.get();
    stream->adoptClient(std::move(loader));
    return made;
}

bool URLStreamLoader::start() {
    return m_stream->open();
}

void URLStreamLoader::cancel() {
    if (!m_finished) onError();
    finish();
}

coreplayer::ScriptPlayer* URLStreamLoader::scriptPlayer() const {
    if (m_request.level == 0) return m_player.rootMovie;
    return m_player.findMovieByLayer(m_request.level);
}

bool URLStreamLoader::onOpen() {
    if (m_finished || m_stream->cancelled()) return false;
    return m_player.onStreamOpened(*this);
}

void URLStreamLoader::onContentLength(int64_t length) {
    if (m_finished) return;
    m_declaredLength = length;
    m_player.onStreamSize(*this, length);
}

void URLStreamLoader::onData(const uint8_t* bytes, int32_t count) {
    if (m_finished) return;
    m_dataLength += count;
    m_player.onStreamData(*this, bytes, count);
}

void URLStreamLoader::onComplete() {
    if (m_finished) return;
    m_player.onStreamComplete(*this);
    finish();
}

void URLStreamLoader::onError() {
    if (m_finished) return;
    m_player.onStreamFailed(*this);
    finish();
}

void URLStreamLoader::finish() {
    m_finished = true;
    m_stream->release();
}

}  // namespace net
