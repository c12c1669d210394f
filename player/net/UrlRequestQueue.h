#pragma once
// The player's queue of requests to fetch or open a URL. A request is never acted on
// where it is made: its maker queues it, and the player takes the whole queue once a
// frame and dispatches each request in queue order; requests queued while a list is
// dispatched wait for the next pass.
//
// Invariant: every queued request `fitsTheQueue`: its header block is at most
// `kLongestHeaderBlock` characters and its URL shorter than `kUrlLengthLimit`; `add`
// refuses any other. A request for an object or a named target that one already queued
// has may take that one's place (`add`'s rules), so one frame loads one thing into it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/security/VantorSecurity.h"

namespace coreplayer {

struct SecurityContext;

class ScriptPlayer;

// What receives a request's outcome: the data object a load fills or the clip loader a
// movie loads for. A queued request holds it counted, and so does the loader of its
// transfer; its `identity` is what `add` compares.
//
// A data receiver (`receivesData`) takes the transfer's bytes itself; no movie is made
// for them. Any other receiver only hears of the transfer of the movie that takes the
// bytes. The loader reports, in order: the length (each response's, -1 when none was
// given), every block after the movie or the receiver took it, and one end.
class UrlRequestTarget {
public:
    virtual ~UrlRequestTarget() = default;
    // The request was refused by its checks: a data object hears of it ("onData" with
    // undefined), a clip loader gets its load error.
    virtual void requestRefused() = 0;
    // What `add` compares: the object the outcome goes to (a data load's script object).
    virtual const void* identity() const { return this; }
    virtual bool receivesData() const { return false; }
    virtual void loadLength(int64_t /*length*/, int32_t /*httpStatus*/) {}
    // `movie` is the movie that took the block (null for a data receiver, or when the
    // movie has gone).
    virtual void loadData(const uint8_t* /*bytes*/, int32_t /*count*/, ScriptPlayer* /*movie*/) {}
    virtual void loadEnded(bool /*success*/, int32_t /*httpStatus*/, ScriptPlayer* /*movie*/) {}
};

struct QueuedUrlRequest {
    // Kind bits. 1 and 2 send the variables with GET or POST; 0x40, 0x80 and the sound and
    // media bits have the meanings of the request kinds of movie actions.
    static constexpr uint32_t kSendWithGet = 1;
    static constexpr uint32_t kSendWithPost = 2;
    static constexpr uint32_t kInternalLoad = 0x20;
    static constexpr uint32_t kTargetIsClipPath = 0x40;
    static constexpr uint32_t kLoadVariables = 0x80;
    static constexpr uint32_t kStreamingSound = 0x800;
    static constexpr uint32_t kSoundLoad = 0x1000;
    static constexpr uint32_t kMediaStream = 0x4000;
    // Kinds read as data by the access check; the rest load content.
    static constexpr uint32_t kDataReadKinds = 0x7884;

    std::string url;
    std::string target;  // a window name, a level name or a clip path
    std::string postData;
    std::string headers;  // one "Name: value" line per header, joined by CR LF
    uint32_t kind = 0;
    std::shared_ptr<UrlRequestTarget> targetObject;
    SecurityContext* securityContext = nullptr;  // the maker's, owned by the player's table
    bool allowScriptUrl = false;
    bool userInitiated = false;
    // A script's fscommand: the queue pass hands it to the platform's command handler.
    bool fsCommand = false;

    static constexpr size_t kLongestHeaderBlock = 8191;
    static constexpr size_t kUrlLengthLimit = 8192;
    bool fitsTheQueue() const {
        return headers.size() <= kLongestHeaderBlock && url.size() < kUrlLengthLimit;
    }

    // The access check's mode: a browser navigation (no target object, a target that is
    // neither a level nor a clip path, not internal), a data read, or a content load.
    net::UrlAccessMode accessCheckMode() const;
};

// What `add` needs to know of the player: the content's SWF version, and whether a target
// name designates a clip the request's maker may reach, or its maker's context still names
// a display object (such a request never replaces one queued for the same name).
struct UrlQueueRules {
    int swfVersion = 10;
    std::function<bool(const QueuedUrlRequest&)> targetNamesAClip;
};

class UrlRequestQueue {
public:
    // False, keeping nothing, for a request that does not fit. A request for a target
    // object already queued takes the first such request's place from SWF 8 on (and for
    // sound and media loads at any version); one for a target name no clip answers to
    // takes the place of the first request for the same name from SWF 9 on (and for clip
    // paths at any version), when no request for its object was found. Anything else is
    // appended.
    bool add(QueuedUrlRequest request, const UrlQueueRules& rules = {});
    // The pending requests in queue order; the queue is left empty.
    std::vector<QueuedUrlRequest> takeAll();
    size_t size() const { return m_pending.size(); }

private:
    std::vector<QueuedUrlRequest> m_pending;
};

}  // namespace coreplayer
