#pragma once
// The native half of a URLRequest: what a request will send, kept as the script gave
// it. The URL is neither trimmed nor resolved here; the loaders resolve it when they
// send. The method is a token the script half has already matched; the native setter
// adds the sandbox rule, so a stored method is always `acceptedForCaller`: any token
// for application content, GET or POST (either case) for other content. The per-request
// options start as every switch on, no user agent and no idle time-out; the script
// constructor then copies URLRequestDefaults' values over them (`setDefaults`). The
// options other than the switches' getters are open to application content only.
// `redirectedUrl`, when not empty, is what a load fetches instead of `url`; it is only
// ever derived from a source request's `responseUrl`, which a finished load writes.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "base/memory/GCMember.h"
#include "vm/core/String.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/SlotStorage.h"

namespace Quenvar {

class URLRequestObject : public ScriptObject {
public:
    URLRequestObject(VTable* vtable, ScriptObject* delegate);

    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // ----- natives
    String* get_url() { return m_url.get(); }
    void set_url(String* value) { m_url = value; }
    Atom get_data() { return m_data.get(); }
    void set_data(Atom value);
    // GET until a method is set.
    String* get_method();
    // The method is GET, in capitals or in small letters.
    bool isGetMethod();
    // TypeError 2007 for null; ArgumentError 2008 naming "method" for a token other
    // content may not use.
    void setMethod(String* method);
    String* get_contentType() { return m_contentType.get(); }
    void set_contentType(String* value) { m_contentType = value; }
    ScriptObject* get_requestHeaders() { return m_requestHeaders.get(); }
    void setRequestHeaders(ScriptObject* headers) { m_requestHeaders = headers; }
    // The 32 bytes as 64 upper-case hexadecimal digits; null without a digest.
    String* get_digest();
    // Null clears the digest; anything but 64 hexadecimal digits (either case) is
    // ArgumentError 2034.
    void set_digest(String* value);
    bool get_followRedirects() { return m_followRedirects; }
    void set_followRedirects(bool value) { m_followRedirects = value; }
    bool get_manageCookies() { return m_manageCookies; }
    void set_manageCookies(bool value) { m_manageCookies = value; }
    bool get_useCache() { return m_useCache; }
    void set_useCache(bool value) { m_useCache = value; }
    bool get_cacheResponse() { return m_cacheResponse; }
    void set_cacheResponse(bool value) { m_cacheResponse = value; }
    bool get_authenticate() { return m_authenticate; }
    void set_authenticate(bool value) { m_authenticate = value; }
    String* get_userAgent() { return m_userAgent.get(); }
    // SecurityError 3205 outside the application sandbox; null stores the platform's
    // default user agent.
    void set_userAgent(String* value);
    double get_idleTimeout() { return m_idleTimeout; }
    // SecurityError 3205 outside the application sandbox.
    void _SetIdleTimeout(double value);
    // TypeError 2007 naming "url" without a URL; a null source clears the redirection;
    // Error 2037 for a source that has not finished a load.
    void useRedirectedURL(URLRequestObject* source, bool wholeURL, Atom pattern, String* replace);

    // ----- what a load reads
    using Digest = std::array<uint8_t, 32>;
    const std::optional<Digest>& digest() const { return m_digestBytes; }
    // The URL a load fetches: the redirected URL when there is one, else the URL, with
    // the data of a GET request appended after "?" (or "&" when the text has a "?").
    // TypeError 2007 naming "url" without a URL.
    std::string urlForLoad();
    // The body a load sends: none without data, nor for a request that is not a POST
    // unless application content made it. A ByteArray gives its bytes (`binary` set);
    // any other value its text, in the system code page when the player asks for it,
    // else UTF-8.
    std::optional<std::string> bodyForLoad(bool& binary);
    // The header block: the content type line (the default form type when none is set),
    // then one line per URLRequestHeader of the list; none without a list. An empty
    // value of a named header is sent as two double quotes. A header the running
    // content may not set is ArgumentError 2096 naming it; a block of 8,192 bytes or
    // more is ArgumentError 2145. `sendContentType` tells whether the content-type line
    // must go out even without a body (a content type was set).
    std::optional<std::string> headerBlockForLoad(bool& sendContentType);
    bool synchronousLoad = false;
    // Made by application content (set with the defaults).
    bool privileged() const { return m_privileged; }
    static constexpr size_t kMaxHeaderBlockBytes = 8192;

    struct Defaults {
        bool followRedirects, manageCookies, authenticate, useCache, cacheResponse;
        double idleTimeout;
        String* userAgent;
    };
    void setDefaults(const Defaults& defaults);
    String* redirectedUrl() { return m_redirectedUrl.get(); }
    // The final URL of the last load made with this request, written by the loader.
    void setResponseUrl(String* url) { m_responseUrl = url; }

    // Whether content of `sandboxType` may send `method` (a token of the method pattern).
    static bool acceptedForCaller(const String* method, int32_t sandboxType);
    // Whether the running code is application-sandbox content (also when no code runs).
    bool callerIsApplicationContent();

private:
    // SecurityError 3205 unless `callerIsApplicationContent`.
    void refuseOutsideTheApplication();

    Zunder::RCMember<String> m_url;
    AtomMember m_data;
    Zunder::RCMember<String> m_method;
    Zunder::RCMember<String> m_contentType;
    Zunder::RCMember<ScriptObject> m_requestHeaders;
    std::optional<Digest> m_digestBytes;
    Zunder::RCMember<String> m_userAgent;
    Zunder::RCMember<String> m_responseUrl;
    Zunder::RCMember<String> m_redirectedUrl;
    double m_idleTimeout = 0;
    bool m_followRedirects = true;
    bool m_manageCookies = true;
    bool m_useCache = true;
    bool m_cacheResponse = true;
    bool m_authenticate = true;
    bool m_privileged = false;
};

}  // namespace Quenvar
