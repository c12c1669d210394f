#pragma once
// The transfer of one HTTP remoting batch of a script NetConnection: the packet is
// posted to the gateway through the player's stream, behind the same policy checks as a
// URLStream's load (the gateway URL first, then every final URL of the response, whose
// answer waits for the verdict). The answer packet, or the failure, goes to the
// connection's core for the channel that sent the batch (the ownership and lifetimes are
// ObjectStreamLoader's). `Owner` is the script VM's NetConnectionObject or the legacy
// runtime's connection core: it has remotingAnswered, remotingFailed, remotingRefused
// and loaderGone.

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

namespace net {
class RemotingChannel;
}

namespace Quenvar {

template <class Owner>
class RemotingStreamLoaderOf final : public CheckedStreamLoader<RemotingStreamLoaderOf<Owner>, Owner> {
    using Base = CheckedStreamLoader<RemotingStreamLoaderOf<Owner>, Owner>;

public:
    // The request kind of a remoting packet.
    static constexpr uint32_t kRemotingRequestKind = 0x282;

    // The loader posting `body` to `url` for the channel, its start posted to the player;
    // null when the platform makes no stream.
    static RemotingStreamLoaderOf* open(coreplayer::CorePlayer& player, Owner& object,
                                        net::RemotingChannel& channel, const std::string& url,
                                        std::vector<uint8_t> body, coreplayer::SecurityContext* caller);

    net::RemotingChannel* channel() const { return m_channel; }

    void onVerdict(bool allowed, bool coveredHeaders, const std::string& url);

    bool onOpen() override;
    bool onUrlChanged(const std::string& url) override;
    void onContentLength(int64_t) override {}
    void onData(const uint8_t* bytes, int32_t count) override;
    void onComplete() override;
    void onError() override;
    void onAccessDenied(const std::string& url) override;

private:
    RemotingStreamLoaderOf(Owner& object, net::RemotingChannel& channel, coreplayer::SecurityContext* caller);
    // The answer goes once it is complete and every verdict on its URLs allowed it.
    void deliverWhenReady();

    net::RemotingChannel* const m_channel;
    std::vector<uint8_t> m_answer;
    uint32_t m_verdictsAwaited = 0;
    bool m_completed = false;
};

class NetConnectionObject;
using RemotingStreamLoader = RemotingStreamLoaderOf<NetConnectionObject>;

}  // namespace Quenvar
