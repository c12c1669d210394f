#include "api/net/RemotingStreamLoader.h"

#include <utility>

#include "api/net/NetConnectionObject.h"
#include "net/url/URLStreamLoader.h"
#include "net/url/UrlStreamSecurity.h"
#include "net/url/UrlText.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerErrorId.h"

namespace Quenvar {

RemotingStreamLoader* RemotingStreamLoader::open(coreplayer::CorePlayer& player, NetConnectionObject& object,
                                                 net::RemotingChannel& channel, const std::string& url,
                                                 std::vector<uint8_t> body,
                                                 coreplayer::SecurityContext* caller) {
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
    std::unique_ptr<RemotingStreamLoader> loader(new RemotingStreamLoader(object, channel, caller));
    loader->m_verdictsAwaited = 1;
    return openRequest(player, std::move(loader), url, std::move(request), true);
}

RemotingStreamLoader::RemotingStreamLoader(NetConnectionObject& object, net::RemotingChannel& channel,
                                           coreplayer::SecurityContext* caller)
    : CheckedStreamLoader(object, caller), m_channel(&channel) {}

void RemotingStreamLoader::onVerdict(bool allowed, bool coveredHeaders, const std::string& url) {
    if (!m_object) return;
    if (!allowed) {
        m_object->remotingRefused(coveredHeaders ? coreplayer::PlayerErrorId::CannotSendHeaders
                                                 : coreplayer::PlayerErrorId::CannotLoadData,
                                  callerUrl(), url);
        detach();
        return;
    }
    if (m_verdictsAwaited > 0) --m_verdictsAwaited;
    openTransfer();
    deliverWhenReady();
}

bool RemotingStreamLoader::onOpen() {
    return m_object && !m_stream->cancelled();
}

// The final URL of a response: its answer waits for the verdict on it.
bool RemotingStreamLoader::onUrlChanged(const std::string& url) {
    std::string text;
    if (const FinalUrl step = finalUrl(url, text); step != FinalUrl::kCheck) return step == FinalUrl::kPass;
    ++m_verdictsAwaited;
    startPolicyCheck(text);
    return !m_stream->cancelled();
}

void RemotingStreamLoader::onData(const uint8_t* bytes, int32_t count) {
    if (m_object && count > 0 && !m_stream->cancelled())
        m_answer.insert(m_answer.end(), bytes, bytes + count);
}

void RemotingStreamLoader::onComplete() {
    if (!m_object) return;
    m_completed = true;
    deliverWhenReady();
}

void RemotingStreamLoader::deliverWhenReady() {
    if (!m_object || !m_completed || m_verdictsAwaited > 0) return;
    NetConnectionObject* object = m_object;
    net::RemotingChannel* channel = m_channel;
    const std::vector<uint8_t> answer = std::move(m_answer);
    const int32_t status = m_stream->httpStatus;
    const bool succeeded = m_stream->isSuccessStatus();
    detach();
    if (succeeded)
        object->remotingAnswered(channel, answer);
    else
        object->remotingFailed(channel, status);
}

void RemotingStreamLoader::onError() {
    if (!m_object) return;
    NetConnectionObject* object = m_object;
    net::RemotingChannel* channel = m_channel;
    const int32_t status = m_stream->httpStatus;
    detach();
    object->remotingFailed(channel, status == 0 ? std::nullopt : std::optional<int32_t>(status));
}

void RemotingStreamLoader::onAccessDenied(const std::string& url) {
    if (!m_object) return;
    m_object->remotingRefused(coreplayer::PlayerErrorId::CannotSendHeaders, callerUrl(), url);
    detach();
}

}  // namespace Quenvar
