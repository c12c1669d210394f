/*
 * Links a script object of the legacy runtime to LocalConnection messaging in both directions: a
 * listener turns received bytes into a method call on its object, and a queued message reports its
 * outcome to the sender's "onStatus". The object's kind and native data tie it to a heap record,
 * which its finalizer frees. A delivery runs under the security context the listener carries: it
 * parses the header, passes the access check, decodes the arguments onto the script stack and then
 * calls the method. A script call leaves its result on that stack, and it is popped before the
 * queued actions run.
 */
#include "avm1/natives/LegacyLocalConnection.h"

#include <utility>

#include "avm1/core/LegacyAmf0.h"
#include "avm1/core/ScriptObject.h"
#include "net/localconnection/LocalConnectionAccess.h"
#include "net/localconnection/LocalConnectionHeader.h"
#include "net/rtmp/Amf0Codec.h"
#include "net/url/UrlOrigin.h"
#include "player/core/ActionScriptStack.h"
#include "player/core/CorePlayer.h"
#include "player/core/RunningSecurityContextScope.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/RuntimeServices.h"
#include "storage/sharedobject/ScriptErrorRegion.h"
#include "vm/runtime/Toplevel.h"

namespace avm1 {

namespace {

using coreplayer::SecurityContext;

// The prefix must be in lower case, because `| 0x20` folds only the text: 'F' (0x46) becomes 'f'
// (0x66), while ':' (0x3a) already has that bit. A text shorter than the prefix fails the size
// test before it is indexed.
bool urlStartsWithIgnoringCase(const std::string& text, const char* prefix) {
    for (size_t i = 0; prefix[i]; ++i)
        if (i >= text.size() || (text[i] | 0x20) != prefix[i]) return false;
    return true;
}

void finalizeLocalConnection(ScriptObject* object, uint64_t nativeData) {
    auto* record = reinterpret_cast<LocalConnectionRecord*>(nativeData);
    if (record->connected) {
        // The record holds the manager weakly, so once that is gone there is no store to leave and
        // the record is simply freed. The shared pointer keeps the manager, whose platform the
        // lock uses, until the lock is released.
        if (std::shared_ptr<net::LocalConnectionManager> manager = record->manager.lock()) {
            net::LocalConnectionLock lock(manager->platform());
            if (lock.held()) {
                manager->unregisterListener(object);
                manager->purgeDeadListeners();
            }
        }
    }
    delete record;
}

// The text passes through c_str(), so it ends at its first zero byte.
ScriptAtom localConnectionText(coreplayer::CorePlayer* player, const std::string& text) {
    ScriptAtom value = ScriptAtom::undefined();
    value.setCString(player->strings(), text.c_str(), player->getEffectiveSwfVersion());
    return value;
}

net::LocalConnectionReceiver localConnectionReceiverOf(const SecurityContext& context) {
    net::LocalConnectionReceiver receiver;
    receiver.usesExactDomains = context.usesExactDomain();
    receiver.url = context.url;
    receiver.swfVersion = context.swfVersion;
    receiver.sandboxType = context.sandboxType;
    return receiver;
}

// Calls the method on the object with the arguments on the stack and drops its result;
// the actions it queued run.
void callLocalConnectionMethod(coreplayer::CorePlayer* player, ScriptObject* object, const char* method,
                               uint32_t argc) {
    coreplayer::ActionScriptStack& stack = player->scriptStack();
    const bool queued = player->callMethodByName(object->atom(), nullptr, method, argc, nullptr);
    stack.pop();
    if (queued) player->doActions(0);
}

}  // namespace

// The kind is tested before the cast because other kinds keep other types in the same field; a
// NetConnection face, for one, stores its LegacyNetConnection there.
LocalConnectionRecord* localConnectionRecordOf(const ScriptObject* object) {
    if (!object || object->kind != kLocalConnectionKind) return nullptr;
    return reinterpret_cast<LocalConnectionRecord*>(object->nativeData());
}

// From here the object owns the record through the finalizer. It must not hold native data yet, as
// the old value would be overwritten without being freed.
void makeLocalConnectionObject(coreplayer::CorePlayer* player, ScriptObject* object) {
    auto* record = new LocalConnectionRecord;
    record->player = player;
    object->kind = kLocalConnectionKind;
    object->setNativeData(reinterpret_cast<uint64_t>(record));
    object->setNativeFinalizer(finalizeLocalConnection);
}

std::string localConnectionDomain(coreplayer::CorePlayer* player, const SecurityContext* context,
                                  bool exact) {
    if (!context) return {};
    // The sandbox type is asked before the URL, so application content at a "file:" URL gets its
    // "app#" name and not "localhost". An unknown id leaves the bare "app#".
    if (context->sandboxType == SecurityContext::kApplication) {
        coreplayer::PlayerAvmCore* core = player ? player->avmCore() : nullptr;
        std::optional<std::string> id =
            core && core->hostServices ? core->hostServices->getApplicationId() : std::nullopt;
        return "app#" + id.value_or("");
    }
    if (context->sandboxType == SecurityContext::kRuntime) return "runtime##runtime";
    if (urlStartsWithIgnoringCase(context->url, "file:")) return "localhost";
    if (net::isWebSchemeUrl(context->url)) return net::originKey(context->url, exact);
    return {};
}

// With the domain "localhost", "chat" becomes "localhost:chat", while "_chat" and
// "example.com:chat" stay as they are. An empty name becomes "localhost:".
std::string qualifyLocalConnectionName(const std::string& name, const std::string& inexactDomain) {
    if (name.find(':') != std::string::npos || (!name.empty() && name[0] == '_')) return name;
    return inexactDomain + ":" + name;
}

void sendLocalConnectionStatus(coreplayer::CorePlayer* player, ScriptObject* object, const char* level) {
    ScriptObject* info = player->createObject(1);
    info->setStringMember("level", level);
    player->scriptStack().push(info->atom());
    callLocalConnectionMethod(player, object, "onStatus", 1);
}

// ----- listener

LegacyLocalConnectionListener::LegacyLocalConnectionListener(coreplayer::CorePlayer* player,
                                                             ScriptObject* object, std::string name,
                                                             SecurityContext* context)
    : net::LocalConnectionListener(std::move(name),
                                   context ? context->sandboxType : SecurityContext::kRemote),
      Zunder::GCRoot(player->heap(), this, sizeof(*this)),
      m_player(player),
      m_object(object),
      m_context(context) {}

// The address is the object's identity in the store, the same pointer its finalizer passes to
// unregisterListener.
const void* LegacyLocalConnectionListener::object() const {
    return m_object.isGone() ? nullptr : m_object.peek();
}

void LegacyLocalConnectionListener::deliver(const uint8_t* data, size_t size,
                                            net::LocalConnectionViolation& violation) {
    ScriptObject* object = m_object.get();
    if (!object) return;
    // Entered before the access check, since the check may itself call script on the object
    // through askReceiver.
    coreplayer::RunningSecurityContextScope scope(m_player, m_context);
    net::LocalConnectionHeader header;
    // The count is also the offset at which the arguments begin.
    const size_t consumed = net::parseLocalConnectionHeader(data, size, header);
    if (consumed == 0) return;

    coreplayer::ActionScriptStack& stack = m_player->scriptStack();
    net::LocalConnectionAccessHooks hooks;
    // Three answers are possible: no value when the object has no such function, else the
    // function's result for the host as a boolean.
    hooks.askReceiver = [&](const char* method, const std::string& host) -> std::optional<bool> {
        ScriptObject* function = objectOf(m_player->findMemberValue(object, m_player->nameOf(method)));
        if (!function || !function->isFunction()) return std::nullopt;
        stack.push(localConnectionText(m_player, host));
        const bool queued =
            m_player->callFunction(object->atom(), nullptr, ScriptAtom::undefined(), 1, function);
        const ScriptAtom answer = stack.pop();
        if (queued) m_player->doActions(0);
        return m_player->atomToBoolean(answer);
    };
    hooks.receiverDomain = [&](bool exact) { return localConnectionDomain(m_player, m_context, exact); };
    // originKey takes a URL, so a scheme is put before the bare host; false asks for the inexact
    // form.
    hooks.inexactDomainOfHost = [](const std::string& host) {
        return net::originKey("http://" + host, false);
    };
    const net::LocalConnectionReceiver receiver =
        m_context ? localConnectionReceiverOf(*m_context) : net::LocalConnectionReceiver{};
    // Without a context the check gets null, not the default receiver, so it can tell the two
    // cases apart.
    if (!net::checkLocalConnectionAccess(header, m_context ? &receiver : nullptr, hooks, violation)) return;

    Quenvar::Toplevel* toplevel = m_player->localConnectionToplevel();
    if (!toplevel) return;
    uint32_t pushed = 0;
    // Values are pushed in the order read, while callObjectMethod in LegacyNetConnection pushes
    // its arguments last first; the value read last thus becomes the method's first argument.
    const bool decoded = storage::runCatchingScriptErrors(toplevel->core(), [&] {
        net::ByteSpanInput input(toplevel, data + consumed, size - consumed);
        LegacyAmf0Reader reader(m_player, toplevel, input);
        while (input.available() > 0) {
            stack.push(reader.readValueOf(input.readU8()));
            ++pushed;
        }
    });
    // `pushed` grows only after a push has completed. If the third value is malformed it is 2, and
    // two pops restore the stack.
    if (!decoded) {
        for (; pushed > 0; --pushed) stack.pop();
        return;
    }
    callLocalConnectionMethod(m_player, object, header.methodName.c_str(), pushed);
}

// ----- message

LegacyLocalConnectionMessage::LegacyLocalConnectionMessage(coreplayer::CorePlayer* player,
                                                           ScriptObject* sender, SecurityContext* context,
                                                           uint32_t expectedVersion,
                                                           std::vector<uint8_t> bytes)
    : net::LocalConnectionMessage(expectedVersion, context ? context->swfVersion : 0,
                                  context ? context->sandboxType : SecurityContext::kRemote,
                                  std::move(bytes)),
      Zunder::GCRoot(player->heap(), this, sizeof(*this)),
      m_player(player),
      m_sender(sender),
      m_context(context) {}

void LegacyLocalConnectionMessage::notifyStatus(bool success) {
    // The sender is held weakly and may be collected before its message is answered; then nobody
    // hears the outcome.
    ScriptObject* sender = m_sender.get();
    if (!sender) return;
    coreplayer::RunningSecurityContextScope scope(m_player, m_context);
    sendLocalConnectionStatus(m_player, sender, success ? "status" : "error");
}

}  // namespace avm1
