#pragma once
// The player's queue of requests to fetch or open a URL. A request is never acted on
// where it is made: its maker queues it, and the player takes the whole queue once a
// frame and dispatches each request in queue order; requests queued while a list is
// dispatched wait for the next pass.
//
// Invariant: every queued request `fitsTheQueue`: its header block is at most
// `kLongestHeaderBlock` characters and its URL shorter than `kUrlLengthLimit`; `add`
// refuses any other. Only browser navigations (`navigateToURL`) are queued so far, so a
// request carries no target object and replaces no other.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace coreplayer {

struct SecurityContext;

struct QueuedUrlRequest {
    // Kind bits: variables sent with GET or POST.
    static constexpr uint32_t kSendWithGet = 1;
    static constexpr uint32_t kSendWithPost = 2;

    std::string url;
    std::string target;  // the window name
    std::string postData;
    std::string headers;  // one "Name: value" line per header, joined by CR LF
    uint32_t kind = 0;
    SecurityContext* securityContext = nullptr;  // the maker's, owned by the player's table
    bool allowScriptUrl = false;
    bool userInitiated = false;

    static constexpr size_t kLongestHeaderBlock = 8191;
    static constexpr size_t kUrlLengthLimit = 8192;
    bool fitsTheQueue() const {
        return headers.size() <= kLongestHeaderBlock && url.size() < kUrlLengthLimit;
    }
};

class UrlRequestQueue {
public:
    // False, keeping nothing, for a request that does not fit.
    bool add(QueuedUrlRequest request);
    // The pending requests in queue order; the queue is left empty.
    std::vector<QueuedUrlRequest> takeAll();
    size_t size() const { return m_pending.size(); }

private:
    std::vector<QueuedUrlRequest> m_pending;
};

}  // namespace coreplayer
