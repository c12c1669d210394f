// The native handler of the legacy LocalConnection class (2200), by method index:
// connect (0), send (1), close (2), domain (3), the isPerUser getter (4) and setter
// (5), and the constructor (6). Methods 0 to 5 answer undefined for an object that is
// not a LocalConnection; nothing here throws.
//
// A connect without a segment under the store is refused and reported to the object's
// "onStatus" as an error, so content never believes it listens when it cannot.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "avm1/core/LegacyAmf0.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/natives/LegacyLocalConnection.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "display/swf/ScriptThread.h"
#include "net/localconnection/LocalConnectionAccess.h"
#include "net/localconnection/LocalConnectionManager.h"
#include "net/localconnection/LocalConnectionSegment.h"
#include "net/rtmp/Amf0Codec.h"
#include "player/core/CorePlayer.h"
#include "storage/sharedobject/ScriptErrorRegion.h"
#include "vm/runtime/Toplevel.h"

namespace avm1 {

namespace {

using coreplayer::SecurityContext;

// The values are the method indexes the handler receives. Its range check takes everything above
// kLocalSetIsPerUser, apart from the constructor, as unknown, so a new method cannot just be added
// at the end.
enum LocalConnectionMethod : uint32_t {
    kLocalConnect = 0,
    kLocalSend = 1,
    kLocalClose = 2,
    kLocalDomain = 3,
    kLocalGetIsPerUser = 4,
    kLocalSetIsPerUser = 5,
    kLocalConstruct = 6,
};

// The methods of the class itself, which a message may not name.
constexpr const char* kReservedMethodNames[] = {
    "connect", "send", "close", "domain", "allowDomain", "allowInsecureDomain", "onStatus"};

// Compares without regard to case by setting bit 0x20 on both sides. The reserved names hold only
// ASCII letters, so exactly the two cases of each letter match: "SEND" equals "send", while
// "sender" already fails on its length.
bool isReservedMethodName(const std::string& text, const char* other) {
    const size_t length = std::strlen(other);
    if (text.size() != length) return false;
    for (size_t i = 0; i < length; ++i)
        if ((text[i] | 0x20) != (other[i] | 0x20)) return false;
    return true;
}

bool isLocalConnectionText(ScriptAtom value) {
    // Looks at the unboxed value's kind and converts nothing: a number is not accepted as a name.
    return value.unboxed().kind() == kStringKind;
}

// A path that returns without calling this leaves call.result as it was, which is a different
// answer from false.
void setLocalConnectionResult(NativeCallInfo& call, bool value) {
    call.result.setBoolean(value ? 1 : 0);
}

// ----- the header of a message, written for the target's protocol version

void appendHeaderString(std::vector<uint8_t>& bytes, const std::string& text) {
    // A short AMF0 string has a two-byte length, high byte first: 300 bytes give 1, 44. A text of
    // 65535 bytes still fits; one byte more needs the long form with four length bytes.
    if (text.size() > 0xFFFF) {
        bytes.push_back(net::amf0::kLongString);
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(uint8_t(text.size() >> shift));
    } else {
        bytes.push_back(net::amf0::kString);
        bytes.push_back(uint8_t(text.size() >> 8));
        bytes.push_back(uint8_t(text.size()));
    }
    bytes.insert(bytes.end(), text.begin(), text.end());
}

void appendHeaderBoolean(std::vector<uint8_t>& bytes, bool value) {
    bytes.push_back(net::amf0::kBoolean);
    bytes.push_back(value ? 1 : 0);
}

void appendHeaderNumber(std::vector<uint8_t>& bytes, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    bytes.push_back(net::amf0::kNumber);
    for (int shift = 56; shift >= 0; shift -= 8) bytes.push_back(uint8_t(bits >> shift));
}

// The sender's real URL as a file path; empty when it names no file.
std::string senderFilePath(const std::string& url) {
    if (url.compare(0, 7, "file://") != 0) return {};
    return url.substr(7);
}

// When abandoned is set, bytes may already hold a header without its arguments, so the caller must
// test the flag before using them.
struct WrittenLocalConnectionMessage {
    bool abandoned = false;
    std::vector<uint8_t> bytes;
};

// The message to `target` calling `method` with the arguments from the third on, written
// last first so that a receiver pushing them in stream order has the first on top.
WrittenLocalConnectionMessage writeLocalConnectionMessage(coreplayer::CorePlayer* player,
                                                          NativeCallInfo& call, SecurityContext& sender,
                                                          const std::string& target,
                                                          const std::string& method, uint32_t version) {
    WrittenLocalConnectionMessage written;
    std::vector<uint8_t>& bytes = written.bytes;
    // The fields carry no names and are known only by position, so their order and version limits
    // are part of the format. Version 1 has target, domain and method; version 2 adds two booleans
    // after the domain, version 3 the sandbox type and SWF version, with a file path for one
    // sandbox type, and version 4 one more number. The method name comes last in each case,
    // directly before the arguments.
    appendHeaderString(bytes, target);
    appendHeaderString(bytes, localConnectionDomain(player, &sender, version >= 2));
    if (version >= 2) {
        appendHeaderBoolean(bytes, sender.usesExactDomain());
        appendHeaderBoolean(bytes, net::isHttpsUrlText(sender.url));
    }
    if (version >= 3) {
        appendHeaderNumber(bytes, sender.sandboxType);
        appendHeaderNumber(bytes, sender.swfVersion);
        if (sender.sandboxType == SecurityContext::kLocalWithFile)
            appendHeaderString(bytes, senderFilePath(sender.url));
    }
    if (version >= 4) appendHeaderNumber(bytes, 0);
    appendHeaderString(bytes, method);
    Quenvar::Toplevel* toplevel = player->localConnectionToplevel();
    if (!toplevel) {
        written.abandoned = true;
        return written;
    }
    net::ByteVectorOutput output(toplevel);
    // Encoding an argument can raise a script error. It is caught here and turned into an
    // abandoned message, so it does not reach the calling script.
    const bool encoded = storage::runCatchingScriptErrors(toplevel->core(), [&] {
        LegacyAmf0Writer writer(player, toplevel, output);
        // With five arguments this writes args[4], args[3] and args[2]. With just target and
        // method the loop does not run, and the message ends after the method name.
        for (uint32_t index = call.argc; index > 2; --index) writer.writeValue(call.args[index - 1]);
    });
    if (!encoded) {
        written.abandoned = true;
        return written;
    }
    bytes.insert(bytes.end(), output.bytes.begin(), output.bytes.end());
    return written;
}

void connectLocalConnection(NativeCallInfo& call, coreplayer::CorePlayer* player, ScriptObject* object,
                            LocalConnectionRecord& record) {
    // Bad arguments are turned down before a manager is asked for, so such a call does not mark
    // the record as used and isPerUser can still be changed.
    if (call.argc < 1 || player->getNetworkingMode() == coreplayer::CorePlayer::kNetworkingNone)
        return setLocalConnectionResult(call, false);
    if (!isLocalConnectionText(call.args[0])) return setLocalConnectionResult(call, false);
    const std::string name = textOfAtom(player, call.args[0]);
    // The check is on the script's own name, before the domain is worked in by
    // qualifyLocalConnectionName.
    if (name.empty() || name.find(':') != std::string::npos) return setLocalConnectionResult(call, false);
    SecurityContext* context = callerSecurityContext(player, call);
    const std::string qualified =
        qualifyLocalConnectionName(name, localConnectionDomain(player, context, false));
    auto listener = std::make_shared<LegacyLocalConnectionListener>(player, object, qualified, context);
    std::shared_ptr<net::LocalConnectionManager> manager =
        player->getLocalConnectionManager(record.isPerUser, true);
    // Without a manager the call returns with no result set, unlike the refusals above, which
    // answer false.
    if (!manager) return;
    // Set before the registration is tried, so even a refused connect fixes isPerUser for this
    // object.
    record.used = true;
    record.manager = manager;
    // Only a successful registration sets connected. A refusal is told by the false result alone,
    // while a missing segment also sends the "error" status.
    switch (manager->registerListener(std::move(listener))) {
        case net::LocalConnectionManager::Registration::kRegistered:
            record.connected = true;
            return setLocalConnectionResult(call, true);
        case net::LocalConnectionManager::Registration::kRefused:
            return setLocalConnectionResult(call, false);
        case net::LocalConnectionManager::Registration::kNoSegment:
            setLocalConnectionResult(call, false);
            sendLocalConnectionStatus(player, object, "error");
            return;
    }
}

void sendLocalConnection(NativeCallInfo& call, coreplayer::CorePlayer* player, ScriptObject* object,
                         LocalConnectionRecord& record) {
    if (call.argc < 2 || player->getNetworkingMode() == coreplayer::CorePlayer::kNetworkingNone)
        return setLocalConnectionResult(call, false);
    // A target or method that is not text becomes an empty string here and is refused by the
    // emptiness test further down.
    const std::string name =
        isLocalConnectionText(call.args[0]) ? textOfAtom(player, call.args[0]) : std::string();
    const std::string method =
        isLocalConnectionText(call.args[1]) ? textOfAtom(player, call.args[1]) : std::string();
    for (const char* reserved : kReservedMethodNames)
        if (isReservedMethodName(method, reserved)) return setLocalConnectionResult(call, false);
    SecurityContext* context = callerSecurityContext(player, call);
    const std::string domain = localConnectionDomain(player, context, false);
    if (name.empty() || method.empty() || domain.empty()) return setLocalConnectionResult(call, false);
    const std::string target = qualifyLocalConnectionName(name, domain);
    std::shared_ptr<net::LocalConnectionManager> manager =
        player->getLocalConnectionManager(record.isPerUser, true);
    // The context is dereferenced from here on, so a null one ends the call, again with no result
    // set.
    if (!context || !manager) return;
    record.used = true;
    record.manager = manager;
    // The layout follows the version found for the target, not one fixed by the sender. The same
    // version goes into the queued message along with the bytes.
    const uint32_t version = manager->platform().getListenerVersion(target, context->sandboxType);
    WrittenLocalConnectionMessage written =
        writeLocalConnectionMessage(player, call, *context, target, method, version);
    // The two failures differ for the script: an abandoned message sets no result, an oversized
    // one answers false. The size covers header and arguments together.
    if (written.abandoned) return;
    if (written.bytes.size() > net::kLocalConnectionMessageCapacity)
        return setLocalConnectionResult(call, false);
    manager->queueMessage(std::make_unique<LegacyLocalConnectionMessage>(player, object, context, version,
                                                                         std::move(written.bytes)));
    // True says that the message was queued, not that a listener received it.
    setLocalConnectionResult(call, true);
}

void closeLocalConnection(NativeCallInfo& call, coreplayer::CorePlayer* player, ScriptObject* object,
                          LocalConnectionRecord& record) {
    std::shared_ptr<net::LocalConnectionManager> manager =
        player->getLocalConnectionManager(record.isPerUser, true);
    if (!manager) return setLocalConnectionResult(call, false);
    // A close counts as use too, so isPerUser is fixed afterwards even if the object never
    // connected.
    record.used = true;
    record.manager = manager;
    // The object itself is the key for finding its listener, and the result is whatever the
    // manager reports for the removal.
    setLocalConnectionResult(call, manager->unregisterListener(object));
}

void setLocalConnectionPerUser(NativeCallInfo& call, coreplayer::CorePlayer* player,
                               LocalConnectionRecord& record) {
    if (call.argc == 0) return;
    const bool wanted = player->atomToBoolean(call.args[0]);
    // Setting the present value again is accepted silently even after use; only a real change gets
    // the warning. The flag is what getLocalConnectionManager is asked with, so changing it later
    // could part the object from the manager its listener was registered with.
    if (wanted == record.isPerUser) return;
    if (record.used) {
        player->logWarning("LocalConnection.isPerUser cannot change once the connection has been used.\n");
        return;
    }
    record.isPerUser = wanted;
}

}  // namespace

void localConnectionNativeHandler(NativeCallInfo& call) {
    auto* player = dynamic_cast<coreplayer::CorePlayer*>(call.player);
    if (!player) return;
    ScriptObject* object = objectOf(call.thisValue);
    // Handled before the record lookup, because the object only becomes a LocalConnection here. A
    // call without "new", or on an object that is not plain, does nothing.
    if (call.nativeData == kLocalConstruct) {
        if (call.constructing && object && object->isPlainObject()) makeLocalConnectionObject(player, object);
        return;
    }
    // Tested ahead of the record, so an unknown index answers false even for an object that is no
    // LocalConnection.
    if (call.nativeData > kLocalSetIsPerUser) return setLocalConnectionResult(call, false);
    LocalConnectionRecord* record = localConnectionRecordOf(object);
    if (!record) return;
    switch (call.nativeData) {
        case kLocalConnect:
            return connectLocalConnection(call, player, object, *record);
        case kLocalSend:
            return sendLocalConnection(call, player, object, *record);
        case kLocalClose:
            return closeLocalConnection(call, player, object, *record);
        case kLocalDomain: {
            SecurityContext* context = callerSecurityContext(player, call);
            // A missing context is treated like one that uses exact domains; the null test must
            // stay first, as it guards the call after it.
            const std::string domain =
                localConnectionDomain(player, context, !context || context->usesExactDomain());
            call.result.setCString(player->strings(), domain.c_str(), player->getEffectiveSwfVersion());
            return;
        }
        case kLocalGetIsPerUser:
            return setLocalConnectionResult(call, record->isPerUser);
        case kLocalSetIsPerUser:
            return setLocalConnectionPerUser(call, player, *record);
        default:
            return;
    }
}

}  // namespace avm1
