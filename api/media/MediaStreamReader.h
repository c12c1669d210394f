#pragma once
// The reader behind one InputMediaStream. A thread of its own loads the media source,
// then makes its bytes available in steps of `kStep`, posting one notice per step to the
// player; handling a notice on the player's thread dispatches the stream's events in
// the order "ioError", "progress", "complete", "close".
//
// - At most one notice is out at a time (`noticePosted`). A step waits for the notice of
//   the step before it: after three passes that find it still pending the thread sleeps
//   on the condition until the player has handled it.
// - `available` only grows while a load runs; reads take bytes below it from
//   `readPosition` on, under the lock, or throw EOFError 2030 and leave the position.
// - A source that cannot load, or a thread that cannot start, is one "ioError" (2032),
//   after which the reader is closed.
// - While a load, a stop request or a notice is pending the reader holds the script
//   stream strongly, so that its events can still be delivered; otherwise weakly. The
//   strong reference changes on the player's thread only (open, close, the notice).
//
// Life: the script stream's destructor closes the reader and cancels it, and a player's
// shutdown cancels it too; the registry of operations then deletes it once its thread
// has finished (the thread keeps the operation busy while it runs), and the destructor
// joins the thread. The script stream reaches the reader through `handle`, which the
// destructor clears, so a stream that outlives its reader finds none.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "base/memory/GCMember.h"
#include "base/memory/GCRoot.h"
#include "base/net/NetworkASync.h"
#include "base/net/NetworkASyncMessageImpl.h"

namespace Quenvar {
class InputMediaStreamObject;
class ScriptObject;
}  // namespace Quenvar

namespace Zunder {
class GCWeakHold;
}

namespace coreplayer {

class CorePlayer;
class MediaBufferSource;

// What one handled notice dispatches, in this order.
struct MediaStreamEvents {
    bool ioError = false;
    bool progress = false;
    bool complete = false;
    bool close = false;
    uint32_t bytesLoaded = 0;
    uint32_t bytesTotal = 0;
};

class MediaStreamReader final : public Zunder::GCRoot, public Zunder::NetworkASync {
public:
    static constexpr uint32_t kStep = 8192;
    // Passes that find a progress notice still pending before the thread waits for it.
    static constexpr int32_t kSpinsBeforeWaiting = 3;

    // The reader while it exists, else null; player thread only.
    using Handle = std::shared_ptr<MediaStreamReader*>;

    MediaStreamReader(CorePlayer& player, Zunder::ASyncManager& registry,
                      Quenvar::InputMediaStreamObject* stream, std::unique_ptr<MediaBufferSource> source);
    ~MediaStreamReader() override;

    const Handle& handle() const { return m_handle; }

    // Only while closed: a fresh load from byte 0 on a new thread.
    void open();
    // Only while open: asks the thread to stop; it answers with "close".
    void close();
    bool isClosed() const;
    // The source is loaded and its size known.
    bool isLoaded() const;
    uint32_t bytesAvailable() const;
    uint32_t total() const;
    // `count` bytes from the read position, or false (nothing consumed) when fewer are
    // available or the source cannot give them.
    bool read(void* destination, uint32_t count);

    // The player's thread, for one posted notice.
    void handleNotice();
    // A player's shutdown: the thread stops at its next pass.
    void stop() override;

private:
    class Notice;

    void threadMain();
    void loadLoop();
    // Under the lock: whether a notice is to be sent (none is on its way already).
    bool claimNotice();
    // A notice to the player's thread, sent after the lock is let go.
    void sendNotice();
    // Under the lock, on the player's thread.
    void pinScriptObject();
    void startThread();

    CorePlayer& m_player;
    Handle m_handle = std::make_shared<MediaStreamReader*>(this);
    std::unique_ptr<Zunder::GCWeakHold> m_stream;
    // The root covers this reference.
    Zunder::RCMember<Quenvar::ScriptObject> m_pinned;
    std::unique_ptr<MediaBufferSource> m_source;

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    // ----- under m_lock
    bool m_stopRequested = false;
    bool m_loading = false;
    bool m_noticePosted = false;
    bool m_waitingForPlayer = false;
    bool m_progressPending = false;
    bool m_closePending = false;
    bool m_completePending = false;
    bool m_failed = false;
    bool m_sourceLoaded = false;
    bool m_closed = true;
    uint32_t m_available = 0;
    uint32_t m_readPosition = 0;
    uint32_t m_total = 0;

    std::thread m_thread;
};

}  // namespace coreplayer
