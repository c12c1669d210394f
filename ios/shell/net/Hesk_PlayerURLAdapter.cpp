#include "ios/shell/net/Hesk_PlayerURLAdapter.h"

#include <strings.h>

#include "avm1/actions/ActionList.h"
#include "ios/shell/net/CocoaURLStreamProvider.h"
#include "net/url/HttpHeaders.h"

namespace ios {

namespace {

// The requester may send custom headers wherever a redirect leads: application or
// runtime content.
bool mayCarryCustomHeaders(const net::URLStream& stream) {
    const net::UrlStreamSecurity* security = stream.security();
    if (!security || !security->context) return false;
    const int32_t sandbox = security->context->sandboxType;
    return sandbox == coreplayer::SecurityContext::kApplication ||
           sandbox == coreplayer::SecurityContext::kRuntime;
}

}  // namespace

void Hesk_PlayerURLAdapter::setCredentialsWithUser_andPassword(std::string user, std::string password) {
    m_user = std::move(user);
    m_password = std::move(password);
}

void Hesk_PlayerURLAdapter::postResponse(const host::NSHTTPURLResponse& response) {
    if (m_stream)
        m_stream->post([response](CocoaURLStreamProvider& stream) { stream.deliverResponse(response); });
}

void Hesk_PlayerURLAdapter::postFinish() {
    if (!m_stream) return;
    m_stream->post([](CocoaURLStreamProvider& stream) { stream.deliverNetworkFinish(); });
    m_stream->markIdle();
}

void Hesk_PlayerURLAdapter::postError(int32_t code) {
    if (!m_stream) return;
    m_stream->post([code](CocoaURLStreamProvider& stream) { stream.deliverNetworkError(code); });
    m_stream->markIdle();
}

std::optional<host::NSURLRequest> Hesk_PlayerURLAdapter::connection_willSendRequest_redirectResponse(
    host::NSURLConnection& connection, const host::NSURLRequest& request,
    const host::NSHTTPURLResponse* redirectResponse) {
    if (!m_stream) {
        connection.cancel();
        return std::nullopt;
    }
    if (!redirectResponse || request.URL().empty()) return request;
    if (!m_stream->followRedirects) {
        connection_didReceiveResponse(connection, *redirectResponse);
        connectionDidFinishLoading(connection);
        connection.cancel();
        return request;
    }
    // The hops are counted over the whole transfer, across the requests a checked
    // redirect issues anew, so no chain of them runs on without end.
    if (!m_stream->countRedirect()) {
        connection.cancel();
        postError(host::NSURLErrorHTTPTooManyRedirects);
        return std::nullopt;
    }
    m_stream->httpStatus = redirectResponse->statusCode();
    const net::HttpHeaders customHeaders(m_stream->headerText.value_or(std::string()),
                                         net::HttpHeaders::kWithoutFirstLine);
    if (customHeaders.hasHeaders() && !mayCarryCustomHeaders(*m_stream)) {
        connection.cancel();
        m_stream->checkRedirect(request.URL());
        return std::nullopt;
    }
    if (!m_stream->applyRedirectStatus(m_stream->httpStatus)) return std::nullopt;
    host::NSMutableURLRequest followed(request);
    followed.setHTTPMethod(m_stream->method);
    followed.setHTTPBody(m_stream->body);
    return followed;
}

void Hesk_PlayerURLAdapter::connection_didReceiveAuthenticationChallenge(
    host::NSURLConnection&, const host::NSURLAuthenticationChallenge& challenge) {
    m_lastAuthenticationResponse = challenge.failureResponse();
    host::NSURLAuthenticationChallengeSender* sender = challenge.sender();
    const host::NSURLProtectionSpace& space = challenge.protectionSpace();
    const bool serverTrust =
        strcasecmp(space.authenticationMethod().c_str(), host::NSURLAuthenticationMethodServerTrust) == 0;
    if (m_stream && m_stream->authenticate && m_user && m_password && challenge.previousFailureCount() == 0 &&
        !serverTrust && m_stream->isRequestedOrigin(space)) {
        sender->useCredential_forAuthenticationChallenge(
            host::NSURLCredential(*m_user, *m_password, host::NSURLCredentialPersistenceForSession),
            challenge);
        return;
    }
    // No credentials dialog is shown on this platform.
    sender->cancelAuthenticationChallenge(challenge);
}

void Hesk_PlayerURLAdapter::connection_didReceiveResponse(host::NSURLConnection&,
                                                          const host::NSHTTPURLResponse& response) {
    postResponse(response);
}

void Hesk_PlayerURLAdapter::connection_didReceiveData(host::NSURLConnection& connection,
                                                      const std::string& data) {
    if (!m_stream) return;
    m_stream->post([data](CocoaURLStreamProvider& stream) { stream.deliverNetworkData(data); });
    m_stream->noteBytesInFlight(connection, data.size());
}

void Hesk_PlayerURLAdapter::connectionDidFinishLoading(host::NSURLConnection&) {
    postFinish();
}

// A cancelled challenge fails the connection: the 401 that asked is posted first, so the
// transfer ends with its status.
void Hesk_PlayerURLAdapter::connection_didFailWithError(host::NSURLConnection&, const host::NSError& error) {
    if (error.code == host::NSURLErrorUserCancelledAuthentication && m_lastAuthenticationResponse) {
        postResponse(*m_lastAuthenticationResponse);
        m_lastAuthenticationResponse.reset();
    }
    postError(error.code);
}

}  // namespace ios
