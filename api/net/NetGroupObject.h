#pragma once
// The native half of a NetGroup, over its group core (NetGroupCore).
//
// The constructor needs a connected "rtmfp" NetConnection: TypeError 2007 for none,
// ArgumentError 2126 when it is not connected, ArgumentError 2129 naming the specifier
// when it is not peer-to-peer. A specifier that is no group specifier text (not "G:" or
// "g:" first) joins nothing and the connection hears "NetGroup.Connect.Failed"; with the
// player's "RTMFPP2PDisable" setting nothing is joined and nothing told.
//
// `invoke` carries every other operation by its selector. Its answers: post the
// message's id (the SHA-256 of the message's AMF0 bytes in hexadecimal) or null; the
// sends "sent", "no route" or "error"; the getters their values, or their empty values
// (the empty text, 0, false) when the group has no membership. A call whose arguments do
// not have the selector's count and types does nothing and answers undefined. What the
// group hears reaches the object's listeners as NetStatusEvent "netStatus"; the
// connection's outcomes (Connect.Success, Failed, Rejected, Closed) reach the
// connection's, with info.group the NetGroup.
//
// The peer: a legacy object of kind 41 (NetGroup) whose native object is this NetGroup,
// made with the core; the legacy natives of class 2108 act on the group through it, by
// the same command numbers as `invoke`. Each holds the other, so both live as long as
// either is reachable.

#include <cstdint>
#include <memory>

#include "api/events/EventDispatcherObject.h"
#include "vm/core/Atom.h"

namespace avm1 {
class ScriptObject;
}

namespace net {
struct NetStatusEventRecord;
}

namespace Quenvar {

class NetGroupCore;
class String;

class NetGroupObject : public EventDispatcherObject {
public:
    NetGroupObject(VTable* vtable, ScriptObject* delegate);
    ~NetGroupObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // The id status records name the group by: unique among the process's groups.
    int32_t id() const { return m_id; }
    NetGroupCore* groupCore() const { return m_core.get(); }
    avm1::ScriptObject* peer() const { return m_peer.get(); }
    // The group a legacy peer stands for; null for any other object.
    static NetGroupObject* ofPeer(const avm1::ScriptObject* peer);

    // ----- natives
    void ctor(ScriptObject* connection, String* groupspec);
    Atom invoke(uint32_t selector, const Atom* rest, uint32_t restCount);
    ScriptObject* get_info();
    String* convertPeerIDToGroupAddress(String* peerID);
    String* get_localCoverageFrom();
    String* get_localCoverageTo();

    // ----- what the connection tells the object
    // A status record of this group as a "netStatus" event; false when nobody heard it
    // or a listener raised (reported as uncaught).
    bool deliverRecord(const net::NetStatusEventRecord& record);
    bool dispatchStatusInfo(Atom info);

private:
    // Error 2154 without a core; ArgumentError 2126 when its connection is not connected.
    NetGroupCore& usableCore();
    String* text(const std::string& value);
    String* coverage(bool from);

    std::unique_ptr<NetGroupCore> m_core;
    int32_t m_id;
    Zunder::RCMember<avm1::ScriptObject> m_peer;
    // gcTrace names m_peer.
};

}  // namespace Quenvar
