/*
 * Forms the script-facing side of a group, turning script values into calls on NetGroupCore, and
 * results and status records back into script values. ctor checks the connection, makes the core
 * and joins when the specifier and the permission allow it; before that there is no core, and the
 * entry points test for this. Commands arrive through invoke as a selector with an argument array,
 * while the property getters have methods of their own. deliverRecord builds an info object from a
 * queued record and dispatches it with inStatusDispatch set, so that a close requested by a
 * listener is put off.
 */
#include "api/net/NetGroupObject.h"

#include <strings.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/net/NetCallbacks.h"
#include "api/net/NetConnectionObject.h"
#include "api/net/NetGroupCore.h"
#include "api/net/ScriptCommandValues.h"
#include "api/net/ScriptNetConnection.h"
#include "avm1/core/ScriptObject.h"
#include "net/p2p/engine/RtmfpConnection.h"
#include "net/p2p/groups/ParsedGroupText.h"
#include "net/p2p/support/HandleList.h"
#include "net/rtmp/NetStatusEventRecord.h"
#include "player/core/CorePlayer.h"
#include "player/globals/CoreGlobals.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "vm/builtins/objects/ObjectClass.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ScriptThrow.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

using enum NetGroupCore::Command;

// Ids go up from 1 and start again after the largest a status record carries.
int32_t nextGroupId() {
    static int32_t counter = 0;
    counter = counter == INT32_MAX ? 1 : counter + 1;
    return counter;
}

// Null stands for a text that was not given. Undefined is not accepted, so a command that receives
// it returns without acting.
bool isStringOrNull(Atom atom) {
    return isStringAtom(atom) || isNullAtom(atom);
}

// What an error text may show of a specifier: the group's identity, never the passwords
// that follow it.
std::string specifierForErrors(const std::string& text) {
    net::p2p::OwningList owner;
    net::p2p::ParsedGroupText parsed;
    if (!net::p2p::parseGroupSpecifier(text.c_str(), false, owner, parsed)) return text;
    return text.substr(0, parsed.identityPrefixLength);
}

}  // namespace

NetGroupObject::NetGroupObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate), m_id(nextGroupId()) {}

NetGroupObject::~NetGroupObject() = default;

bool NetGroupObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    // Reports the reference to m_peer held here, which the collector would otherwise not learn of
    // from this object.
    gc->traceObjectPointer(m_peer);
    return EventDispatcherObject::gcTrace(gc, cursor);
}

NetGroupObject* NetGroupObject::ofPeer(const avm1::ScriptObject* peer) {
    // The kind is tested before the auxiliary data is read, since only ctor's peers are known to
    // carry a NetGroupObject there.
    if (!peer || peer->kind != avm1::kNetGroupPeerKind) return nullptr;
    return dynamic_cast<NetGroupObject*>(peer->auxiliaryData()->nativeObject.get());
}

void NetGroupObject::ctor(ScriptObject* connection, String* groupspec) {
    // The code below counts on the throw helpers not returning: each later line uses what the
    // check before it has established.
    if (!connection) toplevel()->throwNullArgumentError("connection");
    auto* owner = dynamic_cast<NetConnectionObject*>(connection);
    if (!owner || !owner->get_connected())
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::NetConnectionNotConnected);
    ScriptNetConnection* link = owner->connectionCore();
    // A connection without an rtmfp transport leaves this null and ends in the same
    // ConnectionFailed error as a transport that is not in the connected state.
    net::p2p::RtmfpConnection* rtmfp = link && link->transport() ? link->transport()->rtmfp() : nullptr;
    const std::optional<std::string> specifier =
        groupspec ? std::optional(utf8Copy(groupspec)) : std::nullopt;
    if (!rtmfp || rtmfp->state() != net::p2p::RtmfpConnection::kConnected)
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::ConnectionFailed,
                                       specifier ? specifierForErrors(*specifier).c_str() : "null");
    // From here on a failed join is no longer an exception. The core exists even for a group that
    // never joins, so later commands find it and get its empty answers.
    m_core = std::make_unique<NetGroupCore>(*this, *link, m_id);
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    if (player) {
        avm1::ScriptObject* peer = player->createObject(0);
        // The link runs both ways: m_peer leads to the peer, and the native data leads back here
        // through ofPeer, which also needs the kind set on the next line.
        peer->setNativeDataObject(this);
        peer->kind = avm1::kNetGroupPeerKind;
        m_peer = peer;
    }
    coreplayer::CoreGlobals* globals = player ? player->globals() : nullptr;
    // With peer-to-peer disabled, or without a groupspec, construction ends quietly: the core
    // stays unjoined and no status event is queued.
    if (globals && globals->rtmfpP2PDisable) return;
    if (!specifier) return;
    // Has to precede peerToPeerDenied, which classifies the stored specifier and not an argument.
    m_core->setSpecifier(*specifier);
    // The length is tested first so that both characters exist: "G:ab" and "g:ab" pass, while "G"
    // and "X:ab" are reported as failed.
    const bool groupText = specifier->size() >= 2 && ((*specifier)[0] == 'G' || (*specifier)[0] == 'g') &&
                           (*specifier)[1] == ':';
    if (!groupText) {
        link->queueStatusEvent("NetGroup.Connect.Failed", "error", m_id);
        return;
    }
    // A check that had to ask the user rejects the connect; a denial keeps the group out.
    bool promptPending = false;
    const bool denied = m_core->peerToPeerDenied(&promptPending);
    if (promptPending) link->queueStatusEvent("NetGroup.Connect.Rejected", "error", m_id);
    // A denial that needed no prompt returns without any status event; a group that gets past this
    // line has its outcome queued by join.
    if (denied) return;
    m_core->join(*specifier);
}

String* NetGroupObject::text(const std::string& value) {
    return core()->newStringUTF8(reinterpret_cast<const uint8_t*>(value.data()), int32_t(value.size()));
}

// Gives the core only while the connection's script object exists and is connected. A detached
// group gets the same error as a disconnected one, and an object without a core gets
// NetStreamInvalid.
NetGroupCore& NetGroupObject::usableCore() {
    if (!m_core) toplevel()->throwError(coreplayer::PlayerErrorId::NetStreamInvalid);
    ScriptNetConnection* connection = m_core->connection();
    NetConnectionObject* owner = connection ? connection->owner() : nullptr;
    if (!owner || !owner->get_connected())
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::NetConnectionNotConnected);
    return *m_core;
}

Atom NetGroupObject::invoke(uint32_t selector, const Atom* rest, uint32_t restCount) {
    if (!m_core) return kUndefinedAtom;
    NetGroupCore& group = *m_core;
    // Handled ahead of the connection checks, so closing a group whose connection has dropped does
    // not throw.
    if (selector == kClose) {
        group.requestClose();
        return kUndefinedAtom;
    }
    ScriptNetConnection* connection = group.connection();
    // A detached group has a null connection and skips both throws. Its commands then fall through
    // to the core's empty answers, and those that must encode a value fail at that step.
    if (connection && !connection->isConnected())
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::NetConnectionNotConnected);
    if (connection && group.commandRefused())
        toplevel()->throwError(coreplayer::PlayerErrorId::NetStreamInvalid);
    const auto textAtom = [&](const std::string& value) { return text(value)->toAtom(); };
    // Serializes one value, and also fails for a detached group. The commands test the result
    // before they call the group, so a value that cannot be encoded sends nothing.
    const auto encoded = [&](Atom value, std::vector<uint8_t>& out) {
        return connection && connection->encodeValues(&value, 1, true, out);
    };
    // Expects a string atom, so the cases below test the type, or rule out null, before they use
    // it.
    const auto textOf = [](Atom atom) { return utf8Copy(atomString(atom)); };
    switch (selector) {
        case kPost: {
            // A wrong argument count or type answers undefined and changes nothing, here and in
            // the other cases that take arguments.
            if (restCount != 1) return kUndefinedAtom;
            std::vector<uint8_t> message;
            // The script sees null both for a value that cannot be encoded and for a message the
            // group did not take.
            if (!encoded(rest[0], message)) return kNullObjectAtom;
            const std::optional<std::string> id = group.post(message);
            return id ? textAtom(*id) : kNullObjectAtom;
        }
        case kSendToNearest: {
            if (restCount != 4 || !isStringOrNull(rest[1]) || !isStringOrNull(rest[2]) ||
                !isStringOrNull(rest[3]))
                return kUndefinedAtom;
            std::vector<uint8_t> message;
            const auto optionalText = [&](Atom atom) {
                return isNullAtom(atom) ? std::nullopt : std::optional(textOf(atom));
            };
            // These optionals own the copied texts and have to last until the send returns,
            // because only their c_str pointers are passed on. A null atom arrives as a null
            // pointer, distinct from an empty text.
            const std::optional<std::string> target = optionalText(rest[1]), start = optionalText(rest[2]),
                                             end = optionalText(rest[3]);
            if (!encoded(rest[0], message)) return textAtom("error");
            return textAtom(group.sendToNearest(message, target ? target->c_str() : nullptr,
                                                start ? start->c_str() : nullptr,
                                                end ? end->c_str() : nullptr));
        }
        case kSendToNeighbor: {
            if (restCount != 2 || !isStringOrNull(rest[1])) return kUndefinedAtom;
            const std::string mode = isNullAtom(rest[1]) ? std::string() : textOf(rest[1]);
            // Checked before encoding, so a null or unknown mode answers "error" without
            // serializing the message.
            if (!NetGroupCore::isNeighbourMode(mode)) return textAtom("error");
            std::vector<uint8_t> message;
            if (!encoded(rest[0], message)) return textAtom("error");
            return textAtom(group.sendToNeighbour(message, mode));
        }
        case kGetReceiveMode:
            return textAtom(group.receiveMode());
        case kSetReceiveMode:
        case kSetReplicationStrategy: {
            if (restCount != 1 || !isStringAtom(rest[0])) return kUndefinedAtom;
            if (selector == kSetReceiveMode)
                group.setReceiveMode(textOf(rest[0]));
            else
                group.setReplicationStrategy(textOf(rest[0]));
            return kUndefinedAtom;
        }
        case kGetEstimatedMemberCount:
            return core()->doubleToAtom(group.estimatedMemberCount());
        case kGetNeighborCount:
            return core()->doubleToAtom(group.neighbourCount());
        case kGetLocalCoverageFrom:
        case kGetLocalCoverageTo:
            return textAtom(group.localCoverage(selector == kGetLocalCoverageFrom));
        case kGetReplicationStrategy:
            return textAtom(group.replicationStrategy());
        case kUpdateHaveBlocks:
        case kUpdateWantBlocks: {
            if (restCount != 3 || !isBooleanAtom(rest[0]) || !isNumberAtom(rest[1]) || !isNumberAtom(rest[2]))
                return kUndefinedAtom;
            // Selector 358 with true, 5 and 9 becomes updateBlocks(true, true, 5, 9), which marks
            // the blocks as wanted; selector 357 with false withdraws blocks that were had. The
            // bounds stay doubles, so they are not cut to 32 bits.
            group.updateBlocks(selector == kUpdateWantBlocks, atomBoolean(rest[0]), core()->toNumber(rest[1]),
                               core()->toNumber(rest[2]));
            return kUndefinedAtom;
        }
        case kWriteRequestedBlock: {
            if (restCount != 2 || !isIntegerAtom(rest[0])) return kUndefinedAtom;
            std::vector<uint8_t> object;
            if (!encoded(rest[1], object)) return kUndefinedAtom;
            // The id is the requestID that the script received from deliverRecord, passed back to
            // name the request being answered.
            group.writeRequestedBlock(int32_t(atomInteger(rest[0])), object);
            return kUndefinedAtom;
        }
        case kDenyRequestedBlock: {
            if (restCount != 1 || !isIntegerAtom(rest[0])) return kUndefinedAtom;
            group.denyRequestedBlock(int32_t(atomInteger(rest[0])));
            return kUndefinedAtom;
        }
        case kAddNeighbor:
        case kAddMemberHint: {
            if (restCount != 1 || !isStringAtom(rest[0])) return kUndefinedAtom;
            const std::string peerId = textOf(rest[0]);
            // False does not tell a rejected peer id from a missing membership.
            const bool added =
                selector == kAddNeighbor ? group.addNeighbour(peerId) : group.addMemberHint(peerId);
            return added ? kTrueAtom : kFalseAtom;
        }
        default:
            // Selectors without a case of their own, kConstruct among them, end here and do
            // nothing.
            return kUndefinedAtom;
    }
}

String* NetGroupObject::coverage(bool from) {
    return text(m_core ? m_core->localCoverage(from) : std::string());
}

String* NetGroupObject::get_localCoverageFrom() {
    // Called for its throws alone; coverage reads m_core itself.
    usableCore();
    return coverage(true);
}

String* NetGroupObject::get_localCoverageTo() {
    usableCore();
    return coverage(false);
}

String* NetGroupObject::convertPeerIDToGroupAddress(String* peerID) {
    NetGroupCore& group = usableCore();
    // A conversion that fails gives the script an empty string and not an error.
    return text(group.groupAddressOf(peerID ? utf8Copy(peerID) : std::string()));
}

// The eight rates in the order NetGroupInfo takes them; zeros without a membership.
ScriptObject* NetGroupObject::get_info() {
    // Only the core is required here, not a live connection, so a closed or detached group still
    // answers, with zeros.
    if (!m_core) toplevel()->throwError(coreplayer::PlayerErrorId::NetStreamInvalid);
    double rates[8];
    m_core->readInfo(rates);
    Atom values[8];
    for (int i = 0; i < 8; ++i) values[i] = core()->doubleToAtom(rates[i]);
    return constructBlockClass(toplevel(), ClassBlock::Api,
                               abcblock::Api::vantor_net_NetGroupInfo::classIndex, values, 8);
}

bool NetGroupObject::deliverRecord(const net::NetStatusEventRecord& record) {
    using Record = net::NetStatusEventRecord;
    AvmCore* vm = core();
    ScriptObject* info = static_cast<ObjectClass*>(toplevel()->objectClass())->construct();
    const auto put = [&](const char* name, Atom value) {
        info->setAtomProperty(vm->internStringLatin1(name)->toAtom(), value);
    };
    const auto putText = [&](const char* name, const std::string& value) {
        put(name, text(value)->toAtom());
    };
    const auto payloadValue = [&]() {
        // Reverses the encoding that invoke applies to a single value. A payload that does not
        // decode, or holds no value, is delivered as undefined and the event still goes out.
        std::unique_ptr<ScriptCommandValues> values =
            ScriptCommandValues::decode(toplevel(), record.payload.data(), record.payload.size(), 1);
        return values && values->size() ? values->at(0) : kUndefinedAtom;
    };
    putText("code", record.code);
    putText("level", record.level);
    // The kind decides which properties a listener finds; kGroupPlain reaches the default and
    // carries only the code and the level.
    switch (record.kind) {
        case Record::kGroupNeighbor:
            putText("neighbor", record.neighbor);
            putText("peerID", record.peer);
            break;
        case Record::kGroupIndex:
            // Script numbers are doubles, which hold whole indexes exactly up to 2^53.
            put("index", vm->doubleToAtom(double(record.index)));
            break;
        case Record::kGroupObject:
            put("index", vm->doubleToAtom(double(record.index)));
            put("object", payloadValue());
            break;
        case Record::kGroupRequest:
            put("index", vm->doubleToAtom(double(record.index)));
            put("requestID", intToAtom(int32_t(record.requestId)));
            break;
        case Record::kGroupPost:
            put("message", payloadValue());
            // Hashes the payload with the same function that post uses, so equal bytes give sender
            // and receiver the same id.
            putText("messageID", NetGroupCore::messageIdOf(record.payload));
            break;
        case Record::kGroupMessage:
            put("message", payloadValue());
            putText("from", record.peer);
            put("fromLocal", record.fromLocal ? kTrueAtom : kFalseAtom);
            break;
        case Record::kGroupName:
            putText("name", record.name);
            break;
        default:
            break;
    }
    // The earlier value is kept and put back, not just cleared. If a listener sets off a nested
    // dispatch, the inner one must leave the flag true, or a close later in the outer one would
    // run at once.
    const bool closing = m_core && m_core->inStatusDispatch;
    if (m_core) m_core->inStatusDispatch = true;
    const bool heard = dispatchStatusInfo(info->toAtom());
    if (m_core) m_core->inStatusDispatch = closing;
    return heard;
}

bool NetGroupObject::dispatchStatusInfo(Atom info) {
    return dispatchNetStatusInfo(*this, info);
}

}  // namespace Quenvar
