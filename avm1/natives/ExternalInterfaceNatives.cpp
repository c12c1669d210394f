// The native handler of the legacy ExternalInterface (14): the bridge to the host of the
// player, whose callbacks share one list per player with the script VM's
// ExternalInterface (player/script/ExternalCallbacks.h). This platform's application is
// its own host: nothing evaluates script or takes a call, so `available` and `activeX`
// are false and the host calls answer null; the callback list, its access rule and the
// text encodings work all the same.

#include <cstring>
#include <memory>
#include <string>

#include "avm1/core/LegacyAmf0.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/core/ScriptXMLNode.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "base/memory/SystemAlloc.h"
#include "display/swf/ScriptThread.h"
#include "net/security/AccessDecisions.h"
#include "player/core/CorePlayer.h"
#include "player/script/ExternalCallbacks.h"
#include "player/script/PlayerAvmCore.h"

namespace avm1 {

namespace {
namespace externalnatives {

enum : uint64_t {
    kInitScript = 0,
    kObjectId = 1,
    kAddCallback = 2,
    kEvaluate = 3,
    kCallOut = 4,
    kEscapeXml = 5,
    kUnescapeXml = 6,
    kQuoteForScript = 7,
    kActiveX = 8,
    kAvailable = 100,
};

// No page hosts the player here: only the content's own sandbox may let it script its
// host.
bool mayScriptHost(const coreplayer::SecurityContext* context) {
    return net::isTrustedContent(context);
}

std::string argumentText(NativeCallInfo& call) {
    char* text = call.player->atomToCString(call.args[0]);
    std::string copy = text ? text : "";
    Zunder::systemFree(text);
    return copy;
}

// A string made for the running version; below SWF 9 an empty one is null.
void storeText(NativeCallInfo& call, const std::string& text) {
    const int32_t version = call.player->getEffectiveSwfVersion();
    if (text.empty() && version < 9) {
        call.result = ScriptAtom::null();
        return;
    }
    call.result.setCString(call.player->strings(), text.c_str(), version);
}

// One pass: a reference that a replacement makes is not read again.
std::string unescapeXml(const std::string& text) {
    static constexpr struct {
        const char* reference;
        char character;
    } kReferences[] = {{"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&lt;", '<'}, {"&gt;", '>'}};
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        bool replaced = false;
        if (text[at] == '&') {
            for (const auto& entry : kReferences) {
                const size_t length = std::strlen(entry.reference);
                if (text.compare(at, length, entry.reference) == 0) {
                    out += entry.character;
                    at += length;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out += text[at++];
    }
    return out;
}

std::string quoteForScript(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 20);
    for (const char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '"')
            out += "\\\"";
        else
            out += c;
    }
    return out;
}

void addCallback(NativeCallInfo& call, coreplayer::CorePlayer& player) {
    call.result.setBoolean(0);
    coreplayer::SecurityContext* caller = callerSecurityContext(&player, call);
    ScriptObject* function = call.argc == 2 ? objectOf(call.args[1]) : nullptr;
    if (!mayScriptHost(caller) || !function) return;
    std::string name = argumentText(call);
    if (name.empty()) return;
    auto callback = std::make_unique<coreplayer::ExternalCallbacks::Callback>();
    callback->name = std::move(name);
    callback->securityContext = caller;
    callback->legacy = true;
    callback->legacyFunction.setObject(player, function);
    callback->legacyMovie = call.movie;
    const auto outcome = player.ensureAvmCore()->externalCallbacks().add(
        std::move(callback), [&](const coreplayer::SecurityContext* existing) {
            return !existing || net::canAccess(caller, existing);
        });
    call.result.setBoolean(outcome != coreplayer::ExternalCallbacks::Outcome::Refused);
}

void handle(NativeCallInfo& call) {
    auto& player = static_cast<coreplayer::CorePlayer&>(*call.player);
    const uint64_t index = call.nativeData;
    {
        std::shared_ptr<coreplayer::LivenessToken> token =
            call.movie ? call.movie->getLivenessToken() : nullptr;
        if (index >= kAddCallback && index <= kQuoteForScript && call.argc >= 1)
            player.convertObjectToStringRep(call.args[0]);
        if (token && !token->timeline) return;
    }
    switch (index) {
        case kInitScript:
            // The support script would go to the host once; there is none to take it.
            player.ensureAvmCore()->externalCallbacks().librarySent = true;
            return;
        case kObjectId:
            call.result = ScriptAtom::null();
            return;
        case kAddCallback:
            return addCallback(call, player);
        case kEvaluate:
        case kCallOut:
            // No host evaluates the text or takes the call.
            call.result = ScriptAtom::null();
            return;
        case kEscapeXml:
            return storeText(call,
                             call.argc >= 1 ? escapeXmlText(argumentText(call).c_str()) : std::string());
        case kUnescapeXml:
            return storeText(call, call.argc >= 1 ? unescapeXml(argumentText(call)) : std::string());
        case kQuoteForScript:
            return storeText(call, call.argc >= 1 ? quoteForScript(argumentText(call)) : std::string());
        case kActiveX:
        case kAvailable:
            call.result.setBoolean(0);
            return;
        default:
            return;
    }
}

}  // namespace externalnatives
}  // namespace

void externalInterfaceNativeHandler(NativeCallInfo& call) {
    externalnatives::handle(call);
}

}  // namespace avm1
