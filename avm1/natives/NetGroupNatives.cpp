// The native handler of the legacy NetGroup class (2108), by command number: close (0),
// construct (203), post (344), send to nearest (345), send to neighbour (346), receive
// mode (347, 348), estimated member count (349), neighbour count (350), local coverage
// (353, 354), replication strategy (355, 356), have and want blocks (357, 358), the
// answers to an object request (359, 360), and neighbours and member hints (361, 362).
//
// `this` is a group's legacy peer (kind 41), which a script VM NetGroup makes with its
// group core; every command acts on that core, as the script VM's `invoke` does, and a
// group without a membership answers the empty values. Construction belongs to the script
// VM class: a legacy script that constructs a NetGroup itself (203 without an owner) makes
// no group. A call whose argument count or types differ from the command's, a call on
// any other object, any call while the group's connection is down, and one the player's
// peer-to-peer permission refuses do nothing and leave the result undefined; these
// natives raise no script errors. Messages and objects go as AMF0 written by the legacy
// coder.

#include <optional>
#include <string>
#include <vector>

#include "api/net/NetGroupCore.h"
#include "api/net/NetGroupObject.h"
#include "api/net/ScriptNetConnection.h"
#include "avm1/core/LegacyAmf0.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "base/memory/SystemAlloc.h"
#include "net/rtmp/Amf0Codec.h"
#include "storage/sharedobject/ScriptErrorRegion.h"
#include "vm/runtime/Toplevel.h"

namespace avm1 {

namespace {
namespace netgroupnatives {

using Quenvar::NetGroupCore;
using enum NetGroupCore::Command;

bool isText(ScriptAtom value) {
    const int kind = value.unboxed().kind();
    return kind == kStringKind || kind == kNameKind;
}

bool isTextOrNull(ScriptAtom value) {
    return isText(value) || value.unboxed().isNull();
}

bool isNumber(ScriptAtom value) {
    const int kind = value.unboxed().kind();
    return kind == kIntegerKind || kind == kNumberKind;
}

// The UTF-8 text of a string argument; none for null.
std::optional<std::string> textOf(ScriptAtom value) {
    if (!isText(value)) return std::nullopt;
    char* copy = value.unboxed().newUtf8Copy();
    std::string text = copy ? copy : "";
    Zunder::systemFree(copy);
    return text;
}

double numberOf(ScriptAtom value) {
    value = value.unboxed();
    return value.kind() == kIntegerKind ? double(value.intValue()) : value.numberValue();
}

class GroupCall {
public:
    GroupCall(NativeCallInfo& call, Quenvar::NetGroupObject& owner, NetGroupCore& group)
        : m_call(call), m_owner(owner), m_group(group) {}

    void run(uint64_t command);

private:
    ScriptRuntime* player() const { return m_call.player; }
    ScriptAtom arg(uint32_t index) const { return m_call.arg(index); }
    void answerText(const std::string& text) {
        m_call.result.setCString(player()->strings(), text.c_str(), player()->getEffectiveSwfVersion());
    }
    void answerNumber(double value) { m_call.result.setNumber(player()->collector(), value); }
    // The value as one AMF0 value, as the receivers decode it; false when writing raised.
    bool encoded(ScriptAtom value, std::vector<uint8_t>& out) {
        Quenvar::Toplevel* toplevel = m_owner.toplevel();
        return toplevel && storage::runCatchingScriptErrors(toplevel->core(), [&] {
                   net::ByteVectorOutput output(toplevel);
                   LegacyAmf0Writer writer(player(), toplevel, output);
                   writer.writeValue(value);
                   out = std::move(output.bytes);
               });
    }

    NativeCallInfo& m_call;
    Quenvar::NetGroupObject& m_owner;
    NetGroupCore& m_group;
};

void GroupCall::run(uint64_t command) {
    const uint32_t count = m_call.argc;
    switch (command) {
        case kPost: {
            std::vector<uint8_t> message;
            if (count != 1) return;
            const std::optional<std::string> id =
                encoded(arg(0), message) ? m_group.post(message) : std::nullopt;
            if (id)
                answerText(*id);
            else
                m_call.result.setNull();
            return;
        }
        case kSendToNearest: {
            if (count != 4 || !isTextOrNull(arg(1)) || !isTextOrNull(arg(2)) || !isTextOrNull(arg(3))) return;
            const std::optional<std::string> target = textOf(arg(1)), start = textOf(arg(2)),
                                             end = textOf(arg(3));
            std::vector<uint8_t> message;
            if (!encoded(arg(0), message)) return answerText("error");
            return answerText(m_group.sendToNearest(message, target ? target->c_str() : nullptr,
                                                    start ? start->c_str() : nullptr,
                                                    end ? end->c_str() : nullptr));
        }
        case kSendToNeighbor: {
            if (count != 2 || !isTextOrNull(arg(1))) return;
            const std::string mode = textOf(arg(1)).value_or("");
            std::vector<uint8_t> message;
            if (!NetGroupCore::isNeighbourMode(mode) || !encoded(arg(0), message)) return answerText("error");
            return answerText(m_group.sendToNeighbour(message, mode));
        }
        case kGetReceiveMode:
            return answerText(m_group.receiveMode());
        case kSetReceiveMode:
        case kSetReplicationStrategy: {
            if (count != 1 || !isText(arg(0))) return;
            if (command == kSetReceiveMode)
                m_group.setReceiveMode(*textOf(arg(0)));
            else
                m_group.setReplicationStrategy(*textOf(arg(0)));
            return;
        }
        case kGetEstimatedMemberCount:
            return answerNumber(m_group.estimatedMemberCount());
        case kGetNeighborCount:
            return answerNumber(m_group.neighbourCount());
        case kGetLocalCoverageFrom:
        case kGetLocalCoverageTo:
            return answerText(m_group.localCoverage(command == kGetLocalCoverageFrom));
        case kGetReplicationStrategy:
            return answerText(m_group.replicationStrategy());
        case kUpdateHaveBlocks:
        case kUpdateWantBlocks:
            if (count != 3 || arg(0).unboxed().kind() != kBooleanKind || !isNumber(arg(1)) ||
                !isNumber(arg(2)))
                return;
            m_group.updateBlocks(command == kUpdateWantBlocks, arg(0).booleanValue(), numberOf(arg(1)),
                                 numberOf(arg(2)));
            return;
        case kWriteRequestedBlock: {
            if (count != 2 || arg(0).unboxed().kind() != kIntegerKind) return;
            std::vector<uint8_t> object;
            if (encoded(arg(1), object)) m_group.writeRequestedBlock(arg(0).intValue(), object);
            return;
        }
        case kDenyRequestedBlock:
            if (count == 1 && arg(0).unboxed().kind() == kIntegerKind)
                m_group.denyRequestedBlock(arg(0).intValue());
            return;
        case kAddNeighbor:
        case kAddMemberHint: {
            if (count != 1 || !isText(arg(0))) return;
            const std::string peerId = *textOf(arg(0));
            m_call.result.setBoolean(command == kAddNeighbor ? m_group.addNeighbour(peerId)
                                                             : m_group.addMemberHint(peerId));
            return;
        }
        default:
            return;
    }
}

}  // namespace netgroupnatives
}  // namespace

void netGroupNativeHandler(NativeCallInfo& call) {
    using netgroupnatives::GroupCall;
    using Quenvar::NetGroupCore;
    const uint64_t command = call.nativeData;
    // Only the script VM class makes groups; a legacy construct has no owner.
    if (command == NetGroupCore::kConstruct) return;
    Quenvar::NetGroupObject* owner = Quenvar::NetGroupObject::ofPeer(objectOf(call.thisValue));
    NetGroupCore* group = owner ? owner->groupCore() : nullptr;
    if (!group) return;
    if (command == NetGroupCore::kClose) return group->requestClose();
    Quenvar::ScriptNetConnection* connection = group->connection();
    if (connection && (!connection->isConnected() || group->commandRefused())) return;
    GroupCall(call, *owner, *group).run(command);
}

}  // namespace avm1
