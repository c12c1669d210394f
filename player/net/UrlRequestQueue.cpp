/*
 * Queues URL requests, lets a newer one overwrite an older one for the same destination, and hands
 * the whole list over at once. The search goes by target object first and by target name second. A
 * match is overwritten in its slot, so the newer request inherits the older one's place in the
 * dispatch order.
 */
#include "player/net/UrlRequestQueue.h"

#include <strings.h>

#include <algorithm>
#include <utility>

namespace coreplayer {

namespace {

// sizeof counts the terminating NUL, so the prefix length is 6. "_level0" and "_LEVEL12" pass;
// "_level" has no digit and fails, as does "_level1a".
bool isLevelName(const std::string& target) {
    static constexpr char kLevel[] = "_level";
    if (target.size() <= sizeof kLevel - 1 || strncasecmp(target.c_str(), kLevel, sizeof kLevel - 1) != 0)
        return false;
    return std::all_of(target.begin() + (sizeof kLevel - 1), target.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// The kind is compared whole, not bit by bit: 0x1000 qualifies at any version, while 0x1001 needs
// version 8.
bool replacesByObject(const QueuedUrlRequest& request, int swfVersion) {
    if (!request.targetObject) return false;
    const uint32_t kind = request.kind;
    return swfVersion >= 8 || kind == QueuedUrlRequest::kStreamingSound ||
           kind == QueuedUrlRequest::kMediaStream || kind == QueuedUrlRequest::kSoundLoad;
}

}  // namespace

net::UrlAccessMode QueuedUrlRequest::accessCheckMode() const {
    // Navigation is decided before the data kinds are looked at: kLoadVariables (0x80) aimed at a
    // plain window name is Navigation, but with a target object it is DataRead.
    if (!targetObject && !isLevelName(target) && (kind & (kInternalLoad | kTargetIsClipPath)) == 0)
        return net::UrlAccessMode::Navigation;
    return (kind & kDataReadKinds) != 0 ? net::UrlAccessMode::DataRead : net::UrlAccessMode::ContentLoad;
}

bool UrlRequestQueue::add(QueuedUrlRequest request, const UrlQueueRules& rules) {
    if (!request.fitsTheQueue()) return false;
    auto queued = m_pending.end();
    if (replacesByObject(request, rules.swfVersion))
        queued = std::find_if(m_pending.begin(), m_pending.end(), [&](const QueuedUrlRequest& q) {
            return q.targetObject && q.targetObject->identity() == request.targetObject->identity();
        });
    // A clip name is excluded because the same text may mean different clips to different makers.
    if (queued == m_pending.end() && !request.target.empty() &&
        (rules.swfVersion >= 9 || request.kind == QueuedUrlRequest::kTargetIsClipPath) &&
        !(rules.targetNamesAClip && rules.targetNamesAClip(request))) {
        queued = std::find_if(m_pending.begin(), m_pending.end(),
                              [&](const QueuedUrlRequest& q) { return q.target == request.target; });
    }
    if (queued != m_pending.end())
        *queued = std::move(request);
    else
        m_pending.push_back(std::move(request));
    return true;
}

std::vector<QueuedUrlRequest> UrlRequestQueue::takeAll() {
    std::vector<QueuedUrlRequest> taken;
    // The swap gives the caller its own list, so an add during dispatch cannot invalidate the
    // caller's iterators.
    taken.swap(m_pending);
    return taken;
}

}  // namespace coreplayer
