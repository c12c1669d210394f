/*
 * Turns the callbacks of one URL stream into download calls on the NetStream: address changes,
 * length and bytes are passed on while m_object is set, and completion, error and a failed open
 * meet in finish.
 */
#include "api/net/NetStreamLoader.h"

#include <memory>

#include "api/net/NetStreamObject.h"
#include "player/core/CorePlayer.h"

namespace Quenvar {

NetStreamLoader* NetStreamLoader::open(coreplayer::CorePlayer& player, NetStreamObject& stream,
                                       const std::string& url, int32_t swfVersion) {
    return openStream(player, std::unique_ptr<NetStreamLoader>(new NetStreamLoader(stream)), url, swfVersion,
                      true, [](net::URLStream&) {});
}

void NetStreamLoader::begin() {
    if (!m_object || m_stream->cancelled()) return;
    // If open has already reported its failure through onError, m_object is null by now, and the
    // NetStream isn't told of the end twice.
    if (!m_stream->open() && m_object) finish();
}

bool NetStreamLoader::onUrlChanged(const std::string& url) {
    if (!m_object) return false;
    if (!m_stream->cancelled())
        m_object->downloadMoved(net::URLStreamLoader::reportedUrlOf(url, m_stream->requestedUrl()));
    // The NetStream may have stopped the download while handling the move, so m_object is read
    // again for the answer.
    return m_object != nullptr;
}

void NetStreamLoader::onContentLength(int64_t length) {
    if (m_object) m_object->downloadSized(length);
}

void NetStreamLoader::onData(const uint8_t* bytes, int32_t count) {
    if (m_object && count > 0) m_object->downloadData(bytes, uint32_t(count));
}

void NetStreamLoader::finish() {
    // The hold outlives the loader, which the stream's release may delete, until the
    // NetStream has been told.
    const std::unique_ptr<storage::ScriptObjectHold> hold = std::move(m_hold);
    NetStreamObject* stream = m_object;
    detach();
    if (stream) stream->downloadEnded();
}

}  // namespace Quenvar
