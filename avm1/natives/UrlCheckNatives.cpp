// The URL check native (class id 15): asks the security layer whether the calling
// content may read a URL's data and answers later through the object's own
// `broadcastMessage`, with "onResolveSuccess" or "onResolveFailure" and the URL. The
// object is held weakly meanwhile: one collected before the verdict hears nothing.

#include <memory>
#include <string>
#include <utility>

#include "avm1/core/ScriptObject.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "avm1/natives/ObjectWatch.h"
#include "base/memory/SystemAlloc.h"
#include "net/security/UrlPolicyCheck.h"
#include "net/security/VantorSecurity.h"
#include "player/core/ActionScriptStack.h"
#include "player/core/CorePlayer.h"
#include "player/core/RunningSecurityContextScope.h"

namespace avm1 {

namespace {

constexpr uint64_t kCheckUrl = 0;

// The verdict reaches the object as its content's own code.
void announceVerdict(coreplayer::CorePlayer& player, ObjectWatch& watch, coreplayer::SecurityContext* context,
                     const std::string& url, bool allowed) {
    ScriptObject* object = watch.object.get();
    if (!object || player.closing.load()) return;
    coreplayer::RunningSecurityContextScope scope(&player, context);
    ScriptAtom text = ScriptAtom::undefined();
    text.setCString(player.strings(), url.c_str(), player.getEffectiveSwfVersion());
    coreplayer::ActionScriptStack& stack = player.scriptStack();
    stack.push(text);
    stack.push(player.nameOf(allowed ? "onResolveSuccess" : "onResolveFailure"));
    player.callFunctionAndDoActions(object->atom(), nullptr, player.nameOf("broadcastMessage"), 2, nullptr);
    stack.pop();
}

}  // namespace

void urlCheckNativeHandler(NativeCallInfo& call) {
    auto& player = static_cast<coreplayer::CorePlayer&>(*call.player);
    if (call.nativeData != kCheckUrl || call.argc < 1) return;
    const int kind = call.args[0].kind();
    if (kind != kStringKind && kind != kNameKind) return;
    ScriptObject* object = objectOf(call.thisValue);
    coreplayer::SecurityContext* context = callerSecurityContext(&player, call);
    if (!object || !context) return;
    char* text = player.atomToCString(call.args[0]);
    std::string url = text ? text : "";
    Zunder::systemFree(text);

    auto watch = std::make_shared<ObjectWatch>(&player, object);
    auto check = std::make_unique<net::UrlPolicyCheck>();
    check->requesterUrl = context->url;
    check->requesterSandbox = context->sandboxType;
    check->targetUrl = url;
    check->wantsData = true;
    coreplayer::CorePlayer* owner = &player;
    check->callback = [owner, watch, context, url](bool allowed) {
        announceVerdict(*owner, *watch, context, url, allowed);
    };
    // Without the registry no policy file can load: what needs one is refused.
    net::PolicyFileManager* manager = player.policyFileManager();
    if (!manager) {
        auto callback = std::move(check->callback);
        return callback(false);
    }
    net::VantorSecurity::checkRequest(std::move(check), *manager);
}

}  // namespace avm1
