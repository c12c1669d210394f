/*
 * Keeps the state of one transfer that does not depend on the platform: the request, the
 * response's URL and headers, and the decisions on redirects. The platform's subclass calls in as
 * the response arrives, and results go out through m_callback, which release sets to null, so it
 * is tested before use. Redirect targets are judged by the UrlStreamAccess in use, and a policy
 * verdict that comes later finds its stream again through the registry.
 */
#include "net/url/URLStream.h"

#include "base/net/ASyncManager.h"
#include "net/url/UrlOrigin.h"
#include "net/url/UrlStreamAccess.h"
#include "net/url/UrlText.h"

namespace net {

namespace {

class DefaultAccess final : public UrlStreamAccess {
public:
    RedirectAnswer mayRedirect(const URLStream&, const std::string&) override {
        return RedirectAnswer::Allowed;
    }
    // The verdict is given before this call returns, so callers must be ready for their callback
    // to run inside startPolicyCheck.
    void startPolicyCheck(const StreamPolicyRequest&, Verdict verdict) override { verdict(true); }
};

}  // namespace

UrlStreamAccess& UrlStreamAccess::defaultAccess() {
    static DefaultAccess access;
    return access;
}

// m_url is declared before m_requestedUrl and so is initialized first: it copies `url` before the
// other moves it away. Swapping the two declarations would leave m_url with a moved-from string.
URLStream::URLStream(Zunder::ASyncManager& registry, Zunder::NetworkASyncPlayer* player,
                     URLStreamCallback* callback, std::string url)
    : NetworkASync(registry, player), m_callback(callback), m_url(url), m_requestedUrl(std::move(url)) {
    method = "GET";
}

URLStream::~URLStream() = default;

UrlStreamAccess& URLStream::access() const {
    return m_access ? *m_access : UrlStreamAccess::defaultAccess();
}

void URLStream::cancelCallback() {
    if (URLStreamCallback* callback = m_callback) callback->onError();
}

void URLStream::setRequest(Request request) {
    const bool hasMethod = !request.method.empty();
    const bool isGet = hasMethod && equalsAsciiNoCase(request.method, "GET");
    const bool isPost = hasMethod && equalsAsciiNoCase(request.method, "POST");
    const bool binaryBody = !isGet && request.binaryBody;
    if (isGet) request.body.clear();
    if (!hasMethod || isGet || isPost) {
        // A "post" request with a text body becomes "GET" for version 7 and "POST" for version 8;
        // a binary body without a method is "POST" in both.
        const bool post = request.playerSwfVersion < 8 ? binaryBody : binaryBody || isPost;
        request.method = post ? "POST" : "GET";
    }
    m_security = std::move(request.security);
    // Assigns the settings part alone. The method must be settled by now, and `security`, which
    // belongs to Request, is moved separately above.
    static_cast<URLRequestSettings&>(*this) = std::move(request);
    m_requestSet = true;
}

bool URLStream::setCurrentUrl(const std::string& text) {
    m_currentUrl = text;
    // The location is stored before the client is asked, so currentUrl() already answers with it
    // during the call. A released stream answers false, which stops the transfer.
    return m_callback ? m_callback->onUrlChanged(text) : false;
}

void URLStream::setResponseHeaders(const HttpHeaders& headers) {
    m_responseHeaders = headers;
    if (m_callback) m_callback->onResponseHeaders();
}

bool URLStream::applyRedirectStatus(int32_t status) {
    if (status != 307 && equalsAsciiNoCase(method, "POST")) {
        method = "GET";
        body.clear();
        return true;
    }
    if (equalsAsciiNoCase(method, "GET") || equalsAsciiNoCase(method, "HEAD")) {
        body.clear();
        return true;
    }
    return false;
}

// Only a web target is asked about. A target refused for its custom headers alone waits
// for the policy check of those headers; any other refusal ends the transfer.
bool URLStream::checkRedirect(const std::string& target) {
    using RedirectAnswer = UrlStreamAccess::RedirectAnswer;
    const RedirectAnswer answer =
        isWebSchemeUrl(target) ? access().mayRedirect(*this, target) : RedirectAnswer::Refused;
    if (answer == RedirectAnswer::Allowed) {
        m_url = target;
        resend(true);
        return true;
    }
    // headerText begins with the content-type line, which is no custom header and is dropped; a
    // request with that line alone has nothing to check.
    const HttpHeaders customHeaders(headerText.value_or(std::string()), HttpHeaders::kWithoutFirstLine);
    if (answer == RedirectAnswer::NeedsHeaderCheck && m_security && customHeaders.hasHeaders()) {
        StreamPolicyRequest check;
        check.url = target;
        check.context = m_security->context;
        check.operationId = id();
        check.redirect = true;
        check.headerNames = customHeaders.getHeaderNames();
        Zunder::ASyncManager& operations = registry();
        const int64_t operationId = id();
        // The callback holds the operation id instead of `this`, because the stream may be deleted
        // before the verdict comes; findById then gives null and the verdict is ignored. The
        // registry is held by reference and must outlive the check.
        access().startPolicyCheck(check, [&operations, operationId, target](bool allowed) {
            if (auto* stream = static_cast<URLStream*>(operations.findById(operationId)))
                stream->onRedirectVerdict(target, allowed);
        });
        // The verdict may already have run inside startPolicyCheck, and the client may have
        // released the stream during it.
        return !cancelled();
    }
    if (m_callback) m_callback->onError();
    return false;
}

void URLStream::onRedirectVerdict(const std::string& target, bool allowed) {
    if (allowed) {
        m_url = target;
        resend(true);
        return;
    }
    resend(false);
    if (m_callback) m_callback->onAccessDenied(target);
    // Tested again because the client may call release from onAccessDenied, which sets m_callback
    // to null.
    if (m_callback) m_callback->onError();
}

// The client stays owned: a message already running may still be on its way out of it.
void URLStream::release() {
    // Cleared before cancel, so whatever the cancellation sets off finds no client to call. A
    // second release changes nothing.
    m_callback = nullptr;
    if (!cancelled()) cancel();
}

}  // namespace net
