#pragma once
// One URL transfer, as the platform carries it: the platform's stream (a subclass) reads
// the bytes and reports them, in order, to the loader's `URLStreamCallback` on the
// loader's thread.
//
// A stream is an asynchronous operation, so the registry owns it: it deletes the stream
// once the stream is finished (idle and cancelled). The stream in turn owns the client
// it was made for (`adoptClient`), so a client lives as long as anything may call it.
// `release` ends the client's use of the stream: the client is no longer called, and
// the stream is cancelled, to be deleted once its work in flight has ended.
//
// The request (`setRequest`) and the response's status, headers and final URL are
// written on the loader's thread only. A redirect the platform meets is followed, at
// most kMaximumRedirects times over the whole transfer, only when `applyRedirectStatus`
// allows its method and `checkRedirect` its target; a refused target that would carry
// custom headers waits for a policy check, whose verdict finds the stream again by its
// operation id.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/net/NetworkASync.h"
#include "base/net/NetworkASyncClient.h"
#include "base/net/NetworkASyncOwnerObject.h"
#include "net/url/HttpHeaders.h"
#include "net/url/UrlStreamSecurity.h"

namespace net {

class UrlStreamAccess;

// The loader's side of a transfer. For a network URL: `onOpen` (its answer not used),
// then on each response `onContentLength`, `onResponseHeaders` and `onUrlChanged` with
// the final URL (false stops the transfer), `onData` for each chunk, and then one of
// `onComplete` or `onError`. For a local file `onUrlChanged` comes first, then
// `onOpen` (false stops it), the length, the data and the end. `onAccessDenied` names a
// redirect target a policy check refused, before the `onError` that ends the transfer.
//
// To the registry the client answers as a `NetworkASyncClient`: the object it belongs to
// (none unless the loader says), whether it stays when a movie level goes (yes unless the
// loader says), and `close`, which ends its use of the stream without telling anything
// (nothing unless the loader says). The registry closes the clients of a movie that goes
// and of a player that shuts down.
class URLStreamCallback : public Zunder::NetworkASyncClient {
public:
    ~URLStreamCallback() override = default;
    const void* owner() const override { return nullptr; }
    bool query() override { return true; }
    void close() override {}
    virtual bool onOpen() = 0;
    virtual bool onUrlChanged(const std::string& url) = 0;
    virtual void onContentLength(int64_t length) = 0;
    virtual void onResponseHeaders() {}
    virtual void onData(const uint8_t* bytes, int32_t count) = 0;
    virtual void onComplete() = 0;
    virtual void onError() = 0;
    virtual void onAccessDenied(const std::string& /*url*/) {}
};

// The request as the stream sends it.
struct URLRequestSettings {
    // Empty until a request is set: "GET".
    std::string method;
    std::string body;
    // The content type, then one "Name: value" line per header; none without headers.
    std::optional<std::string> headerText;
    uint32_t kindFlags = 0;
    // None for the platform's own.
    std::optional<std::string> userAgent;
    bool manageCookies = true;
    bool followRedirects = true;
    bool useCache = true;
    bool cacheResponse = true;
    bool authenticate = true;
    // The caller waits for the whole transfer: the stream reads it inside `open`.
    bool synchronous = false;
    bool privileged = false;
    // Milliseconds without data before the transfer fails; none when not given.
    std::optional<double> idleTimeout;
    std::string username;
    std::string password;
    // The requester listens for response statuses: data and completion come whatever
    // the status.
    bool hasResponseStatusListener = false;
    // The content-type line is sent even without a body.
    bool sendContentType = false;
};

class URLStream : public Zunder::NetworkASync,
                  public Zunder::NetworkASyncOwnerObject,
                  public URLRequestSettings {
public:
    static constexpr int32_t kMaximumRedirects = 20;
    // The request-kind bit of a body in the binary message format.
    static constexpr uint32_t kAmfBodyKind = 0x200;

    // What a loader asks for. Without a method the body decides (see `setRequest`).
    struct Request : URLRequestSettings {
        // The body was given as bytes with a length, not as text.
        bool binaryBody = false;
        std::unique_ptr<UrlStreamSecurity> security;
        // The content version of the player, which picks the method of old content.
        int32_t playerSwfVersion = 0;
    };

    URLStream(Zunder::ASyncManager& registry, Zunder::NetworkASyncPlayer* player, URLStreamCallback* callback,
              std::string url);
    ~URLStream() override;

    // Starts the transfer: true when it started or already completed.
    virtual bool open() = 0;
    // Issues the request again after a redirect decision; with `follow` clear the
    // transfer ends as the redirect response left it. True unless a new request failed
    // to start.
    virtual bool resend(bool /*follow*/) { return true; }
    // Stops reading from the transfer while the client holds what it already has, and
    // reads on once it asks again.
    virtual void setReadingPaused(bool /*paused*/) {}
    // Ends the transfer unsuccessfully, telling the client.
    void close() override { cancelCallback(); }
    virtual void cancelCallback();
    // The registry reaches the stream's client through the stream.
    Zunder::NetworkASyncOwnerObject* getOwnerObject() override { return this; }
    Zunder::NetworkASyncClient* client() override { return m_callback; }

    // Stores the request. A "GET" sends no body. Without a method, or with "GET" or
    // "POST" in any case, the method is "POST" for a binary body or a "POST" request and
    // "GET" otherwise; content older than version 8 posts only a binary body. Any other
    // method is kept as given.
    void setRequest(Request request);

    // Keeps `text` as the current location and answers the client's `onUrlChanged`.
    bool setCurrentUrl(const std::string& text);
    // Keeps the response's header block and tells the client.
    void setResponseHeaders(const HttpHeaders& headers);
    // The method a redirect with `status` re-issues: a 307 keeps "POST" and its body and
    // is not followed (false); any other status turns "POST" into "GET" without a body;
    // "GET" and "HEAD" lose their body; another method keeps it and is not followed.
    bool applyRedirectStatus(int32_t status);
    // Status 0 (none yet) or 200 to 299.
    bool isSuccessStatus() const { return httpStatus == 0 || (httpStatus >= 200 && httpStatus <= 299); }
    // Counts one redirect hop of the transfer; false once there were more than
    // kMaximumRedirects.
    bool countRedirect() { return ++m_redirects <= kMaximumRedirects; }
    // Decides a redirect to `target` that the platform would follow. Allowed: it becomes
    // the URL and is resent (true). Refused with custom headers: a policy check decides
    // later (true unless cancelled). Refused otherwise: the client's `onError` (false).
    bool checkRedirect(const std::string& target);

    void adoptClient(std::unique_ptr<URLStreamCallback> client) { m_client = std::move(client); }
    void release();

    // The URL being fetched, replaced when a redirect is followed.
    const std::string& url() const { return m_url; }
    void setUrl(std::string url) { m_url = std::move(url); }
    // The URL as requested.
    const std::string& requestedUrl() const { return m_requestedUrl; }
    const std::string& currentUrl() const { return m_currentUrl; }
    // The client still to be told of the transfer; null once released.
    URLStreamCallback* callback() const { return m_callback; }
    const UrlStreamSecurity* security() const { return m_security.get(); }
    // The decisions of redirect targets and policy checks; the player's default unless
    // the loader gave others.
    UrlStreamAccess& access() const;
    void setAccess(UrlStreamAccess* access) { m_access = access; }
    bool requestSet() const { return m_requestSet; }
    const std::optional<HttpHeaders>& responseHeaders() const { return m_responseHeaders; }

    // The version of the content that asked for the transfer.
    int32_t contentVersion = 0;
    // The HTTP status of the last response; 0 before one.
    int32_t httpStatus = 0;

private:
    void onRedirectVerdict(const std::string& target, bool allowed);

    URLStreamCallback* m_callback;
    std::unique_ptr<URLStreamCallback> m_client;
    std::string m_url;
    std::string m_requestedUrl;
    std::string m_currentUrl;
    std::unique_ptr<UrlStreamSecurity> m_security;
    std::optional<HttpHeaders> m_responseHeaders;
    UrlStreamAccess* m_access = nullptr;
    bool m_requestSet = false;
    int32_t m_redirects = 0;
};

}  // namespace net
