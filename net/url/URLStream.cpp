#include "net/url/URLStream.h"

namespace net {

URLStream::URLStream(Zunder::ASyncManager& registry, Zunder::NetworkASyncPlayer* player,
                     URLStreamCallback* callback, std::string url)
    : NetworkASync(registry, player), m_callback(callback), m_url(std::move(url)) {}

URLStream::~URLStream() = default;

void URLStream::cancelCallback() {
    if (URLStreamCallback* callback = m_callback) callback->onError();
}

bool URLStream::setCurrentUrl(const std::string& text) {
    m_currentUrl = text;
    return m_callback ? m_callback->onUrlChanged(text) : false;
}

// The client stays owned: a message already running may still be on its way out of it.
void URLStream::release() {
    m_callback = nullptr;
    if (!cancelled()) cancel();
}

}  // namespace net
