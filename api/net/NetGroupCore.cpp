/*
 * Carries one group's commands from the script side to its peer-group membership, and the group's
 * events back. A command goes through withHandle, which runs a lambda on the transport's network
 * thread and waits; results return in captured locals, whose starting values are the answer when
 * the lambda does not run. Events go the other way: the sink, called on the network thread, copies
 * them into records and queues them on the connection under a lock. Teardown runs from detach
 * through close to leave, because leaving needs the transport that the connection still provides.
 */
#include "api/net/NetGroupCore.h"

#include <memory>
#include <mutex>
#include <utility>

#include "api/net/NetConnectionObject.h"
#include "api/net/NetGroupObject.h"
#include "api/net/ScriptNetConnection.h"
#include "net/p2p/engine/RtmfpConnection.h"
#include "net/p2p/groups/GroupManager.h"
#include "net/p2p/groups/ParsedGroupText.h"
#include "net/p2p/groups/PeerGroup.h"
#include "net/p2p/support/DataBuffer.h"
#include "net/p2p/support/Sha256.h"
#include "net/rtmp/NetStatusEventRecord.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"

namespace Quenvar {

using net::NetStatusEventRecord;
using net::p2p::GroupHandle;
using net::p2p::PeerGroup;

namespace {

// Each byte becomes two digits, so 32 bytes give 64 characters; the string is built by length and
// needs no terminator.
std::string hexOf(const uint8_t* bytes, uint32_t count) {
    net::p2p::DataBuffer text;
    text.appendHexOf(bytes, count);
    return std::string(reinterpret_cast<const char*>(text.bytes()), text.length());
}

// kRefused is compared while the result is still signed; the PeerGroup constants are compared as
// unsigned numbers, and a result that matches none of them reads as "error".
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
    // NaN fails the comparison and takes the 0 branch before the cast. A fraction is cut off, so
    // 3.9 becomes block 3.
    return value > 0 ? uint64_t(value) : 0;
}

}  // namespace

// What the membership hears on the network thread, queued on the connection as records
// naming the group by its id. Once the core lets go of the connection nothing is queued.
class NetGroupCore::Sink final : public net::p2p::GroupListener {
public:
    Sink(net::NetConnectionCore* connection, int32_t id) : m_connection(connection), m_id(id) {}

    // Shares its lock with queue, so once this returns no callback is still using the old
    // connection pointer.
    void forget() {
        std::lock_guard guard(m_lock);
        m_connection = nullptr;
    }

    void onNeighbourConnect(GroupHandle*, void*, const char* groupAddress, const char* peerId) override {
        neighbour("NetGroup.Neighbor.Connect", groupAddress, peerId);
    }
    void onNeighbourDisconnect(GroupHandle*, void*, const char* groupAddress, const char* peerId) override {
        neighbour("NetGroup.Neighbor.Disconnect", groupAddress, peerId);
    }
    void onLocalCoverage(GroupHandle*, void*) override {
        queue(made(NetStatusEventRecord::kGroupPlain, "NetGroup.LocalCoverage.Notify"));
    }
    void onStreamPublished(GroupHandle*, void*, const char* name) override {
        named("NetGroup.MulticastStream.PublishNotify", name);
    }
    void onStreamUnpublished(GroupHandle*, void*, const char* name) override {
        named("NetGroup.MulticastStream.UnpublishNotify", name);
    }
    void onPosting(GroupHandle*, void*, const uint8_t* bytes, uint32_t length) override {
        auto record = made(NetStatusEventRecord::kGroupPost, "NetGroup.Posting.Notify");
        // The bytes are copied because the record outlives this callback and is read later on the
        // player's thread.
        record->payload.assign(bytes, bytes + length);
        queue(std::move(record));
    }
    void onRoutedMessage(GroupHandle*, void*, const char* sender, bool fromLocal, const uint8_t* bytes,
                         uint32_t length) override {
        auto record = made(NetStatusEventRecord::kGroupMessage, "NetGroup.SendTo.Notify");
        record->peer = sender ? sender : "";
        record->fromLocal = fromLocal;
        record->payload.assign(bytes, bytes + length);
        queue(std::move(record));
    }
    void onFetchSendNotify(GroupHandle*, void*, uint64_t index) override {
        indexed(NetStatusEventRecord::kGroupIndex, "NetGroup.Replication.Fetch.SendNotify", index);
    }
    void onFetchFailed(GroupHandle*, void*, uint64_t index) override {
        indexed(NetStatusEventRecord::kGroupIndex, "NetGroup.Replication.Fetch.Failed", index);
    }
    void onObjectRequested(GroupHandle*, void*, uint64_t index, int32_t requestId) override {
        auto record = made(NetStatusEventRecord::kGroupRequest, "NetGroup.Replication.Request");
        record->index = index;
        // Stored unsigned and cast back to int32_t at delivery, so an id of -1 comes out as -1
        // again.
        record->requestId = uint32_t(requestId);
        queue(std::move(record));
    }
    void onObjectFetched(GroupHandle*, void*, uint64_t index, const uint8_t* bytes,
                         uint32_t length) override {
        auto record = made(NetStatusEventRecord::kGroupObject, "NetGroup.Replication.Fetch.Result");
        record->index = index;
        record->payload.assign(bytes, bytes + length);
        queue(std::move(record));
    }

private:
    // The group's id goes in as the "group" info entry; holding a number and not a pointer lets a
    // record outlive the group it names.
    std::unique_ptr<NetStatusEventRecord> made(NetStatusEventRecord::Kind kind, const char* code) const {
        auto record = std::make_unique<NetStatusEventRecord>();
        record->kind = kind;
        record->code = code;
        record->level = "status";
        record->infoNames.push_back("group");
        record->infoValues.push_back(m_id);
        return record;
    }
    void neighbour(const char* code, const char* groupAddress, const char* peerId) {
        auto record = made(NetStatusEventRecord::kGroupNeighbor, code);
        // Null texts become empty here, because a std::string cannot be assigned from a null
        // pointer.
        record->neighbor = groupAddress ? groupAddress : "";
        record->peer = peerId ? peerId : "";
        queue(std::move(record));
    }
    void named(const char* code, const char* name) {
        auto record = made(NetStatusEventRecord::kGroupName, code);
        record->name = name ? name : "";
        queue(std::move(record));
    }
    void indexed(NetStatusEventRecord::Kind kind, const char* code, uint64_t index) {
        auto record = made(kind, code);
        record->index = index;
        queue(std::move(record));
    }
    void queue(std::unique_ptr<NetStatusEventRecord> record) {
        std::lock_guard guard(m_lock);
        // The pointer is tested and used under one hold of the lock; a test outside it could pass
        // just before forget clears the pointer. With no connection the record is simply freed on
        // return.
        if (m_connection) m_connection->queueStatusRecord(std::move(record));
    }

    std::mutex m_lock;
    net::NetConnectionCore* m_connection;
    const int32_t m_id;
};

NetGroupCore::NetGroupCore(NetGroupObject& owner, ScriptNetConnection& connection, int32_t id)
    : m_owner(owner), m_connection(&connection), m_id(id), m_sink(new Sink(&connection, id)) {
    // The connection gets a raw pointer to this core, so the core has to come off that list before
    // it is destroyed; detach does that.
    connection.addGroup(this);
}

NetGroupCore::~NetGroupCore() {
    // The sink may be deleted only after detach, since the network thread can call it until the
    // handle is closed. If leave could not close the handle, m_sink is by now a replacement that
    // the thread has never seen.
    detach(false);
    delete m_sink;
}

net::p2p::RtmfpConnection* NetGroupCore::rtmfp() const {
    // Either step can give null: a detached group has no connection, and a connection need not
    // have an rtmfp transport.
    net::NetConnectionIO* transport = m_connection ? m_connection->transport() : nullptr;
    return transport ? transport->rtmfp() : nullptr;
}

void NetGroupCore::join(const std::string& specifier) {
    m_specifier = specifier;
    net::p2p::RtmfpConnection* transport = rtmfp();
    // An existing handle is kept, so a repeated join starts no second membership and reports
    // success again.
    if (transport && !m_handle) {
        transport->callOnNetworkThread([&] {
            net::p2p::GroupManager* manager = transport->groupManager();
            // Without a manager m_handle stays null, which the test below turns into the failed
            // status. That status is queued through m_connection, so join has to come before
            // detach.
            if (manager) m_handle = manager->join(specifier.c_str(), nullptr, m_sink);
        });
    }
    if (m_handle)
        m_connection->queueStatusEvent("NetGroup.Connect.Success", "status", m_id);
    else
        m_connection->queueStatusEvent("NetGroup.Connect.Failed", "error", m_id);
}

bool NetGroupCore::usesPeerToPeer() const {
    // The stored specifier is classified anew on each call, so the answer follows setSpecifier and
    // join.
    return net::p2p::classifyGroupSpecifier(m_specifier.c_str()) == net::p2p::kPeerToPeerSpecifier;
}

// A group whose player is gone has no one to ask.
bool NetGroupCore::peerToPeerDenied(bool* promptPending) const {
    if (!usesPeerToPeer()) return false;
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(m_owner.core());
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    if (!player) return false;
    NetConnectionObject* requester = m_connection ? m_connection->owner() : nullptr;
    return player->queryPeerToPeerPermission(player->settings(), requester,
                                             coreplayer::CorePlayer::kPeerToPeerGroupUse, promptPending);
}

bool NetGroupCore::commandRefused() const {
    // The order matters: a group without peer-to-peer use is never refused, and the permission is
    // queried only once the connection is known to have a script object.
    return usesPeerToPeer() && (!m_connection || !m_connection->owner() || peerToPeerDenied());
}

bool NetGroupCore::withHandle(const std::function<void(GroupHandle&)>& body) {
    net::p2p::RtmfpConnection* transport = rtmfp();
    if (!transport || !m_handle) return false;
    bool ran = false;
    transport->callOnNetworkThread([&] {
        // The handle is closed on the network thread, so openness is tested there, directly before
        // the body. A closed handle leaves ran false, and the caller keeps the value it started
        // with.
        if (!m_handle->isOpen()) return;
        body(*m_handle);
        ran = true;
    });
    return ran;
}

std::string NetGroupCore::messageIdOf(const std::vector<uint8_t>& message) {
    uint8_t digest[net::p2p::kSha256DigestLength];
    // When hashing fails the id is empty, not absent, so post still returns a value for a message
    // the group took.
    if (!net::p2p::sha256(message.data(), message.size(), digest)) return {};
    return hexOf(digest, sizeof digest);
}

std::optional<std::string> NetGroupCore::post(const std::vector<uint8_t>& message) {
    bool posted = false;
    withHandle(
        [&](GroupHandle& handle) { posted = handle.post(message.data(), uint32_t(message.size()), false); });
    // The id is worked out on the calling thread, and only for an accepted message; a refused
    // message and a closed membership both give nullopt.
    return posted ? std::optional(messageIdOf(message)) : std::nullopt;
}

std::string NetGroupCore::sendToNearest(const std::vector<uint8_t>& message, const char* target,
                                        const char* start, const char* end) {
    // Stays empty when the lambda does not run, which sets a missing membership apart from the
    // "error" of a refused send.
    std::string answer;
    withHandle([&](GroupHandle& handle) {
        answer = sendResultText(
            handle.sendToNearest(message.data(), uint32_t(message.size()), target, start, end));
    });
    return answer;
}

bool NetGroupCore::isNeighbourMode(const std::string& mode) {
    return mode == "nextIncreasing" || mode == "nextDecreasing" || mode == "allNeighbors";
}

std::string NetGroupCore::sendToNeighbour(const std::vector<uint8_t>& message, const std::string& mode) {
    // This check has to come first: the chain below gives 2 to every text that is not one of the
    // first two modes, so an unknown one would pass as "allNeighbors".
    if (!isNeighbourMode(mode)) return "error";
    const uint32_t modeNumber = mode == "nextIncreasing" ? 0 : mode == "nextDecreasing" ? 1 : 2;
    std::string answer;
    withHandle([&](GroupHandle& handle) {
        answer = sendResultText(handle.sendToNeighbour(message.data(), uint32_t(message.size()), modeNumber));
    });
    return answer;
}

std::string NetGroupCore::receiveMode() {
    std::string mode;
    withHandle([&](GroupHandle& handle) {
        // A mode other than kNearestMode reads as "exact"; the empty text means that no open
        // membership was there to ask.
        mode = handle.peerGroup()->receiveMode() == PeerGroup::kNearestMode ? "nearest" : "exact";
    });
    return mode;
}

void NetGroupCore::setReceiveMode(const std::string& mode) {
    withHandle([&](GroupHandle& handle) {
        if (mode == "exact") handle.peerGroup()->setReceiveMode(PeerGroup::kExactMode);
        if (mode == "nearest") handle.peerGroup()->setReceiveMode(PeerGroup::kNearestMode);
    });
}

double NetGroupCore::estimatedMemberCount() {
    double count = 0;
    withHandle([&](GroupHandle& handle) { count = handle.peerGroup()->estimatedMemberCount(); });
    return count;
}

double NetGroupCore::neighbourCount() {
    double count = 0;
    withHandle([&](GroupHandle& handle) { count = double(handle.peerGroup()->neighbourCount()); });
    return count;
}

std::string NetGroupCore::localCoverage(bool from) {
    std::string value;
    withHandle([&](GroupHandle& handle) { value = from ? handle.coverageFrom() : handle.coverageTo(); });
    return value;
}

std::string NetGroupCore::replicationStrategy() {
    // Tested separately because withHandle returns false for a missing transport and for a closed
    // membership alike, while the answers here differ.
    if (!rtmfp()) return "";
    std::string strategy = "error";
    withHandle([&](GroupHandle& handle) {
        const uint32_t value = handle.peerGroup()->replicationStrategy();
        strategy = value == PeerGroup::kLowestFirst   ? "lowestFirst"
                   : value == PeerGroup::kRarestFirst ? "rarestFirst"
                                                      : "error";
    });
    return strategy;
}

void NetGroupCore::setReplicationStrategy(const std::string& strategy) {
    withHandle([&](GroupHandle& handle) {
        if (strategy == "lowestFirst") handle.peerGroup()->setReplicationStrategy(PeerGroup::kLowestFirst);
        if (strategy == "rarestFirst") handle.peerGroup()->setReplicationStrategy(PeerGroup::kRarestFirst);
    });
}

void NetGroupCore::updateBlocks(bool want, bool add, double first, double last) {
    // For example updateBlocks(true, true, 4.7, 9) calls addHaveObjects(4, 9, true); with add
    // false the same range goes to removeHaveObjects.
    const uint64_t from = blockIndexOf(first), to = blockIndexOf(last);
    withHandle([&](GroupHandle& handle) {
        if (add)
            handle.addHaveObjects(from, to, want);
        else
            handle.removeHaveObjects(from, to, want);
    });
}

// requestId is expected to be the number that onObjectRequested reported, which ties the object to
// that request.
void NetGroupCore::writeRequestedBlock(int32_t requestId, const std::vector<uint8_t>& object) {
    withHandle([&](GroupHandle& handle) {
        handle.writeRequestedObject(requestId, object.data(), uint32_t(object.size()));
    });
}

void NetGroupCore::denyRequestedBlock(int32_t requestId) {
    withHandle([&](GroupHandle& handle) { handle.denyRequestedObject(requestId); });
}

bool NetGroupCore::addNeighbour(const std::string& peerId) {
    bool added = false;
    withHandle([&](GroupHandle& handle) { added = handle.addNeighbour(peerId.c_str(), false); });
    return added;
}

bool NetGroupCore::addMemberHint(const std::string& peerId) {
    bool added = false;
    withHandle([&](GroupHandle& handle) {
        net::p2p::DataBuffer bytes;
        // The hexadecimal peer id is decoded to raw bytes first. Text that does not decode, or
        // decodes to nothing, never reaches addPeer and the answer is false.
        if (bytes.init(nullptr, 0, net::p2p::DataBuffer::kGrowable) &&
            bytes.appendHexString(peerId.c_str()) && bytes.length())
            added = handle.context()->addPeer(bytes.bytes(), bytes.length(), 2);
    });
    return added;
}

std::string NetGroupCore::groupAddressOf(const std::string& peerId) {
    std::string address;
    withHandle([&](GroupHandle& handle) {
        uint8_t bytes[32];
        // The array starts uninitialized, so it is read only when the conversion reports success.
        if (handle.peerIdToGroupAddress(peerId.c_str(), bytes)) address = hexOf(bytes, sizeof bytes);
    });
    return address;
}

void NetGroupCore::readInfo(double rates[8]) {
    // Zeroed before the call, so that without an open membership the caller reads eight zeros and
    // not uninitialized memory.
    for (int i = 0; i < 8; ++i) rates[i] = 0;
    withHandle([&](GroupHandle& handle) { handle.peerGroup()->statistics(rates); });
}

void NetGroupCore::leave() {
    if (!m_handle) return;
    net::p2p::RtmfpConnection* transport = rtmfp();
    // The lambda takes the pointer by value, so it depends neither on this object nor on m_handle,
    // which is cleared below whatever the outcome.
    GroupHandle* handle = m_handle;
    const bool left = transport && transport->callOnNetworkThread([handle] {
        handle->close();
        net::p2p::release(handle);
    });
    if (!left) {
        // The thread may still hold the membership, or have ended with its instance:
        // neither may be touched from here, so both stay.
        m_sink->forget();
        // The new sink keeps m_sink valid for the forget in detach and the delete in the
        // destructor, while the old one stays allocated for a handle that may still call it.
        m_sink = new Sink(nullptr, m_id);
    }
    m_handle = nullptr;
}

void NetGroupCore::close(bool tell) {
    // Cleared first, so a close that was put off is not still marked as due after this one.
    closePending = false;
    if (!m_connection) return;
    NetConnectionObject* connection = tell ? m_connection->owner() : nullptr;
    // The event goes out before leave, so listeners run while the membership is still held. A
    // connection without a script object only skips the event.
    if (connection) connection->dispatchGroupStatus("NetGroup.Connect.Closed", "status", m_owner);
    leave();
}

void NetGroupCore::requestClose() {
    if (inStatusDispatch)
        closePending = true;
    else
        close();
}

void NetGroupCore::detach(bool tell) {
    // Makes a second call harmless, as when the destructor runs after the connection has already
    // detached the group.
    if (!m_connection) return;
    // close reaches the transport through m_connection, so the pointer is cleared last. forget
    // comes before that, so no later event is queued on a connection the group has left.
    close(tell);
    m_sink->forget();
    m_connection->removeGroup(this);
    m_connection = nullptr;
}

}  // namespace Quenvar
