#include "api/net/NetGroupCore.h"

#include <memory>
#include <mutex>
#include <utility>

#include "api/net/NetConnectionObject.h"
#include "api/net/ScriptNetConnection.h"
#include "net/p2p/engine/RtmfpConnection.h"
#include "net/p2p/groups/GroupManager.h"
#include "net/rtmp/NetStatusEventRecord.h"

namespace Quenvar {

using net::NetStatusEventRecord;
using net::p2p::GroupHandle;

// What the membership hears on the network thread, queued on the connection as records
// naming the group by its id. Once the core lets go of the connection nothing is queued.
class NetGroupCore::Sink final : public net::p2p::GroupListener {
public:
    Sink(net::NetConnectionCore* connection, int32_t id) : m_connection(connection), m_id(id) {}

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
        if (m_connection) m_connection->queueStatusRecord(std::move(record));
    }

    std::mutex m_lock;
    net::NetConnectionCore* m_connection;
    const int32_t m_id;
};

NetGroupCore::NetGroupCore(NetGroupObject& owner, ScriptNetConnection& connection, int32_t id)
    : m_owner(owner), m_connection(&connection), m_id(id), m_sink(new Sink(&connection, id)) {
    connection.addGroup(this);
}

NetGroupCore::~NetGroupCore() {
    detach(false);
    delete m_sink;
}

net::p2p::RtmfpConnection* NetGroupCore::rtmfp() const {
    net::NetConnectionIO* transport = m_connection ? m_connection->transport() : nullptr;
    return transport ? transport->rtmfp() : nullptr;
}

void NetGroupCore::join(const std::string& specifier) {
    m_specifier = specifier;
    net::p2p::RtmfpConnection* transport = rtmfp();
    if (transport && !m_handle) {
        transport->callOnNetworkThread([&] {
            net::p2p::GroupManager* manager = transport->groupManager();
            if (manager) m_handle = manager->join(specifier.c_str(), nullptr, m_sink);
        });
    }
    if (m_handle)
        m_connection->queueStatusEvent("NetGroup.Connect.Success", "status", m_id);
    else
        m_connection->queueStatusEvent("NetGroup.Connect.Failed", "error", m_id);
}

bool NetGroupCore::withHandle(const std::function<void(GroupHandle&)>& body) {
    net::p2p::RtmfpConnection* transport = rtmfp();
    if (!transport || !m_handle) return false;
    bool ran = false;
    transport->callOnNetworkThread([&] {
        if (!m_handle->isOpen()) return;
        body(*m_handle);
        ran = true;
    });
    return ran;
}

void NetGroupCore::leave() {
    if (!m_handle) return;
    net::p2p::RtmfpConnection* transport = rtmfp();
    GroupHandle* handle = m_handle;
    const bool left = transport && transport->callOnNetworkThread([handle] {
        handle->close();
        net::p2p::release(handle);
    });
    if (!left) {
        // The thread may still hold the membership, or have ended with its instance:
        // neither may be touched from here, so both stay.
        m_sink->forget();
        m_sink = new Sink(nullptr, m_id);
    }
    m_handle = nullptr;
}

void NetGroupCore::close(bool tell) {
    closePending = false;
    if (!m_connection) return;
    NetConnectionObject* connection = tell ? m_connection->owner() : nullptr;
    if (connection) connection->dispatchGroupStatus("NetGroup.Connect.Closed", "status", m_owner);
    leave();
}

void NetGroupCore::detach(bool tell) {
    if (!m_connection) return;
    close(tell);
    m_sink->forget();
    m_connection->removeGroup(this);
    m_connection = nullptr;
}

}  // namespace Quenvar
