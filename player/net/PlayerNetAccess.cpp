/*
 * Answers access questions for running transfers from the requester's security context, and
 * fetches policy files for the policy file manager. A redirect is judged by its URL first, then by
 * whether custom headers would reach another origin. A policy file load builds a `Transfer`,
 * connects it to a stream and gives the stream ownership of it before opening. The stream's
 * callbacks then collect the response until a single answer goes to the manager and the stream is
 * released.
 */
#include "player/net/PlayerNetAccess.h"

#include <memory>
#include <utility>

#include "avm1/actions/ActionList.h"
#include "net/security/UrlPolicyCheck.h"
#include "net/url/HttpHeaders.h"
#include "net/url/URLStream.h"
#include "net/url/UrlOrigin.h"
#include "net/url/UrlText.h"
#include "player/core/CorePlayer.h"

namespace coreplayer {

net::UrlAccessEnvironment urlAccessEnvironmentOf(const CorePlayer& player) {
    net::UrlAccessEnvironment environment;
    environment.networkingMode = player.getNetworkingMode();
    // The override in the globals makes every action count as the user's; the player may have no
    // globals yet, hence the null test.
    environment.userInitiated =
        player.userActionInProgress || (player.globals() && player.globals()->overrideUserInvokedActions);
    return environment;
}

net::UrlStreamAccess::RedirectAnswer PlayerUrlStreamAccess::mayRedirect(const net::URLStream& stream,
                                                                        const std::string& target) {
    const net::UrlStreamSecurity* security = stream.security();
    const SecurityContext* context = security ? security->context : nullptr;
    // Without a requester's context there is nothing to check against, so the redirect is allowed
    // at once.
    if (!context) return RedirectAnswer::Allowed;
    if (net::VantorSecurity::checkUrlAccess(target, context, urlAccessEnvironmentOf(m_player),
                                            net::UrlAccessMode::DataRead, false) != net::kAccessAllowed)
        return RedirectAnswer::Refused;
    const net::HttpHeaders custom(stream.headerText.value_or(std::string()),
                                  net::HttpHeaders::kWithoutFirstLine);
    // The target is compared with the requester's origin, not with the URL that redirected, so a
    // redirect back to the requester's own origin keeps its headers without a further check.
    if (!custom.hasHeaders() ||
        net::equalsAsciiNoCase(net::originKey(target, true), net::originKey(context->url, true)))
        return RedirectAnswer::Allowed;
    return RedirectAnswer::NeedsHeaderCheck;
}

void PlayerUrlStreamAccess::startPolicyCheck(const net::StreamPolicyRequest& request, Verdict verdict) {
    const SecurityContext* context = request.context;
    // The verdict can run before this method returns, here and when there is no manager, so a
    // caller must be ready for it at the call.
    if (!context) return verdict(true);
    auto check = std::make_unique<net::UrlPolicyCheck>();
    check->requesterUrl = context->url;
    check->requesterSandbox = context->sandboxType;
    check->targetUrl = request.url;
    // A header check asks only about the headers; a redirect's data is checked at its
    // final URL like every response's.
    check->wantsData = !request.redirect;
    check->wantsHeaders = request.redirect;
    check->headerNames = request.headerNames;
    check->callback = std::move(verdict);
    // Without the registry no policy file can load: what needs one is refused.
    net::PolicyFileManager* manager = m_player.policyFileManager();
    if (!manager) {
        // `verdict` was moved into the check, so the callback has to be taken back from there.
        auto callback = std::move(check->callback);
        return callback(false);
    }
    net::VantorSecurity::checkRequest(std::move(check), *manager);
}

// One policy file's transfer, owned by its stream. It keeps what arrives up to one byte
// past the manager's limit, so that an oversized file is told apart and refused.
class PlayerPolicyFetcher::Transfer final : public net::URLStreamCallback {
public:
    Transfer(CorePlayer& player, std::string url) : m_player(player), m_url(std::move(url)) {}
    void attach(net::URLStream& stream) { m_stream = &stream; }

    bool onOpen() override { return true; }
    bool onUrlChanged(const std::string& url) override {
        m_finalUrl = url;
        return true;
    }
    void onContentLength(int64_t) override {}
    void onResponseHeaders() override {
        // The headers are copied now because the answer may come later; a response without header
        // text leaves an empty string.
        const std::optional<net::HttpHeaders>& headers = m_stream->responseHeaders();
        m_headers = headers && headers->text() ? *headers->text() : std::string();
    }
    void onData(const uint8_t* bytes, int32_t count) override {
        if (m_done || count <= 0) return;
        // The kept size never exceeds the limit plus one, so the subtraction cannot wrap. With 10
        // bytes left below the limit and 50 arriving, `room` is 11: the data ends one byte over
        // the limit and the answer goes out at once.
        const size_t room = net::PolicyFileManager::kHttpFileLimit + 1 - m_data.size();
        m_data.append(reinterpret_cast<const char*>(bytes), std::min(size_t(count), room));
        if (m_data.size() > net::PolicyFileManager::kHttpFileLimit) answer(true);
    }
    void onComplete() override {
        // A status of 0 counts as success, as do 200 to 399; 404 reports a failure.
        const int32_t status = m_stream->httpStatus;
        answer(status == 0 || (status >= 200 && status <= 399));
    }
    void onError() override { answer(false); }
    // A stream that did not start answers as a failure, unless it told of its end already.
    void failUnlessAnswered() { answer(false); }

private:
    void answer(bool success) {
        if (m_done) return;
        // Set before the manager is called, so that a callback arriving during that call cannot
        // answer or release the stream a second time.
        m_done = true;
        net::URLStream* stream = m_stream;
        net::PolicyFileManager* manager = m_player.closing ? nullptr : m_player.policyFileManager();
        if (manager)
            manager->onHttpPolicyLoaded(m_url, m_finalUrl.empty() ? m_url : m_finalUrl, success, m_data,
                                        m_headers);
        // The stream owns this object, so releasing it comes last and no member is touched
        // afterwards. It happens even when the player is closing and no manager was told.
        stream->release();
    }

    CorePlayer& m_player;
    net::URLStream* m_stream = nullptr;
    std::string m_url, m_finalUrl, m_headers, m_data;
    bool m_done = false;
};

void PlayerPolicyFetcher::fetch(const std::string& url) {
    auto transfer = std::make_unique<Transfer>(m_player, url);
    net::URLStream* stream = m_player.closing ? nullptr : m_player.createURLStream(*transfer, url);
    if (!stream) {
        if (net::PolicyFileManager* manager = m_player.policyFileManager())
            manager->onHttpPolicyLoaded(url, url, false, {}, {});
        return;
    }
    // `transfer` is empty once the stream adopts it, so a reference is kept. The stream is
    // attached before opening because the callbacks read its headers and status through
    // `m_stream`.
    Transfer& made = *transfer;
    made.attach(*stream);
    net::URLStream::Request request;
    request.playerSwfVersion = m_player.getEffectiveSwfVersion();
    stream->setRequest(std::move(request));
    stream->setAccess(&m_player.streamAccess());
    stream->adoptClient(std::move(transfer));
    if (!stream->open()) made.failUnlessAnswered();
}

}  // namespace coreplayer
