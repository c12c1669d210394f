#include "api/net/URLRequestObject.h"

#include <string>

#include "api/net/URLRequestDefaultsClass.h"
#include "avm1/actions/ActionList.h"
#include "display/swf/ScriptPlayer.h"
#include "net/url/UrlResolution.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "vm/builtins/strings/StringClass.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"

namespace Quenvar {

using coreplayer::SecurityContext;
using coreplayer::PlayerErrorId::ApplicationFeatureOnly;
using coreplayer::PlayerErrorId::CallsOutOfSequence;
using coreplayer::PlayerErrorId::InvalidEnumeration;
using coreplayer::PlayerErrorId::NullParameter;

URLRequestObject::URLRequestObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

bool URLRequestObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_url);
    gc->traceAtom(m_data.get());
    gc->traceObjectPointer(m_method);
    gc->traceObjectPointer(m_contentType);
    gc->traceObjectPointer(m_requestHeaders);
    gc->traceObjectPointer(m_digest);
    gc->traceObjectPointer(m_userAgent);
    gc->traceObjectPointer(m_responseUrl);
    gc->traceObjectPointer(m_redirectedUrl);
    return ScriptObject::gcTrace(gc, cursor);
}

void URLRequestObject::set_data(Atom value) {
    AvmCore::atomWriteBarrier(core()->gc, this, reinterpret_cast<Atom*>(&m_data), value);
}

String* URLRequestObject::get_method() {
    return m_method ? m_method.get() : core()->internStringLatin1("GET");
}

bool URLRequestObject::acceptedForCaller(const String* method, int32_t sandboxType) {
    if (sandboxType == SecurityContext::kApplication) return true;
    return method->equalsLatin1("GET") || method->equalsLatin1("get") || method->equalsLatin1("POST") ||
           method->equalsLatin1("post");
}

bool URLRequestObject::callerIsApplicationContent() {
    auto* playerToplevel = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel());
    const SecurityContext* caller = playerToplevel ? playerToplevel->getCallerSecurityContext() : nullptr;
    return !caller || caller->sandboxType == SecurityContext::kApplication;
}

void URLRequestObject::setMethod(String* method) {
    if (!method) toplevel()->throwTypeErrorWithName(NullParameter, "method");
    const int32_t sandbox =
        callerIsApplicationContent() ? SecurityContext::kApplication : SecurityContext::kRemote;
    if (!acceptedForCaller(method, sandbox)) toplevel()->throwArgumentError(InvalidEnumeration, "method");
    m_method = method;
}

void URLRequestObject::refuseOutsideTheApplication() {
    if (callerIsApplicationContent()) return;
    auto* playerToplevel = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel());
    if (playerToplevel) playerToplevel->throwSecurityError(ApplicationFeatureOnly);
}

void URLRequestObject::set_userAgent(String* value) {
    refuseOutsideTheApplication();
    if (!value) value = URLRequestDefaultsClass::defaultUserAgent(toplevel());
    m_userAgent = value;
}

void URLRequestObject::_SetIdleTimeout(double value) {
    refuseOutsideTheApplication();
    m_idleTimeout = value;
}

void URLRequestObject::setDefaults(const Defaults& defaults) {
    m_followRedirects = defaults.followRedirects;
    m_manageCookies = defaults.manageCookies;
    m_authenticate = defaults.authenticate;
    m_useCache = defaults.useCache;
    m_cacheResponse = defaults.cacheResponse;
    m_idleTimeout = defaults.idleTimeout;
    m_userAgent = defaults.userAgent;
}

namespace {

bool startsWithHttp(const std::string& url) {
    return url.rfind("http://", 0) == 0;
}

// Everything up to and with the last "/" before the query or fragment.
std::string upToLastSlash(const std::string& url) {
    const size_t end = url.find_first_of("?#");
    const size_t slash = url.rfind('/', end == std::string::npos ? std::string::npos : end);
    return slash == std::string::npos ? std::string() : url.substr(0, slash);
}

}  // namespace

void URLRequestObject::useRedirectedURL(URLRequestObject* source, bool wholeURL, Atom pattern,
                                        String* replace) {
    if (!m_url) toplevel()->throwTypeErrorWithName(NullParameter, "url");
    if (!source) {
        m_redirectedUrl = nullptr;
        return;
    }
    if (!source->m_responseUrl || source->m_responseUrl->length() == 0)
        toplevel()->throwError(CallsOutOfSequence);
    auto* playerToplevel = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel());
    coreplayer::ScriptPlayer* caller = playerToplevel ? playerToplevel->getCallerScriptPlayer() : nullptr;
    const net::UrlResolution base(caller ? caller->url : std::string());
    const net::UrlResolution response(utf8Copy(source->m_responseUrl.get()), &base);
    const net::UrlResolution own(utf8Copy(m_url.get()), &base);
    const std::string responseText = response.url(), ownText = own.url();
    std::string redirected;
    if (wholeURL) {
        const size_t end = ownText.find_first_of("?#");
        const size_t slash = ownText.rfind('/', end);
        redirected =
            upToLastSlash(responseText) + (slash == std::string::npos ? ownText : ownText.substr(slash));
    } else {
        const std::string origin = response.scheme() + "://" + response.authority();
        if (startsWithHttp(ownText) == startsWithHttp(responseText))
            redirected = origin;
        else
            redirected = own.scheme() + "://" + response.authority();
        if (!redirected.empty() && redirected.back() == '/') redirected.pop_back();
        redirected += own.path();
        if (own.hasQuery()) redirected += "?" + own.query();
    }
    String* text = core()->newStringUTF8FromCString(redirected.c_str());
    if (!isNullOrUndefinedAtom(pattern) && replace) {
        auto* strings = static_cast<StringClass*>(toplevel()->builtinClass(Toplevel::kStringClass));
        text = strings->_replace(text, pattern, stringToAtom(replace));
    }
    m_redirectedUrl = text;
}

}  // namespace Quenvar
