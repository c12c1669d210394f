#pragma once
// The transfer behind a URLStream's load: the platform's stream for the request's URL
// reports to this loader, which checks the URLs with the player's access decisions and
// hands each step to its URLStream object (the ownership and lifetimes are
// ObjectStreamLoader's).
//
// A load starts when the player next delivers its messages (at once for a synchronous
// request): its URL goes through a policy check first, covering the request's custom
// headers when it has some, and the transfer opens on the allowing verdict. The final
// URL of every response is checked again: until that verdict the data is counted but
// held from the object (it sees no bytes and no "progress"), and a completion waits for
// it too. A verdict finds its loader through the stream's operation id, so one for a
// load that has gone does nothing; once detached, the loader tells nothing more.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/net/ObjectStreamLoader.h"
#include "net/url/URLStream.h"

namespace coreplayer {
class CorePlayer;
struct SecurityContext;
}  // namespace coreplayer

namespace Quenvar {

class URLStreamObject;

class ScriptStreamLoader final : public CheckedStreamLoader<ScriptStreamLoader, URLStreamObject> {
public:
    struct Setup {
        std::string url;
        net::URLStream::Request request;
        coreplayer::SecurityContext* caller = nullptr;
        // The request's URL as content reports it; the stream's URL when empty.
        std::string playerUrl;
        bool synchronous = false;
    };

    // The loader of `setup` for `object`, its start posted to the player (or run at once
    // for a synchronous request); null when the platform makes no stream.
    static ScriptStreamLoader* open(coreplayer::CorePlayer& player, URLStreamObject& object, Setup setup);

    const std::string& playerUrl() const { return m_playerUrl; }

    // The verdict on the URL's check: the transfer opens, held data is released, or the
    // load is refused.
    void onVerdict(bool allowed, bool coveredHeaders, const std::string& url);

    bool onOpen() override;
    bool onUrlChanged(const std::string& url) override;
    void onContentLength(int64_t length) override;
    void onData(const uint8_t* bytes, int32_t count) override;
    void onComplete() override;
    void onError() override;
    void onAccessDenied(const std::string& url) override;

private:
    ScriptStreamLoader(URLStreamObject& object, coreplayer::SecurityContext* caller);

    std::string m_playerUrl;
    // The transfer completed, maybe while its data was held.
    bool m_completed = false;
};

}  // namespace Quenvar
