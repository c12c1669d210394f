#pragma once
// The platform's URL stream. It reads local URLs: `file:` URLs name any file, and `app:`
// and `app-storage:` URLs the file the stream's application path resolver answers, which
// never lies outside its root. Network URLs are not read here: they fail at once.
//
// A file of at most kChunkBytes, an empty one, or any file of a synchronous stream is
// read inside `open`. A larger one is read by the stream's reader thread in chunks of
// kChunkBytes, each posted as a message to the stream's player; the messages run on the
// player's thread, in the order posted, and only they call the client there. The
// operation is busy (not idle) from the start of the thread's read until the thread has
// closed the file, its last act; the destructor asks the thread to stop and joins it, so
// no thread outlives the stream it reads for. On a virtual clock the read holds the
// clock until the thread has posted its last message: a file takes no time to read, and
// a run on virtual time gets every chunk at the same time whatever the disk does.
//
// A path longer than kMaxPathBytes is refused, never shortened to another file's.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "base/vmpi/ClockSource.h"
#include "net/url/URLStream.h"

namespace ios {

// The native path of the file an application URL names, or nullopt when it is refused.
using ApplicationPathResolver = std::function<std::optional<std::string>(const std::string& url)>;

class CocoaURLStreamProvider final : public net::URLStream {
public:
    static constexpr int32_t kChunkBytes = 65536;
    static constexpr size_t kMaxPathBytes = 1023;
    // The error a failed read of the reader thread reports.
    static constexpr int32_t kReadError = -36;

    CocoaURLStreamProvider(Zunder::ASyncManager& registry, Zunder::NetworkASyncPlayer* player,
                           net::URLStreamCallback* callback, std::string url,
                           ApplicationPathResolver resolver);
    ~CocoaURLStreamProvider() override;

    bool open() override;
    void onCancel() override { requestStop(); }
    void stop() override { requestStop(); }

    // Whether the reader thread was started for the file.
    bool readsOnThread() const { return m_reader.joinable(); }
    int32_t errorCode() const { return m_errorCode; }

    // The message handlers' side, on the player's thread.
    void deliverData(const uint8_t* bytes, int32_t count);
    void deliverFinish();
    void deliverError(int32_t code);

private:
    // The file the URL names, or nullopt for a URL that names none or is refused.
    std::optional<std::string> localFilePath() const;
    bool fail(int descriptor);
    void readOnThread(int descriptor);
    void requestStop() { m_stopRequested.store(true, std::memory_order_release); }

    ApplicationPathResolver m_resolver;
    std::atomic<bool> m_stopRequested{false};
    int32_t m_errorCode = 0;
    std::thread m_reader;
    Zunder::VirtualClock* m_heldClock = nullptr;
};

}  // namespace ios
