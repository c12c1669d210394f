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
#include "net/p2p/engine/RtmfpConnection.h"
#include "net/p2p/groups/GroupManager.h"
#include "net/p2p/groups/ParsedGroupText.h"
#include "net/p2p/groups/PeerGroup.h"
#include "net/p2p/support/DataBuffer.h"
#include "net/p2p/support/HandleList.h"
#include "net/p2p/support/Sha256.h"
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

using net::p2p::GroupHandle;
using net::p2p::PeerGroup;

// The selectors of `invoke`.
enum Selector : uint32_t {
    kClose = 0,
    kPost = 344,
    kSendToNearest = 345,
    kSendToNeighbor = 346,
    kGetReceiveMode = 347,
    kSetReceiveMode = 348,
    kGetEstimatedMemberCount = 349,
    kGetNeighborCount = 350,
    kGetLocalCoverageFrom = 353,
    kGetLocalCoverageTo = 354,
    kGetReplicationStrategy = 355,
    kSetReplicationStrategy = 356,
    kUpdateHaveBlocks = 357,
    kUpdateWantBlocks = 358,
    kWriteRequestedBlock = 359,
    kDenyRequestedBlock = 360,
    kAddNeighbor = 361,
    kAddMemberHint = 362,
};

// Ids go up from 1 and start again after the largest a status record carries.
int32_t nextGroupId() {
    static int32_t counter = 0;
    counter = counter == INT32_MAX ? 1 : counter + 1;
    return counter;
}

std::string hexOf(const uint8_t* bytes, uint32_t count) {
    net::p2p::DataBuffer text;
    text.appendHexOf(bytes, count);
    return std::string(reinterpret_cast<const char*>(text.bytes()), text.length());
}

// The id receivers get too: the SHA-256 of the message's bytes.
std::string messageIdOf(const std::vector<uint8_t>& bytes) {
    uint8_t digest[net::p2p::kSha256DigestLength];
    if (!net::p2p::sha256(bytes.data(), bytes.size(), digest)) return {};
    return hexOf(digest, sizeof digest);
}

bool isStringOrNull(Atom atom) {
    return isStringAtom(atom) || isNullAtom(atom);
}

const char* sendResultText(int32_t result) {
    if (result == GroupHandle::kRefused) return "error";
    switch (uint32_t(result)) {
        case PeerGroup::kSent:
        case PeerGroup::kDeliveredLocally:
            return "sent";
        case PeerGroup::kNoRoute:
            return "no route";
        default:
            return "error";
    }
}

// Negative values and NaN give 0; the script class keeps both below 2^53.
uint64_t blockIndexOf(double value) {
    return value > 0 ? uint64_t(value) : 0;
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

void NetGroupObject::ctor(ScriptObject* connection, String* groupspec) {
    if (!connection) toplevel()->throwNullArgumentError("connection");
    auto* owner = dynamic_cast<NetConnectionObject*>(connection);
    if (!owner || !owner->get_connected())
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::NetConnectionNotConnected);
    ScriptNetConnection* link = owner->connectionCore();
    net::p2p::RtmfpConnection* rtmfp = link && link->transport() ? link->transport()->rtmfp() : nullptr;
    const std::optional<std::string> specifier =
        groupspec ? std::optional(utf8Copy(groupspec)) : std::nullopt;
    if (!rtmfp || rtmfp->state() != net::p2p::RtmfpConnection::kConnected)
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::ConnectionFailed,
                                       specifier ? specifierForErrors(*specifier).c_str() : "null");
    m_core = std::make_unique<NetGroupCore>(*this, *link, m_id);
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    coreplayer::CoreGlobals* globals = player ? player->globals() : nullptr;
    if (globals && globals->rtmfpP2PDisable) return;
    if (!specifier) return;
    const bool groupText = specifier->size() >= 2 && ((*specifier)[0] == 'G' || (*specifier)[0] == 'g') &&
                           (*specifier)[1] == ':';
    if (!groupText) {
        link->queueStatusEvent("NetGroup.Connect.Failed", "error", m_id);
        return;
    }
    m_core->join(*specifier);
}

String* NetGroupObject::text(const std::string& value) {
    return core()->newStringUTF8(reinterpret_cast<const uint8_t*>(value.data()), int32_t(value.size()));
}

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
    if (selector == kClose) {
        if (group.inStatusDispatch)
            group.closePending = true;
        else
            group.close();
        return kUndefinedAtom;
    }
    ScriptNetConnection* connection = group.connection();
    if (connection && !connection->isConnected())
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::NetConnectionNotConnected);
    const auto textAtom = [&](const std::string& value) { return text(value)->toAtom(); };
    const auto encoded = [&](Atom value, std::vector<uint8_t>& out) {
        return connection && connection->encodeValues(&value, 1, true, out);
    };
    switch (selector) {
        case kPost: {
            if (restCount != 1) return kUndefinedAtom;
            std::vector<uint8_t> message;
            if (!encoded(rest[0], message)) return kNullObjectAtom;
            bool posted = false;
            group.withHandle([&](GroupHandle& handle) {
                posted = handle.post(message.data(), uint32_t(message.size()), false);
            });
            return posted ? textAtom(messageIdOf(message)) : kNullObjectAtom;
        }
        case kSendToNearest: {
            if (restCount != 4 || !isStringOrNull(rest[1]) || !isStringOrNull(rest[2]) ||
                !isStringOrNull(rest[3]))
                return kUndefinedAtom;
            std::vector<uint8_t> message;
            const auto optionalText = [](Atom atom) {
                return isNullAtom(atom) ? std::nullopt : std::optional(utf8Copy(atomString(atom)));
            };
            const std::optional<std::string> target = optionalText(rest[1]), start = optionalText(rest[2]),
                                             end = optionalText(rest[3]);
            if (!encoded(rest[0], message)) return textAtom("error");
            std::string answer;
            group.withHandle([&](GroupHandle& handle) {
                answer = sendResultText(handle.sendToNearest(
                    message.data(), uint32_t(message.size()), target ? target->c_str() : nullptr,
                    start ? start->c_str() : nullptr, end ? end->c_str() : nullptr));
            });
            return textAtom(answer);
        }
        case kSendToNeighbor: {
            if (restCount != 2 || !isStringOrNull(rest[1])) return kUndefinedAtom;
            const std::string mode = isNullAtom(rest[1]) ? std::string() : utf8Copy(atomString(rest[1]));
            uint32_t modeNumber;
            if (mode == "nextIncreasing")
                modeNumber = 0;
            else if (mode == "nextDecreasing")
                modeNumber = 1;
            else if (mode == "allNeighbors")
                modeNumber = 2;
            else
                return textAtom("error");
            std::vector<uint8_t> message;
            if (!encoded(rest[0], message)) return textAtom("error");
            std::string answer;
            group.withHandle([&](GroupHandle& handle) {
                answer = sendResultText(
                    handle.sendToNeighbour(message.data(), uint32_t(message.size()), modeNumber));
            });
            return textAtom(answer);
        }
        case kGetReceiveMode: {
            std::string mode;
            group.withHandle([&](GroupHandle& handle) {
                mode = handle.peerGroup()->receiveMode() == PeerGroup::kNearestMode ? "nearest" : "exact";
            });
            return textAtom(mode);
        }
        case kSetReceiveMode:
        case kSetReplicationStrategy: {
            if (restCount != 1 || !isStringAtom(rest[0])) return kUndefinedAtom;
            const std::string value = utf8Copy(atomString(rest[0]));
            group.withHandle([&](GroupHandle& handle) {
                PeerGroup& peers = *handle.peerGroup();
                if (selector == kSetReceiveMode) {
                    if (value == "exact") peers.setReceiveMode(PeerGroup::kExactMode);
                    if (value == "nearest") peers.setReceiveMode(PeerGroup::kNearestMode);
                } else {
                    if (value == "lowestFirst") peers.setReplicationStrategy(PeerGroup::kLowestFirst);
                    if (value == "rarestFirst") peers.setReplicationStrategy(PeerGroup::kRarestFirst);
                }
            });
            return kUndefinedAtom;
        }
        case kGetEstimatedMemberCount:
        case kGetNeighborCount: {
            double count = 0;
            group.withHandle([&](GroupHandle& handle) {
                count = selector == kGetNeighborCount ? double(handle.peerGroup()->neighbourCount())
                                                      : handle.peerGroup()->estimatedMemberCount();
            });
            return core()->doubleToAtom(count);
        }
        case kGetLocalCoverageFrom:
        case kGetLocalCoverageTo:
            return coverage(selector == kGetLocalCoverageFrom)->toAtom();
        case kGetReplicationStrategy: {
            if (!connection || !connection->transport() || !connection->transport()->rtmfp())
                return textAtom("");
            std::string strategy = "error";
            group.withHandle([&](GroupHandle& handle) {
                const uint32_t value = handle.peerGroup()->replicationStrategy();
                strategy = value == PeerGroup::kLowestFirst   ? "lowestFirst"
                           : value == PeerGroup::kRarestFirst ? "rarestFirst"
                                                              : "error";
            });
            return textAtom(strategy);
        }
        case kUpdateHaveBlocks:
        case kUpdateWantBlocks: {
            if (restCount != 3 || !isBooleanAtom(rest[0]) || !isNumberAtom(rest[1]) || !isNumberAtom(rest[2]))
                return kUndefinedAtom;
            const bool add = atomBoolean(rest[0]);
            const uint64_t first = blockIndexOf(core()->toNumber(rest[1]));
            const uint64_t last = blockIndexOf(core()->toNumber(rest[2]));
            const bool want = selector == kUpdateWantBlocks;
            group.withHandle([&](GroupHandle& handle) {
                if (add)
                    handle.addHaveObjects(first, last, want);
                else
                    handle.removeHaveObjects(first, last, want);
            });
            return kUndefinedAtom;
        }
        case kWriteRequestedBlock: {
            if (restCount != 2 || !isIntegerAtom(rest[0])) return kUndefinedAtom;
            const auto requestId = int32_t(atomInteger(rest[0]));
            std::vector<uint8_t> object;
            if (!encoded(rest[1], object)) return kUndefinedAtom;
            group.withHandle([&](GroupHandle& handle) {
                handle.writeRequestedObject(requestId, object.data(), uint32_t(object.size()));
            });
            return kUndefinedAtom;
        }
        case kDenyRequestedBlock: {
            if (restCount != 1 || !isIntegerAtom(rest[0])) return kUndefinedAtom;
            const auto requestId = int32_t(atomInteger(rest[0]));
            group.withHandle([&](GroupHandle& handle) { handle.denyRequestedObject(requestId); });
            return kUndefinedAtom;
        }
        case kAddNeighbor:
        case kAddMemberHint: {
            if (restCount != 1 || !isStringAtom(rest[0])) return kUndefinedAtom;
            const std::string peerId = utf8Copy(atomString(rest[0]));
            bool added = false;
            group.withHandle([&](GroupHandle& handle) {
                if (selector == kAddNeighbor) {
                    added = handle.addNeighbour(peerId.c_str(), false);
                    return;
                }
                net::p2p::DataBuffer bytes;
                if (bytes.init(nullptr, 0, net::p2p::DataBuffer::kGrowable) &&
                    bytes.appendHexString(peerId.c_str()) && bytes.length())
                    added = handle.context()->addPeer(bytes.bytes(), bytes.length(), 2);
            });
            return added ? kTrueAtom : kFalseAtom;
        }
        default:
            return kUndefinedAtom;
    }
}

String* NetGroupObject::coverage(bool from) {
    std::string value;
    if (m_core)
        m_core->withHandle(
            [&](GroupHandle& handle) { value = from ? handle.coverageFrom() : handle.coverageTo(); });
    return text(value);
}

String* NetGroupObject::get_localCoverageFrom() {
    usableCore();
    return coverage(true);
}

String* NetGroupObject::get_localCoverageTo() {
    usableCore();
    return coverage(false);
}

String* NetGroupObject::convertPeerIDToGroupAddress(String* peerID) {
    NetGroupCore& group = usableCore();
    const std::string peerId = peerID ? utf8Copy(peerID) : std::string();
    std::string address;
    group.withHandle([&](GroupHandle& handle) {
        uint8_t bytes[32];
        if (handle.peerIdToGroupAddress(peerId.c_str(), bytes)) address = hexOf(bytes, sizeof bytes);
    });
    return text(address);
}

// The eight rates in the order NetGroupInfo takes them; zeros without a membership.
ScriptObject* NetGroupObject::get_info() {
    if (!m_core) toplevel()->throwError(coreplayer::PlayerErrorId::NetStreamInvalid);
    double rates[8] = {};
    m_core->withHandle([&](GroupHandle& handle) { handle.peerGroup()->statistics(rates); });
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
        std::unique_ptr<ScriptCommandValues> values =
            ScriptCommandValues::decode(toplevel(), record.payload.data(), record.payload.size(), 1);
        return values && values->size() ? values->at(0) : kUndefinedAtom;
    };
    putText("code", record.code);
    putText("level", record.level);
    switch (record.kind) {
        case Record::kGroupNeighbor:
            putText("neighbor", record.neighbor);
            putText("peerID", record.peer);
            break;
        case Record::kGroupIndex:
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
            putText("messageID", messageIdOf(record.payload));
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
