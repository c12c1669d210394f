#pragma once
// The player's side of one URL transfer: it asks the platform for the stream when it is
// made, starts it, and hands what the stream reports to its player's stream callbacks
// (CorePlayer::onStreamOpened and the ones after it) for the movie of its target level.
//
// Once made the loader belongs to its stream (URLStream::adoptClient), so it is deleted
// with the stream by the registry of asynchronous operations. The load is `finished`
// after its first completion or failure; the loader then releases its stream, and is
// told of nothing more.

#include <cstdint>
#include <memory>
#include <string>

#include "net/url/URLStream.h"
#include "player/net/RequestOrigin.h"

namespace coreplayer {
class CorePlayer;
class ScriptPlayer;
}  // namespace coreplayer

namespace net {

class URLStreamLoader final : public URLStreamCallback {
public:
    static constexpr const char* kUserAgent =
        "Mozilla/5.0 (iOS; U; en) AppleWebKit/533.19.4 (KHTML, like Gecko) QuarnHesk/28.0";

    struct Request {
        std::string url;
        int32_t level = 0;
        int32_t kind = 0;
        int32_t swfVersion = 0;
        bool queued = false;
        std::unique_ptr<coreplayer::RequestOrigin> origin;
    };

    // A loader owned by the stream the platform made for it; null when the platform made
    // none.
    static URLStreamLoader* create(coreplayer::CorePlayer& player, Request request);

    // Opens the stream: false when it did not start.
    bool start();
    // Tells the player the load failed unless it has finished, then releases the stream.
    void cancel();

    const Request& request() const { return m_request; }
    URLStream* stream() const { return m_stream; }
    // The movie of the target level, or null.
    coreplayer::ScriptPlayer* scriptPlayer() const;
    bool finished() const { return m_finished; }
    // The bytes delivered so far and the length the stream announced (-1 when none).
    int64_t dataLength() const { return m_dataLength; }
    int64_t declaredLength() const { return m_declaredLength; }
    // The movie has been told the total length.
    bool sizeGiven = false;

    bool onOpen() override;
    bool onUrlChanged(const std::string&) override { return !m_finished; }
    void onContentLength(int64_t length) override;
    void onData(const uint8_t* bytes, int32_t count) override;
    void onComplete() override;
    void onError() override;

private:
    URLStreamLoader(coreplayer::CorePlayer& player, Request request)
        : m_player(player), m_request(std::move(request)) {}
    void finish();

    coreplayer::CorePlayer& m_player;
    Request m_request;
    URLStream* m_stream = nullptr;
    bool m_finished = false;
    int64_t m_dataLength = 0;
    int64_t m_declaredLength = -1;
};

}  // namespace net
