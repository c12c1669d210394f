#include "api/net/URLRequestObject.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ApiCallsPackage.vantor.net.h"
#include "api/ApiClassLookup.h"
#include "api/net/URLRequestDefaultsClass.h"
#include "avm1/actions/ActionList.h"
#include "base/text/ByteString.h"
#include "base/text/TextEncoding.h"
#include "display/swf/ScriptPlayer.h"
#include "net/url/RequestHeaderBuilder.h"
#include "net/url/UrlResolution.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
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

bool URLRequestObject::isGetMethod() {
    String* method = get_method();
    return method->equalsLatin1("GET") || method->equalsLatin1("get");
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

namespace {

bool isPostMethod(String* method) {
    return method->equalsLatin1("POST") || method->equalsLatin1("post");
}

}  // namespace

String* URLRequestObject::get_digest() {
    if (!m_digestBytes) return nullptr;
    std::string text;
    for (const uint8_t byte : *m_digestBytes) {
        text += Zunder::hexDigitChar(byte >> 4);
        text += Zunder::hexDigitChar(byte);
    }
    return core()->newStringLatin1(text.c_str());
}

void URLRequestObject::set_digest(String* value) {
    if (!value) {
        m_digestBytes.reset();
        return;
    }
    Digest digest{};
    bool valid = value->length() == 2 * int32_t(digest.size());
    for (size_t i = 0; valid && i < digest.size(); ++i)
        valid = Zunder::decodeHexPair(value->charAt(int32_t(2 * i)), value->charAt(int32_t(2 * i + 1)),
                                      &digest[i]) == 2;
    if (!valid) toplevel()->throwArgumentError(coreplayer::PlayerErrorId::InvalidDigest);
    m_digestBytes = digest;
}

std::string URLRequestObject::urlForLoad() {
    if (!m_url) toplevel()->throwTypeErrorWithName(NullParameter, "url");
    std::string text = m_redirectedUrl && m_redirectedUrl->length() > 0 ? utf8Copy(m_redirectedUrl.get())
                                                                        : utf8Copy(m_url.get());
    const Atom data = m_data.get();
    if (!isNullOrUndefinedAtom(data) && isGetMethod()) {
        text += text.find('?') == std::string::npos ? '?' : '&';
        text += utf8Copy(core()->convertToString(data));
    }
    return text;
}

std::optional<std::string> URLRequestObject::bodyForLoad(bool& binary) {
    binary = false;
    const Atom data = m_data.get();
    if (isNullOrUndefinedAtom(data)) return std::nullopt;
    if (!m_privileged && !isPostMethod(get_method())) return std::nullopt;
    if (isObjectAtom(data))
        if (auto* bytes = dynamic_cast<ByteArrayObject*>(atomObject(data))) {
            const ByteArray& array = bytes->byteArray();
            binary = true;
            return std::string(reinterpret_cast<const char*>(array.readableArray()), array.length());
        }
    std::string text = utf8Copy(core()->convertToString(data));
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    if (player && player->hostUsesCodePage()) {
        const std::unique_ptr<char, decltype(&std::free)> converted(
            Zunder::utf8ToSystemCodePage(text.c_str(), 0), &std::free);
        if (converted) text = converted.get();
    }
    return text;
}

std::optional<std::string> URLRequestObject::headerBlockForLoad(bool& sendContentType) {
    namespace Header = abcblock::Api::vantor_net_URLRequestHeader;
    sendContentType = false;
    ScriptObject* list = m_requestHeaders.get();
    if (!list) return std::nullopt;
    std::vector<std::pair<std::string, std::string>> headers;
    const uint32_t count = list->getLengthProperty();
    for (uint32_t i = 0; i < count; ++i) {
        const Atom item = list->getUintProperty(i);
        if (!isObjectAtom(item) || isNullOrUndefinedAtom(item)) continue;
        ScriptObject* header = atomObject(item);
        if (!isApiInstance(toplevel(), header, Header::classIndex)) continue;
        String* name = Header::instance::get_name(header);
        String* value = Header::instance::get_value(header);
        std::string nameText = utf8Copy(core()->convertToString(name ? stringToAtom(name) : kNullObjectAtom));
        std::string valueText =
            utf8Copy(core()->convertToString(value ? stringToAtom(value) : kNullObjectAtom));
        if (valueText.empty() && !nameText.empty()) valueText = "\"\"";
        headers.emplace_back(std::move(nameText), std::move(valueText));
    }
    std::optional<std::string> contentType;
    if (m_contentType) contentType = utf8Copy(m_contentType.get());
    net::RequestHeaderBuilder::Filter filter;
    if (m_privileged)
        filter = [this](const std::string& name) {
            String* text = core()->newStringUTF8FromCString(name.c_str());
            return abcblock::Api::vantor_net_URLRequest::instance::call_private_shouldFilterHTTPHeader(this,
                                                                                                       text);
        };
    net::RequestHeaderBlock block = net::RequestHeaderBuilder::build(contentType, headers, filter);
    if (!block.text)
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::RequestHeaderRefused,
                                       core()->newStringUTF8FromCString(block.refusedName.c_str()));
    if (block.text->size() >= kMaxHeaderBlockBytes)
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::RequestHeadersTooLong);
    sendContentType = m_contentType != nullptr;
    return block.text;
}

// Only application code makes privileged requests; a request made outside any code is not.
void URLRequestObject::setDefaults(const Defaults& defaults) {
    auto* code = dynamic_cast<coreplayer::PlayerCodeContext*>(core()->codeContext());
    const SecurityContext* creator = code ? code->securityContext() : nullptr;
    m_privileged = creator && creator->sandboxType == SecurityContext::kApplication;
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
