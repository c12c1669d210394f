// The native handler of the text-loading classes (301), by method index: load (0) loads a
// URL's response into `this`; send (1) sends `this`'s text to a URL, the response going
// to a window or nowhere; sendAndLoad (2) sends it and loads the response into a target
// object; decode (3) decodes URL-encoded name=value pairs into `this`.
//
// Loads and sends become requests of the player's queue, which checks their URLs before
// any stream opens. A POST whose header block carries custom headers, or whose body the
// multipart check refuses, is first decided by a policy check of those headers: allowed,
// the request is queued; refused, the target hears "onData" with undefined and nothing
// is sent. "asfunction:" URLs are never requested.

#include <strings.h>

#include <cctype>
#include <memory>
#include <string>

#include "avm1/core/LegacyAmf0.h"
#include "avm1/core/LegacyDataLoad.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "avm1/natives/RequestHeaderBlock.h"
#include "base/text/TextEncoding.h"
#include "net/url/HttpHeaders.h"
#include "net/url/UrlResolution.h"
#include "net/url/UrlStreamAccess.h"
#include "player/core/CorePlayer.h"

namespace avm1 {

namespace {

enum DataLoadingMethod : uint32_t { kLoadInto = 0, kSendTo = 1, kSendAndLoadInto = 2, kDecodeInto = 3 };

bool isScriptCallText(const std::string& url) {
    size_t start = 0;
    while (start < url.size() && std::isspace(uint8_t(url[start]))) ++start;
    constexpr size_t kPrefixLength = 11;  // "asfunction:"
    return url.size() - start >= kPrefixLength &&
           strncasecmp(url.c_str() + start, "asfunction:", kPrefixLength) == 0;
}

bool isTypeText(ScriptAtom value) {
    return value.kind() == kStringKind || value.kind() == kNameKind;
}

// Arguments that are objects become their text (or `this` an object) before dispatch.
void convertArguments(NativeCallInfo& call, uint32_t method) {
    ScriptRuntime& player = *call.player;
    if (method == kDecodeInto) {
        player.coerceToObject(call.thisValue);
        if (call.argc >= 1) player.convertObjectToStringRep(call.args[0]);
        return;
    }
    if (call.argc >= 1) player.convertObjectToStringRep(call.args[0]);
    if (method == kSendTo)
        for (uint32_t i = 1; i < 3 && i < call.argc; ++i) player.convertObjectToStringRep(call.args[i]);
    if (method == kSendAndLoadInto && call.argc >= 3) player.convertObjectToStringRep(call.args[2]);
}

void decodeInto(NativeCallInfo& call, coreplayer::CorePlayer& player) {
    ScriptObject* object = objectOf(call.thisValue);
    if (!object || call.argc < 1) return;
    if (!object->isPlainObject() && object->kind != kLoadVarsKind) return;
    LegacyDataLoad::decodeVariables(object, textOfAtom(&player, call.args[0]),
                                    player.getEffectiveSwfVersion(), player.hostUsesCodePage());
}

// The load-state members a load starts from, each hidden and undeletable.
void resetLoadState(coreplayer::CorePlayer& player, ScriptObject* target) {
    constexpr uint32_t kLoadStateFlags = kMemberDontEnum | kMemberDontDelete;
    ScriptAtom falsehood;
    falsehood.setBoolean(0);
    target->setMember(player.nameOf("loaded"), falsehood, kLoadStateFlags);
    target->setMember(player.nameOf("_bytesLoaded"), ScriptAtom::fromInt(player.heap(), 0), kLoadStateFlags);
    target->setMember(player.nameOf("_bytesTotal"), ScriptAtom::undefined(), kLoadStateFlags);
}

// The header block of a POST from `this`: its content type and its custom headers. Sets
// `multipart` when the body reads as a multipart form of that type that the check refuses.
std::string postHeaderBlock(coreplayer::CorePlayer& player, ScriptObject* object, const std::string& body,
                            bool& needsCheck) {
    ScriptAtom contentType = player.findMemberValue(object, player.nameOf("contentType"));
    std::string typeText;
    if (isTypeText(contentType)) {
        typeText = textOfAtom(&player, contentType);
        needsCheck = coreplayer::CorePlayer::uploadCheckRefuses(typeText, body);
    }
    ScriptAtom headers = player.findMemberValue(object, player.nameOf("_customHeaders"));
    if (!objectOf(headers)) headers = ScriptAtom::undefined();
    return buildRequestHeaderBlock(typeText.empty() ? nullptr : typeText.c_str(), headers, nullptr, nullptr,
                                   nullptr);
}

// A request whose custom headers (or multipart body) the policy files must allow: the
// check queues it when allowed, or tells its target of the refusal.
void queueAfterHeaderCheck(coreplayer::CorePlayer& player, coreplayer::QueuedUrlRequest request,
                           std::vector<std::string> headerNames) {
    const net::UrlResolution base(request.securityContext ? request.securityContext->url : std::string());
    net::StreamPolicyRequest check;
    check.url = net::UrlResolution(request.url, &base).url();
    check.context = request.securityContext;
    check.redirect = true;
    check.headerNames = std::move(headerNames);
    auto held = std::make_shared<coreplayer::QueuedUrlRequest>(std::move(request));
    coreplayer::CorePlayer* owner = &player;
    player.streamAccess().startPolicyCheck(check, [owner, held](bool allowed) {
        if (owner->closing) return;
        if (allowed) {
            owner->addUrlRequest(std::move(*held));
            return;
        }
        if (held->targetObject) held->targetObject->requestRefused();
    });
}

void loadOrSend(NativeCallInfo& call, coreplayer::CorePlayer& player, uint32_t method) {
    call.result.setBoolean(0);
    if (call.argc < 1) return;
    ScriptObject* target = nullptr;
    if (method == kSendAndLoadInto) {
        target = call.argc >= 2 ? objectOf(call.args[1]) : nullptr;
        if (!target) return;
    }
    const int32_t version = player.getEffectiveSwfVersion();
    std::string body;
    if (method != kLoadInto) {
        ScriptAtom self = call.thisValue;
        body = textOfAtom(&player, self);
        if (version >= 6 && player.hostUsesCodePage()) {
            if (char* converted = Zunder::utf8ToSystemCodePage(body.c_str(), 0)) {
                body = converted;
                Zunder::systemFree(converted);
            }
        }
    }

    coreplayer::QueuedUrlRequest request;
    request.url = textOfAtom(&player, call.args[0]);
    if (isScriptCallText(request.url)) return;
    bool post = true;
    if (method != kLoadInto && call.argc >= 3 &&
        strcasecmp(textOfAtom(&player, call.args[2]).c_str(), "GET") == 0)
        post = false;
    if (method == kLoadInto) body.clear();

    bool needsCheck = false;
    if (post && !body.empty()) {
        ScriptObject* self = objectOf(call.thisValue);
        if (!self) return;
        request.postData = body;
        request.headers = postHeaderBlock(player, self, body, needsCheck);
    } else if (!body.empty()) {
        request.url += "?" + body;
    }

    using Kind = coreplayer::QueuedUrlRequest;
    request.kind = post ? Kind::kSendWithPost : Kind::kSendWithGet;
    if (method == kSendAndLoadInto) {
        request.kind |= Kind::kTargetIsClipPath | Kind::kLoadVariables;
    } else if (method == kSendTo) {
        const ScriptAtom window = call.arg(1);
        if (!window.isUndefined() && !window.isNull())
            request.target = textOfAtom(&player, window);
        else
            request.kind |= Kind::kTargetIsClipPath;
    } else {
        request.kind = Kind::kTargetIsClipPath | Kind::kLoadVariables;
        target = objectOf(call.thisValue);
    }
    coreplayer::SecurityContext* context = callerSecurityContext(&player, call);
    request.securityContext = context;
    if (target) {
        resetLoadState(player, target);
        request.targetObject = LegacyDataLoad::intoObject(&player, target, context);
    } else if (request.kind & Kind::kTargetIsClipPath) {
        // A send whose response goes nowhere: its receiver drops what comes.
        request.targetObject = LegacyDataLoad::intoObject(&player, nullptr, context);
    }

    const net::HttpHeaders custom(request.headers, net::HttpHeaders::kWithoutFirstLine);
    if (custom.hasHeaders() || needsCheck) {
        queueAfterHeaderCheck(player, std::move(request),
                              custom.hasHeaders() ? custom.getHeaderNames() : std::vector<std::string>());
    } else if (!player.addUrlRequest(std::move(request))) {
        return;
    }
    call.result.setBoolean(1);
}

}  // namespace

void dataLoadingNativeHandler(NativeCallInfo& call) {
    auto& player = static_cast<coreplayer::CorePlayer&>(*call.player);
    const auto method = uint32_t(call.nativeData);
    if (method > kDecodeInto) return;
    convertArguments(call, method);
    if (method == kDecodeInto) return decodeInto(call, player);
    loadOrSend(call, player, method);
}

}  // namespace avm1
