#pragma once
// The platform's URL stream. It reads local URLs: `file:` URLs name any file, and `app:`
// and `app-storage:` URLs the file the stream's application path resolver answers, which
// never lies outside its root. Network URLs (http and https) go over a URL connection
// whose delegate, the stream's adapter, posts what the connection reports to the
// stream's player; those messages run on the player's thread and only they call the
// client: the response (length, headers, status, final URL), the data, and the finish
// or the failure. Data and a successful end reach the client only for a success status,
// unless the requester listens for statuses; content of version 10 and later gets the
// data of any status. The connection stops reading while kBytesInFlightBound bytes are
// posted and not yet delivered, or while the client asks it to (`setReadingPaused`).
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
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/foundation/NSURLConnection.h"

#include "base/vmpi/ClockSource.h"
#include "net/url/URLStream.h"

namespace ios {

class Hesk_PlayerURLAdapter;

// The native path of the file an application URL names, or nullopt when it is refused.
using ApplicationPathResolver = std::function<std::optional<std::string>(const std::string& url)>;

class CocoaURLStreamProvider final : public net::URLStream {
public:
    static constexpr int32_t kChunkBytes = 65536;
    static constexpr size_t kMaxPathBytes = 1023;
    // The error a failed read of the reader thread reports.
    static constexpr int32_t kReadError = -36;
    // The request could not be made, and the URL could not be parsed.
    static constexpr int32_t kRequestError = -108;
    static constexpr int32_t kUnparseableUrlError = -2131;
    // The system's code of a transfer that needs authentication.
    static constexpr int32_t kAuthenticationRequiredError = -1013;
    static constexpr const char* kVersionHeaderValue = "28,0,0,126";
    // Bytes of a network transfer posted to the player and not yet delivered past which
    // the connection stops reading, so a player slow to take its messages does not
    // gather a transfer in its queue.
    static constexpr size_t kBytesInFlightBound = 4 * 65536;

    CocoaURLStreamProvider(Zunder::ASyncManager& registry, Zunder::NetworkASyncPlayer* player,
                           net::URLStreamCallback* callback, std::string url,
                           ApplicationPathResolver resolver);
    ~CocoaURLStreamProvider() override;

    bool open() override;
    bool resend(bool follow) override;
    void setReadingPaused(bool paused) override;
    void onCancel() override;
    void stop() override { requestStop(); }

    // Whether the reader thread was started for the file.
    bool readsOnThread() const { return m_reader.joinable(); }
    int32_t errorCode() const { return m_errorCode; }

    // The message handlers' side, on the player's thread.
    void deliverData(const uint8_t* bytes, int32_t count);
    void deliverFinish();
    void deliverError(int32_t code);
    void deliverResponse(const host::NSHTTPURLResponse& response);
    void deliverNetworkData(const std::string& data);
    void deliverNetworkFinish();
    void deliverNetworkError(int32_t code);

    // Posts `work` to the stream's player, to run on its thread while the stream lives.
    using Work = std::function<void(CocoaURLStreamProvider&)>;
    void post(Work work);

    // The adapter's side, on the connection's thread.
    void markIdle() { setIdle(true); }
    // A data block posted and not yet delivered: the connection stops reading at the
    // bound, and reads on once the blocks are delivered.
    void noteBytesInFlight(host::NSURLConnection& connection, size_t count);
    // Whether `space` is the origin of the URL the stream requested.
    bool isRequestedOrigin(const host::NSURLProtectionSpace& space) const;
    // The request being sent, once a network transfer started.
    const host::NSURLRequest* currentRequest() const { return m_request.get(); }

private:
    bool openNetwork();
    // A request for `text` with the stream's method, headers and body, and an adapter
    // for it; the error code when it cannot be made.
    int32_t buildRequest(const std::string& text);
    void setRequestHeaders(host::NSMutableURLRequest& request) const;
    bool startConnection();
    void releaseConnection();
    void detachAdapter();
    // Data and a successful end reach the client for a success status, or for a
    // requester that listens for statuses.
    bool deliversAnyStatus() const { return hasResponseStatusListener; }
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
    std::unique_ptr<Hesk_PlayerURLAdapter> m_adapter;
    std::vector<std::unique_ptr<Hesk_PlayerURLAdapter>> m_retiredAdapters;
    std::unique_ptr<host::NSMutableURLRequest> m_request;
    std::shared_ptr<host::NSURLConnection> m_connection;
    std::string m_finalUrl;
    int64_t m_expectedLength = 0;
    bool m_readingPaused = false;
    std::atomic<size_t> m_bytesInFlight{0};
    bool m_heldByFlight = false;
};

}  // namespace ios
