#pragma once
// The transfer behind a Loader's URL load: the platform's stream for the request's URL
// reports to this loader, which checks the URLs with the player's access decisions and
// feeds the Loader's movie (the ownership and lifetimes are ObjectStreamLoader's: the
// loader keeps the Loader alive while the load runs, so a Loader the script dropped still
// completes its load).
//
// The load starts when the player next delivers its messages: the URL goes through a
// policy check first, covering the request's custom headers when it has some, and the
// transfer opens on the allowing verdict (a refusal is "securityError" 2048, or 2170
// for the headers). The final URL of every response is checked again; until that
// verdict the bytes wait here, and a completion waits for them. A failure before the
// stream opened is "ioError" 2035, after it 2036.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "api/net/ObjectStreamLoader.h"
#include "net/url/URLStream.h"

namespace coreplayer {
class CorePlayer;
struct SecurityContext;
}  // namespace coreplayer

namespace Quenvar {

class LoaderObject;

class LoaderStreamLoader final : public CheckedStreamLoader<LoaderStreamLoader, LoaderObject> {
public:
    // The loader of `url` for `loader` with the transfer settings `request`, its start
    // posted to the player now or, without `startNow`, once the policy files' verdict on
    // the content's data came (`policyCheckDone`); null when the platform makes no stream.
    static LoaderStreamLoader* open(coreplayer::CorePlayer& player, LoaderObject& loader,
                                    const std::string& url, net::URLStream::Request request,
                                    coreplayer::SecurityContext* caller, bool startNow = true);
    void policyCheckDone(bool allowed);

    // The verdict on the URL's check: the transfer opens, held bytes are released, or the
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
    LoaderStreamLoader(LoaderObject& loader, coreplayer::SecurityContext* caller);

    // The stream opened (its first bytes were announced).
    bool m_opened = false;
    // The final URL waits for its verdict: its bytes are kept here meanwhile.
    bool m_held = false;
    std::vector<uint8_t> m_heldBytes;
    bool m_completed = false;
};

}  // namespace Quenvar
