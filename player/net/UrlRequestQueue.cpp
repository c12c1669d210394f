#include "player/net/UrlRequestQueue.h"

#include <utility>

namespace coreplayer {

bool UrlRequestQueue::add(QueuedUrlRequest request) {
    if (!request.fitsTheQueue()) return false;
    m_pending.push_back(std::move(request));
    return true;
}

std::vector<QueuedUrlRequest> UrlRequestQueue::takeAll() {
    std::vector<QueuedUrlRequest> taken;
    taken.swap(m_pending);
    return taken;
}

}  // namespace coreplayer
