/*
 * Posts a remoting request body to a URL and hands the whole response to the owning connection
 * object. The start message asks for a policy verdict; an allowing one opens the transfer, data is
 * gathered in memory, and delivery waits until the transfer is complete and no verdict is
 * outstanding. Each ending detaches the loader, which clears m_object, and the callbacks test that
 * pointer first, so later events are ignored.
 */
#include "api/net/RemotingStreamLoader.h"

#include <utility>

#include "api/net/NetConnectionObject.h"
#include "avm1/natives/LegacyNetConnection.h"
#include "net/url/URLStreamLoader.h"
#include "net/url/UrlStreamSecurity.h"
#include "net/url/UrlText.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerErrorId.h"

namespace Quenvar {

template <class Owner>
RemotingStreamLoaderOf<Owner>* RemotingStreamLoaderOf<Owner>::open(
    coreplayer::CorePlayer& player, Owner& object, net::RemotingChannel& channel, const std::string& url,
    std::vector<uint8_t> body, coreplayer::SecurityContext* caller) {
    net::URLStream::Request request;
    request.method = "POST";
    request.body.assign(body.begin(), body.end());
    request.binaryBody = true;
    request.headerText = "application/x-ztq\r\n";
    request.kindFlags = kRemotingRequestKind;
    request.security = std::make_unique<net::UrlStreamSecurity>();
    request.security->context = caller;
    request.security->checkKind = 1;
    request.playerSwfVersion = caller ? caller->swfVersion : 0;
    std::unique_ptr<RemotingStreamLoaderOf> loader(new RemotingStreamLoaderOf(object, channel, caller));
    // Counts the verdict on the request URL itself, which begin() asks for. With one checked final
    // URL the count runs 1, 0 as the transfer opens, 1 in onUrlChanged, and 0 again when that
    // verdict allows.
    loader->m_verdictsAwaited = 1;
    return Base::openRequest(player, std::move(loader), url, std::move(request), true);
}

template <class Owner>
RemotingStreamLoaderOf<Owner>::RemotingStreamLoaderOf(Owner& object, net::RemotingChannel& channel,
                                                      coreplayer::SecurityContext* caller)
    : Base(object, caller), m_channel(&channel) {}

template <class Owner>
void RemotingStreamLoaderOf<Owner>::onVerdict(bool allowed, bool coveredHeaders, const std::string& url) {
    if (!this->m_object) return;
    if (!allowed) {
        // Reported before detach, which clears m_object.
        this->m_object->remotingRefused(coveredHeaders ? coreplayer::PlayerErrorId::CannotSendHeaders
                                                       : coreplayer::PlayerErrorId::CannotLoadData,
                                        this->callerUrl(), url);
        this->detach();
        return;
    }
    if (this->m_verdictsAwaited > 0) --this->m_verdictsAwaited;
    this->openTransfer();
    // The transfer may have completed while this verdict was pending, and then no later event
    // would deliver the answer.
    this->deliverWhenReady();
}

template <class Owner>
bool RemotingStreamLoaderOf<Owner>::onOpen() {
    return this->m_object && !this->m_stream->cancelled();
}

// The final URL of a response: its answer waits for the verdict on it.
template <class Owner>
bool RemotingStreamLoaderOf<Owner>::onUrlChanged(const std::string& url) {
    std::string text;
    using FinalUrl = typename Base::FinalUrl;
    if (const FinalUrl step = this->finalUrl(url, text); step != FinalUrl::kCheck)
        return step == FinalUrl::kPass;
    // Counted before the check starts: if the verdict arrived inside the call, counting afterwards
    // would leave the count at 1 and the answer undelivered.
    ++this->m_verdictsAwaited;
    this->startPolicyCheck(text);
    return !this->m_stream->cancelled();
}

template <class Owner>
void RemotingStreamLoaderOf<Owner>::onData(const uint8_t* bytes, int32_t count) {
    if (this->m_object && count > 0 && !this->m_stream->cancelled())
        this->m_answer.insert(this->m_answer.end(), bytes, bytes + count);
}

template <class Owner>
void RemotingStreamLoaderOf<Owner>::onComplete() {
    if (!this->m_object) return;
    this->m_completed = true;
    this->deliverWhenReady();
}

template <class Owner>
void RemotingStreamLoaderOf<Owner>::deliverWhenReady() {
    // Called from both onComplete and onVerdict, so whichever comes last delivers.
    if (!this->m_object || !this->m_completed || this->m_verdictsAwaited > 0) return;
    // Everything needed is copied to locals first, because detach clears m_object and releases the
    // stream that owns this loader. No member is touched after it.
    Owner* object = this->m_object;
    net::RemotingChannel* channel = this->m_channel;
    const std::vector<uint8_t> answer = std::move(this->m_answer);
    const int32_t status = this->m_stream->httpStatus;
    const bool succeeded = this->m_stream->isSuccessStatus();
    this->detach();
    if (succeeded)
        object->remotingAnswered(channel, answer);
    else
        object->remotingFailed(channel, status);
}

template <class Owner>
void RemotingStreamLoaderOf<Owner>::onError() {
    if (!this->m_object) return;
    Owner* object = this->m_object;
    net::RemotingChannel* channel = this->m_channel;
    const int32_t status = this->m_stream->httpStatus;
    this->detach();
    // Status 0 means no HTTP response was seen and is passed as no value; a 404 is passed as 404.
    object->remotingFailed(channel, status == 0 ? std::nullopt : std::optional<int32_t>(status));
}

template <class Owner>
void RemotingStreamLoaderOf<Owner>::onAccessDenied(const std::string& url) {
    if (!this->m_object) return;
    this->m_object->remotingRefused(coreplayer::PlayerErrorId::CannotSendHeaders, this->callerUrl(), url);
    this->detach();
}

// The member templates are defined in this source file, so a new owner type needs its own
// instantiation here or it will not link.
template class RemotingStreamLoaderOf<NetConnectionObject>;
template class RemotingStreamLoaderOf<avm1::LegacyNetConnection>;

}  // namespace Quenvar
