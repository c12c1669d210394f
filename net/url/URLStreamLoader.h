#pragma once
// The player's side of one URL transfer: it asks the platform for the stream when it is
// made, sets the request on it, starts it, and hands what the stream reports to its
// player's stream callbacks (CorePlayer::onStreamOpened and the ones after it) for the
// movie of its target level.
//
// Once made the loader belongs to its stream (URLStream::adoptClient), so it is deleted
// with the stream by the registry of asynchronous operations. The load is `finished`
// after its first completion or failure; the loader then releases its stream, and is
// told of nothing more.
//
// The final URL of every response (after each redirect too) is checked by the
// requester's check kind before any data of that response counts: a scripting URL or a
// path that climbs out with ".." fails the load, and a policy check holds the data that
// arrives until its verdict. While held, the data never grows past kHeldDataBound plus
// what was already on its way to the loader (the platform stream bounds that too): at
// the bound the loader stops the stream's reading, and asks for it again once the
// verdict lets the data through. A verdict
// finds its loader again by the stream's operation id; for a loader that has gone it
// does nothing.
//
// A request may carry a receiver (a data load's, or a clip loader's record, which hears
// of the movie's load) and the movie its bytes go to (a movie made in a clip's place,
// held by its counted handle, so a movie that went takes nothing more). A data
// receiver takes the bytes itself: no movie of a level is asked for them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/url/URLStream.h"
#include "player/net/RequestOrigin.h"

namespace coreplayer {
class CorePlayer;
class ScriptPlayer;
struct ScriptPlayerHandle;
class UrlRequestTarget;
}  // namespace coreplayer

namespace net {

class URLStreamLoader final : public URLStreamCallback {
public:
    static constexpr const char* kUserAgent =
        "Mozilla/5.0 (iOS; U; en) AppleWebKit/533.19.4 (KHTML, like Gecko) QuarnHesk/28.0";
    // The request-kind bit of the player's own loads.
    static constexpr uint32_t kPlayerLoadKind = 0x100000;
    // Bytes held while a verdict is pending before the stream stops reading: four
    // blocks of 65,536.
    static constexpr size_t kHeldDataBound = 4 * 65536;

    // Lets go of a movie's counted handle.
    struct HandleRelease {
        void operator()(coreplayer::ScriptPlayerHandle* handle) const;
    };

    struct Request {
        std::string url;
        int32_t level = 0;
        int32_t kind = 0;
        int32_t swfVersion = 0;
        bool queued = false;
        std::unique_ptr<coreplayer::RequestOrigin> origin;
        // Empty: "GET". The header block is the content-type line and the custom headers.
        std::string method;
        std::string body;
        std::string headers;
        std::shared_ptr<coreplayer::UrlRequestTarget> receiver;
        // The movie the bytes go to instead of a level's; retained by the request.
        std::unique_ptr<coreplayer::ScriptPlayerHandle, HandleRelease> movie;
    };

    // The final URL of a response as content sees it: with the requested URL's query
    // when that has one, and an archive URL ("mhtml:") reduced to the archive's.
    static std::string reportedUrlOf(const std::string& finalUrl, const std::string& requestedUrl);

    // A loader owned by the stream the platform made for it, its request set; null when
    // the platform made none.
    static URLStreamLoader* create(coreplayer::CorePlayer& player, Request request);

    // Opens the stream: false when it did not start.
    bool start();
    // Tells the player the load failed unless it has finished, then releases the stream.
    void cancel();

    const Request& request() const { return m_request; }
    URLStream* stream() const { return m_stream; }
    // The movie the bytes go to: the request's movie while it lives, else the movie of
    // the target level; null for a data receiver's load.
    coreplayer::ScriptPlayer* scriptPlayer() const;
    bool finished() const { return m_finished; }
    // The bytes delivered so far and the length the stream announced (-1 when none).
    int64_t dataLength() const { return m_dataLength; }
    int64_t declaredLength() const { return m_declaredLength; }
    // A policy verdict is pending, and the bytes held meanwhile.
    bool waitingForVerdict() const { return m_waitingForVerdict; }
    size_t heldDataLength() const { return m_heldData.size(); }
    // The movie has been told the total length.
    bool sizeGiven = false;

    bool onOpen() override;
    bool onUrlChanged(const std::string& url) override;
    void onContentLength(int64_t length) override;
    void onResponseHeaders() override;
    void onData(const uint8_t* bytes, int32_t count) override;
    void onComplete() override;
    void onError() override;

private:
    URLStreamLoader(coreplayer::CorePlayer& player, Request request)
        : m_player(player), m_request(std::move(request)) {}
    void startPolicyCheck(const std::string& url);
    void onPolicyVerdict(bool allowed);
    void deliver(const uint8_t* bytes, int32_t count);
    void finish();
    int32_t httpStatus() const;
    bool receiverTakesData() const;

    coreplayer::CorePlayer& m_player;
    Request m_request;
    URLStream* m_stream = nullptr;
    bool m_finished = false;
    int64_t m_dataLength = 0;
    int64_t m_declaredLength = -1;
    bool m_waitingForVerdict = false;
    bool m_completedWhileWaiting = false;
    bool m_readingPaused = false;
    std::vector<uint8_t> m_heldData;
};

}  // namespace net
