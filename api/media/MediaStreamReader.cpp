/*
 * Moves a media source's bytes from a loading thread to the player's thread through counters and
 * pending flags guarded by m_lock. The thread raises m_available and sets flags, and a posted
 * notice makes handleNotice turn those flags into one MediaStreamEvents and clear them. Since
 * flags are read when the notice is handled, news that arrives while one is queued travels with
 * it. The player's side drives the thread through open, close and stop, which change flags and
 * wake it through m_wake.
 */
#include "api/media/MediaStreamReader.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "api/media/InputMediaStreamObject.h"
#include "api/media/MediaBufferSource.h"
#include "base/memory/GCWeakHold.h"
#include "player/core/CorePlayer.h"

namespace coreplayer {

// The message that carries a step's news to the player.
class MediaStreamReader::Notice final : public Zunder::NetworkASyncMessageImpl {
public:
    void handle(Zunder::NetworkASync* operation) override {
        // The cast holds because Notice is private to the reader and is created only in
        // sendNotice, which posts it for this same operation.
        static_cast<MediaStreamReader*>(operation)->handleNotice();
    }
};

MediaStreamReader::MediaStreamReader(CorePlayer& player, Zunder::ASyncManager& registry,
                                     Quenvar::InputMediaStreamObject* stream,
                                     std::unique_ptr<MediaBufferSource> source)
    : Zunder::GCRoot(player.heap(), this, sizeof(MediaStreamReader)),
      Zunder::NetworkASync(registry, &player.asyncMessageOwner),
      m_player(player),
      m_stream(std::make_unique<Zunder::GCWeakHold>(player.heap(), stream)),
      m_source(std::move(source)) {
    // A first figure for total(); loadLoop takes the size again once load() has succeeded.
    if (m_source) m_total = m_source->availableSize();
}

MediaStreamReader::~MediaStreamReader() {
    *m_handle = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stopRequested = true;
    }
    // The lock is released before the join: the thread needs it to see the stop request, so
    // joining while holding it would deadlock.
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
    m_pinned = nullptr;
}

bool MediaStreamReader::isClosed() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_closed;
}

bool MediaStreamReader::isLoaded() const {
    std::lock_guard<std::mutex> hold(m_lock);
    // m_sourceLoaded stays set once a load has succeeded, so m_loading is what makes this false
    // again during a later load.
    return m_sourceLoaded && !m_loading;
}

uint32_t MediaStreamReader::bytesAvailable() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_available - m_readPosition;
}

uint32_t MediaStreamReader::total() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_total;
}

bool MediaStreamReader::read(void* destination, uint32_t count) {
    std::lock_guard<std::mutex> hold(m_lock);
    // The read position never passes m_available, so the unsigned subtraction cannot wrap. With
    // 16384 available and the position at 10000, 6384 bytes can be read and a request for 6385
    // fails. m_closed is not consulted: bytes made available before a close stay readable.
    if (m_available - m_readPosition < count) return false;
    if (count == 0) return true;
    if (!m_source || !m_source->read(destination, m_readPosition, count)) return false;
    m_readPosition += count;
    return true;
}

// A thread that finished an earlier load is joined before the next starts, so one
// thread at most ever runs for the reader.
void MediaStreamReader::open() {
    std::unique_lock<std::mutex> hold(m_lock);
    if (!m_closed) return;
    // If the thread is still inside load() when the reader is reopened, withdrawing the stop
    // request lets that load carry on, and the counters are not reset.
    m_stopRequested = false;
    if (!m_loading) {
        m_available = 0;
        m_readPosition = 0;
        m_loading = true;
        m_failed = false;
        m_progressPending = m_completePending = m_closePending = false;
        pinScriptObject();
        // The earlier thread may still need the lock for its last pass, so it is let go during the
        // join.
        hold.unlock();
        if (m_thread.joinable()) m_thread.join();
        hold.lock();
        startThread();
    }
    m_closed = false;
    pinScriptObject();
}

void MediaStreamReader::startThread() {
    // Marked busy before the thread exists, so the registry cannot delete the reader between the
    // thread's start and its first access.
    setIdle(false);
    try {
        m_thread = std::thread([this] { threadMain(); });
    } catch (const std::system_error&) {
        m_loading = false;
        m_failed = true;
        setIdle(true);
        if (claimNotice()) sendNotice();
    }
}

void MediaStreamReader::close() {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_closed) return;
        m_stopRequested = true;
        // Set at once, before the thread has reacted, so a second close returns early. The "close"
        // event follows when the thread finds the request.
        m_closed = true;
        pinScriptObject();
    }
    m_wake.notify_all();
}

// Unlike close(), this leaves m_closed and the pinned stream as they are.
void MediaStreamReader::stop() {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stopRequested = true;
    }
    m_wake.notify_all();
}

// Nothing touches the reader after the operation turns idle: the registry may delete it
// from then on.
void MediaStreamReader::threadMain() {
    loadLoop();
    setIdle(true);
}

void MediaStreamReader::loadLoop() {
    MediaBufferSource* source = m_source.get();
    // load() runs without the lock, so the player's thread can still query the reader meanwhile. A
    // null source takes the same path as a failed load.
    if (!source || !source->load()) {
        bool post;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_loading = false;
            m_failed = true;
            post = claimNotice();
        }
        if (post) sendNotice();
        return;
    }
    std::unique_lock<std::mutex> hold(m_lock);
    m_total = source->availableSize();
    m_sourceLoaded = true;
    m_loading = false;
    int32_t spins = 0;
    for (;;) {
        // Tested first in each pass, so a stop wins over the next step. The request is consumed
        // here and becomes a pending "close".
        if (m_stopRequested) {
            m_stopRequested = false;
            m_closePending = true;
            const bool post = claimNotice();
            hold.unlock();
            if (post) sendNotice();
            return;
        }
        if (m_available >= m_total) {
            // An empty source: nothing to make available until a stop comes.
            m_wake.wait(hold, [&] { return m_stopRequested; });
            continue;
        }
        if (m_progressPending) {
            if (++spins <= kSpinsBeforeWaiting) {
                hold.unlock();
                std::this_thread::yield();
                hold.lock();
            } else {
                // Tells handleNotice that a wake-up is needed. The wait tests its condition under
                // the lock before sleeping, so a notice handled just before is not missed.
                m_waitingForPlayer = true;
                m_wake.wait(hold, [&] { return !m_progressPending || m_stopRequested; });
                m_waitingForPlayer = false;
            }
            continue;
        }
        m_progressPending = true;
        // A source of 20000 bytes becomes available as 8192, 16384 and then 20000. The last step
        // sets progress and complete together, so one notice can carry both.
        m_available = std::min(m_total, m_available + kStep);
        const bool reachedTotal = m_available == m_total;
        if (reachedTotal) m_completePending = true;
        const bool post = claimNotice();
        spins = 0;
        if (post || reachedTotal) hold.unlock();
        if (post) sendNotice();
        if (reachedTotal) return;
        if (post) hold.lock();
    }
}

// False means a queued notice has not been handled yet; it will pick up the flags the caller has
// just set, so a second one would be redundant.
bool MediaStreamReader::claimNotice() {
    if (m_noticePosted) return false;
    m_noticePosted = true;
    return true;
}

// Outside the reader's lock: the registry's lock, which posting takes, is held while
// the registry deletes a reader, whose destructor takes the reader's lock.
void MediaStreamReader::sendNotice() {
    postMessage(new Notice());
}

void MediaStreamReader::pinScriptObject() {
    auto* stream = static_cast<Quenvar::ScriptObject*>(m_stream->get());
    const bool pending = m_stopRequested || m_loading || m_noticePosted;
    // A cancelled reader gives up its strong reference even with work pending.
    Quenvar::ScriptObject* wanted = stream && !cancelled() && pending ? stream : nullptr;
    if (m_pinned.get() != wanted) m_pinned = wanted;
}

void MediaStreamReader::handleNotice() {
    auto* stream = static_cast<Quenvar::InputMediaStreamObject*>(m_stream->get());
    if (!stream) {
        // The script stream has been collected, so there is nobody to tell; the thread is only
        // asked to end.
        close();
        return;
    }
    MediaStreamEvents events;
    bool failed = false;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_noticePosted = false;
        failed = m_failed;
        if (m_failed) {
            events.ioError = true;
            // A failure suppresses progress and completion, so the stream gets "ioError" without
            // them.
            m_progressPending = m_completePending = false;
        }
        // If the script has already read all 8192 bytes of a step before its notice is handled, no
        // "progress" is sent, unless the step is the last one. The flag is cleared below either
        // way, so the thread can go on.
        if (m_progressPending && (m_available > m_readPosition || m_completePending)) {
            events.progress = true;
            events.bytesLoaded = m_available;
            events.bytesTotal = m_total;
        }
        if (m_completePending) {
            events.complete = true;
            m_closed = true;
        }
        if (m_closePending) {
            events.close = true;
            m_closed = true;
        }
        m_progressPending = m_completePending = m_closePending = false;
        if (failed) {
            m_failed = false;
            m_closed = true;
            m_pinned = nullptr;
        }
    }
    // Called without the lock because event handlers may call read, open or close, which take it,
    // and the mutex is not recursive.
    stream->deliverReaderEvents(events);
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // A sleeping thread is woken only after the events were delivered; one that is still
        // spinning may have gone on as soon as the flags were cleared.
        if (m_waitingForPlayer) m_wake.notify_all();
        if (!failed) pinScriptObject();
    }
}

}  // namespace coreplayer
