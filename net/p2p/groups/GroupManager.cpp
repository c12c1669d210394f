/*
 * Joins peer groups from specifier texts and spreads what each group reports to the handles opened
 * on it. The manager maps a group name to one shared context; the context holds the peer group and
 * its handles; a handle carries one caller's listener and rights. Events enter through the
 * adapter, reach the context set as the peer group's user context, and go from there to a snapshot
 * of the open handles. Closing runs both ways: the last handle to go closes its context, and a
 * closing context closes its handles and leaves the map, with flags changed first to end the
 * recursion.
 */
#include "net/p2p/groups/GroupManager.h"

#include <cstring>

#include "net/p2p/CryptoAdapter.h"
#include "net/p2p/RecvFlow.h"
#include "net/p2p/RtmfpInstance.h"
#include "net/p2p/RtmfpSession.h"
#include "net/p2p/groups/GroupIdentity.h"
#include "net/p2p/groups/GroupServerChannel.h"
#include "net/p2p/groups/MulticastAddressOption.h"
#include "net/p2p/groups/MulticastAnnouncer.h"
#include "net/p2p/groups/MulticastPublisher.h"
#include "net/p2p/groups/MulticastSocketHost.h"
#include "net/p2p/groups/NeighbourRecord.h"
#include "net/p2p/groups/ParsedGroupText.h"
#include "net/p2p/support/PeerAddress.h"
#include "net/p2p/support/Timer.h"
#include "net/p2p/support/Vlu.h"

namespace net::p2p {

namespace {

constexpr uint32_t kJoinedRecordLifetime = 360000;
constexpr uint32_t kBootstrapNeighbourLimit = 10;
constexpr uint32_t kServerOrigin = 3;
constexpr uint64_t kPeerIdOption = 15;

// Replaces the contents with 64 digits and a zero byte, so that the buffer's bytes can be handed
// out as a C string. The buffer has to be initialised already.
bool storeAddressText(DataBuffer& out, const Uint256& address) {
    uint8_t bytes[32];
    address.toBytes(bytes);
    const uint8_t end = 0;
    return out.setLength(0) && out.appendHexOf(bytes, sizeof bytes) && out.append(&end, 1);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A peer's discriminator from its peer ID's bytes.
bool peerDiscriminator(const uint8_t* peerId, uint32_t length, DataBuffer& out) {
    // The ID is framed as an option, not used bare. `addPeer` and `peerIdToGroupAddress` both come
    // through here, so they work from identical bytes for one peer.
    return out.init(nullptr, 0, DataBuffer::kGrowable) && appendOption(kPeerIdOption, peerId, length, &out);
}

}  // namespace

// Digits fill the address from its first byte on, so a short text is padded on the right: "a1b"
// gives the bytes a1, b0 and then zeros, and an empty text gives all zeros. Digits after the 64th
// are checked but not stored. One character that is not a digit fails the whole text and leaves
// `out` as it was.
bool parseRingAddressText(const char* text, Uint256& out) {
    if (!text) return false;
    uint8_t bytes[32] = {};
    for (uint32_t i = 0; text[i]; ++i) {
        const int digit = hexDigit(text[i]);
        if (digit < 0) return false;
        if (i < 64) bytes[i / 2] |= uint8_t(i % 2 ? digit : digit << 4);
    }
    out.fromBytes(bytes);
    return true;
}

// Hands each peer-group event to the context the group carries.
class GroupManager::EventAdapter final : public PeerGroupCallbacks {
public:
    // The context is null until `join` sets it and again once `GroupContext::close` has begun.
    // Events outside that span are dropped, or answered here where the group expects an answer.
    static GroupContext* of(void* context) { return static_cast<GroupContext*>(context); }
    void onNeighbourJoined(PeerGroup*, void* context, const Uint256& address, const char* peerId) override {
        if (context) of(context)->onNeighbourConnected(address, peerId);
    }
    void onNeighbourLeft(PeerGroup*, void* context, const Uint256& address, const char* peerId) override {
        if (context) of(context)->onNeighbourDisconnected(address, peerId);
    }
    void onCoverageChanged(PeerGroup*, void* context) override {
        if (context) of(context)->onCoverageChanged();
    }
    void onRoutedMessage(PeerGroup*, void* context, const Uint256& sender, bool fromLocal,
                         const uint8_t* bytes, uint32_t length) override {
        if (context) of(context)->onRoutedMessage(sender, fromLocal, bytes, length);
    }
    // The answer is true with or without a context: the handles are told of the fetch but cannot
    // stop it.
    bool onFetchRequesting(PeerGroup*, void* context, uint64_t index) override {
        if (context) of(context)->onFetchRequesting(index);
        return true;
    }
    void onFetchFailed(PeerGroup*, void* context, uint64_t index) override {
        if (context) of(context)->onFetchFailed(index);
    }
    void onObjectRequested(PeerGroup* group, void* context, uint64_t index, int32_t requestId) override {
        // With no context there is nobody to answer the request, so it is denied here.
        if (context)
            of(context)->onObjectRequested(index, requestId);
        else
            group->denyRequestedObject(requestId);
    }
    bool onObjectFetched(PeerGroup*, void* context, uint64_t index, const uint8_t* bytes,
                         uint32_t length) override {
        if (context) of(context)->onObjectFetched(index, bytes, length);
        return true;
    }
    bool onPostingReceived(PeerGroup* group, void* context, const uint8_t* bytes, uint32_t length) override {
        // A context without the posting flag refuses the posting before the base class sees it.
        // Otherwise the listeners hear it first, and the base class then decides the result.
        if (!context || !of(context)->onPosting(bytes, length)) return false;
        return PeerGroupCallbacks::onPostingReceived(group, context, bytes, length);
    }
    void onStreamAnnounced(PeerGroup*, void* context, MulticastStream* stream) override {
        // Without a context nobody can take the stream over, so it is closed.
        if (context)
            of(context)->onStreamPublished(stream);
        else
            stream->close();
    }
    void onStreamMessage(PeerGroup*, void* context, MulticastStream* stream, void*, const uint8_t* bytes,
                         uint32_t length, uint64_t first, uint32_t count) override {
        if (context) of(context)->onStreamMessage(stream, bytes, length, first, count);
    }
    void onStreamEnded(PeerGroup*, void* context, MulticastStream* stream, void*, bool idle) override {
        if (context) of(context)->onStreamGone(stream, idle);
    }
    void onFragmentAccepted(PeerGroup*, void* context, MulticastStream* stream, void*,
                            uint64_t sequence) override {
        if (context) of(context)->onFragmentAccepted(stream, sequence);
    }
    // Here a fragment the neighbours could not supply in time is wanted from the server.
    void onFragmentUnobtainable(PeerGroup*, void* context, MulticastStream* stream, void*,
                                uint64_t sequence) override {
        if (context) of(context)->onFragmentWanted(stream, sequence);
    }
};

GroupManager::GroupManager(RtmfpInstance& instance, MulticastSocketHost* socketHost)
    : m_instance(instance),
      m_adapter(new EventAdapter),
      m_groups(lessByBufferHash, equalByBufferBytes),
      m_socketHost(socketHost),
      m_sockets(retainCounted, releaseCounted) {
    m_localPeerId.init(nullptr, 0, DataBuffer::kGrowable);
    m_localPeerId.appendHexString(instance.adapter().peerIdText());
}

GroupManager::~GroupManager() {
    // The peer groups call the adapter, so they have to be closed before it is deleted.
    closeAll();
    delete m_adapter;
}

GroupContext* GroupManager::context(const DataBuffer& name) const {
    return static_cast<GroupContext*>(m_groups.get(&name));
}

void GroupManager::setServerFlow(RecvFlow* flow) {
    // Retaining before releasing keeps the flow alive when the same one is set again. Null is
    // accepted and clears the flow, as `closeAll` does.
    retain(flow);
    release(m_serverFlow);
    m_serverFlow = flow;
}

// Each context retains the manager while the map retains the context, so the manager's count
// cannot reach zero as long as a group is joined. Closing the contexts and emptying the map breaks
// that cycle.
void GroupManager::closeAll() {
    // Every context takes itself out of `m_groups` as it closes, so the closing walks a retained
    // copy and not the map.
    HandleList contexts(retainCounted, releaseCounted);
    m_groups.forEach(
        [](RefCounted*, RefCounted* value, void* list) {
            static_cast<HandleList*>(list)->append(value);
            return true;
        },
        &contexts);
    for (int32_t h = contexts.next(0); h > 0; h = contexts.next(h))
        static_cast<GroupContext*>(contexts.objectAt(h))->close();
    m_groups.clear();
    while (uint32_t listed = m_sockets.count()) {
        removeMulticastAddress(static_cast<MulticastAddressOption*>(m_sockets.first()));
        // `removeMulticastAddress` leaves the list alone when the record's handle does not lead
        // back to that record. The count has then not moved and the entry is dropped directly, so
        // each pass shortens the list and the loop ends.
        if (m_sockets.count() == listed) m_sockets.removeFirst();
    }
    setServerFlow(nullptr);
}

void GroupManager::removeContext(const DataBuffer& name, GroupContext* removed) {
    // The name alone is not enough: a context that never got into the map, as when `join` fails to
    // store it, must not take out another one listed under the same name.
    if (context(name) == removed) m_groups.remove(&name);
}

// Returns a handle that the caller closes and releases, or null when a step fails. Publishing and
// posting rights come from this specifier and belong to the handle, while the context keeps the
// flags of the specifier that first made it, however many joins follow.
GroupHandle* GroupManager::join(const char* specifier, void* listenerContext, GroupListener* listener) {
    OwningList owner;
    ParsedGroupText parsed;
    if (!parseGroupSpecifier(specifier, listener != nullptr, owner, parsed)) return nullptr;
    GroupIdentity identity;
    if (!identity.derive(specifier, parsed, m_instance.adapter())) return nullptr;
    const bool publishing = publishingAllowed(parsed);
    const bool posting = postingAllowed(parsed);
    Adopted<PeerAddress> server(new PeerAddress);
    bool hasServer = false;
    // Without a server session the join still goes through, but no server address is advertised
    // and the bootstrap peers are passed over.
    if (m_serverFlow && m_serverFlow->session())
        hasServer = server->copyFrom(&m_serverFlow->session()->peerAddress());
    const DataBuffer& name = identity.groupName();
    GroupContext* joined = context(name);
    if (!joined) {
        const char* nameText = reinterpret_cast<const char*>(name.bytes());
        const char* identityText = reinterpret_cast<const char*>(identity.identityText().bytes());
        PeerGroup* group = m_instance.joinGroup(nameText, identityText, m_adapter, nullptr);
        if (!group) return nullptr;
        group->setRecordLifetime(kJoinedRecordLifetime);
        group->setStreamSignatureCodec(&m_streamCodec);
        if (hasServer) group->addAdvertisedAddress(server.get(), kServerOrigin);
        uint8_t flags = 0;
        if (parsed.routing) flags |= GroupContext::kRouting;
        if (parsed.multicast) flags |= GroupContext::kMulticast;
        if (parsed.objectReplication) flags |= GroupContext::kObjectReplication;
        if (parsed.posting) flags |= GroupContext::kPosting;
        if (parsed.ipMulticastMemberUpdates) flags |= GroupContext::kIpMulticastUpdates;
        Adopted<GroupContext> made(
            new GroupContext(name, identity.identityPrefix(), group, this, parsed.version, flags));
        // The group was joined with a null context, so events reach this one only from here on.
        // The failure paths below close the context, which sets the pointer back to null before
        // the context goes.
        group->setUserContext(made.get());
        Adopted<DataBuffer> key(new DataBuffer(name.bytes(), name.length()));
        if (!m_groups.set(key.get(), made.get())) {
            made->close();
            return nullptr;
        }
        // The context is in the map by now; on failure `close` also takes it out again, through
        // `removeContext`.
        if (!identity.keyGroup(made->encryptCipher(), made->decryptCipher(), made->mac())) {
            made->close();
            return nullptr;
        }
        if (parsed.serverChannel) made->openServerChannel(identity.groupId(), kSha256DigestLength);
        group->setReceiveMode(PeerGroup::kExactMode);
        // The map keeps the context from here on.
        joined = made.get();
    }
    // From here on the steps run for every join, so a later specifier can add addresses and
    // bootstrap peers to a group that is already joined.
    if (parsed.multicastAddresses) joined->addMulticastAddresses(*parsed.multicastAddresses);
    if (hasServer && parsed.bootstrapPeers) {
        HandleList peers(retainCounted, releaseCounted);
        parsed.bootstrapPeers->toList(peers);
        for (int32_t h = peers.next(0); h > 0; h = peers.next(h)) {
            auto* peerId = static_cast<DataBuffer*>(peers.objectAt(h));
            // The count is read again for each peer, so neighbours gained during the loop matter:
            // at 9 a peer is added with mode 0, at 10 with mode 2.
            const uint32_t mode = joined->peerGroup()->neighbourCount() < kBootstrapNeighbourLimit ? 0 : 2;
            joined->addPeer(peerId->bytes(), peerId->length(), mode);
        }
        parsed.bootstrapPeers->clear();
    }
    uint8_t flags = GroupHandle::kOpen;
    if (publishing) flags |= GroupHandle::kPublishingAllowed;
    if (posting) flags |= GroupHandle::kPostingAllowed;
    if (parsed.routing) flags |= GroupHandle::kRouting;
    if (parsed.objectReplication) flags |= GroupHandle::kObjectReplication;
    auto* handle = new GroupHandle(joined, listenerContext, listener, flags);
    // Closing the handle also closes a context that is left with no handles, so a group made by
    // this very call does not stay joined when its first handle fails.
    if (!joined->addHandle(handle) || !handle->startConnectReplay()) {
        handle->close();
        release(handle);
        return nullptr;
    }
    return handle;
}

// The list handle is the number by which the socket host knows the record: it goes into `open` and
// comes back as `recordHandle` with each datagram. The record is therefore listed, numbered and
// given its owner before the socket opens.
void GroupManager::listMulticastAddress(MulticastAddressOption* record, GroupContext* owner) {
    const int32_t handle = m_sockets.append(record);
    if (handle <= 0) return;
    record->socketListHandle = handle;
    record->setOwner(owner);
    if (m_socketHost)
        record->interfaceId = m_socketHost->open(this, owner, *record->address(), record->source(), handle);
}

void GroupManager::removeMulticastAddress(MulticastAddressOption* record) {
    const int32_t handle = record->socketListHandle;
    // The handle has to lead back to this very record. A record already removed carries -1 and
    // returns here, so a second call does nothing.
    if (handle <= 0 || m_sockets.objectAt(handle) != record) return;
    // The list's reference may be the last one, and the record is still written to below.
    Adopted<MulticastAddressOption> keep(retain(record));
    // The host is told the owner and the interface id, so both are reset only after this call.
    if (record->interfaceId != MulticastSocketHost::kNoInterface && m_socketHost)
        m_socketHost->close(this, record->owner(), record->interfaceId);
    record->interfaceId = MulticastSocketHost::kNoInterface;
    record->socketListHandle = -1;
    record->setOwner(nullptr);
    m_sockets.remove(handle);
}

void GroupManager::onMulticastDatagram(const uint8_t* bytes, uint32_t length, const PeerAddress& sender,
                                       int32_t recordHandle) {
    auto* record = static_cast<MulticastAddressOption*>(m_sockets.objectAt(recordHandle));
    GroupContext* owner = record ? record->owner() : nullptr;
    // A datagram can arrive for a record that is no longer listed or has lost its owner; it is
    // dropped.
    if (!owner || !bytes) return;
    Adopted<GroupContext> keep(retain(owner));
    owner->onMulticastDatagram(bytes, length, sender);
}

GroupContext::GroupContext(const DataBuffer& name, const DataBuffer& identityPrefix, PeerGroup* group,
                           GroupManager* manager, uint64_t version, uint8_t flags)
    : m_group(retain(group)),
      m_manager(retain(manager)),
      m_version(version),
      m_handles(lessByAddress, equalByAddress, retainCounted, releaseCounted, true),
      m_multicastAddresses(MulticastAddressOption::less, MulticastAddressOption::equal, retainCounted,
                           releaseCounted),
      m_neighbours(NeighbourRecord::less, NeighbourRecord::equal, retainCounted, releaseCounted),
      m_streamsByName(lessByBufferHash, equalByBufferBytes),
      m_audiences(lessByAddress, equalByAddress),
      m_waiting(retainCounted, releaseCounted),
      m_announcer(new MulticastAnnouncer(*this)),
      m_serverChannel(new GroupServerChannel(*this)),
      m_flags(flags) {
    m_name.init(name.bytes(), name.length(), DataBuffer::kGrowable);
    m_identityPrefix.init(identityPrefix.bytes(), identityPrefix.length(), DataBuffer::kGrowable);
    m_coverageFrom.init(nullptr, 0, DataBuffer::kGrowable);
    m_coverageTo.init(nullptr, 0, DataBuffer::kGrowable);
    // Until the first `onCoverageChanged` both ends read as 64 zeros, not as empty text.
    Uint256 zero;
    storeAddressText(m_coverageFrom, zero);
    storeAddressText(m_coverageTo, zero);
}

// The channel and the announcer refer back to this context, so they are closed before the group
// and the manager are released.
GroupContext::~GroupContext() {
    m_serverChannel->close();
    release(m_serverChannel);
    m_announcer->close();
    release(m_announcer);
    release(m_group);
    release(m_manager);
}

// Visits a retained snapshot, so a listener may close its own handle or another one during the
// walk; a handle closed by an earlier visit fails the `isOpen` test and is passed over. Each
// handle retains its context until it is destroyed, so the snapshot also keeps this context alive
// while the walk lasts.
template <class Visit>
void GroupContext::forEachOpenHandle(Visit&& visit) {
    HandleList handles(retainCounted, releaseCounted);
    m_handles.toList(handles);
    for (int32_t h = handles.next(0); h > 0; h = handles.next(h)) {
        auto* handle = static_cast<GroupHandle*>(handles.objectAt(h));
        if (handle->isOpen() && handle->listener()) visit(handle);
    }
}

bool GroupContext::addHandle(GroupHandle* handle) {
    return !isClosing() && m_handles.insert(handle);
}

// The last handle to leave closes the group. When the context is already closing, its handles come
// through here too, and the `close` below returns at once.
void GroupContext::removeHandle(GroupHandle* handle) {
    Adopted<GroupContext> keep(retain(this));
    m_handles.removeIdentical(handle);
    if (!m_handles.count()) close();
}

// Only the peer's ID is known here, not where it is, so its discriminator is added with the
// server's address as the single candidate. Without a server session there is no address to offer
// and the peer is refused.
bool GroupContext::addPeer(const uint8_t* peerId, uint32_t length, uint32_t mode) {
    RecvFlow* server = m_manager->serverFlow();
    if (isClosing() || !server || !server->session() || !peerId || !length) return false;
    Adopted<PeerAddress> address(new PeerAddress);
    if (!address->copyFrom(&server->session()->peerAddress())) return false;
    address->setOrigin(kServerOrigin);
    DataBuffer discriminator;
    if (!peerDiscriminator(peerId, length, discriminator)) return false;
    const PeerAddress* list[] = {address.get()};
    return m_group->addPeer(discriminator.bytes(), discriminator.length(), list, 1, mode);
}

void GroupContext::addMulticastAddresses(const HandleList& records) {
    m_announcer->addAddresses(records);
}

void GroupContext::onMulticastDatagram(const uint8_t* bytes, uint32_t length, const PeerAddress& sender) {
    m_announcer->receive(bytes, length, sender);
}

bool GroupContext::openServerChannel(const uint8_t* groupId, uint32_t length) {
    return !isClosing() && m_serverChannel->open(groupId, length, m_manager->serverFlow());
}

void GroupContext::close() {
    if (isClosing()) return;
    Adopted<GroupContext> keep(retain(this));
    // Set before anything else: closing the handles leads back here through `removeHandle`, and
    // `addHandle` and `addPeer` must refuse from now on.
    m_flags |= kClosing;
    // Cleared before the group closes, so that events raised by the closing do not reach a context
    // that is half taken down.
    m_group->setUserContext(nullptr);
    m_group->close();
    m_serverChannel->close();
    closeStreams();
    // A copy, because each handle's `close` removes it from `m_handles`.
    HandleList handles(retainCounted, releaseCounted);
    m_handles.toList(handles);
    for (int32_t h = handles.next(0); h > 0; h = handles.next(h))
        static_cast<GroupHandle*>(handles.objectAt(h))->close();
    m_handles.clear();
    m_announcer->close();
    m_neighbours.clear();
    m_waiting.clear();
    // Gives up the map's reference; `keep` holds the context until the method returns.
    m_manager->removeContext(m_name, this);
}

// True only for the call that turns the handle connected, which also tells its listener of the
// neighbours known by then. `onNeighbourConnected` relies on this result to avoid announcing a new
// neighbour twice.
bool GroupContext::markConnected(GroupHandle* handle) {
    if (handle->isConnected()) return false;
    handle->markConnected();
    if (!handle->isOpen() || !handle->listener()) return true;
    HandleList records(retainCounted, releaseCounted);
    m_neighbours.toList(records);
    // The listener may close the handle from inside the callback, so `isOpen` is tested before
    // each neighbour.
    for (int32_t h = records.next(0); h > 0 && handle->isOpen(); h = records.next(h)) {
        auto* record = static_cast<NeighbourRecord*>(records.objectAt(h));
        handle->listener()->onNeighbourConnect(handle, handle->listenerContext(), record->groupAddressText(),
                                               record->peerIdText());
    }
    replayStreamNames(handle);
    return true;
}

void GroupContext::onNeighbourConnected(const Uint256& ringAddress, const char* peerIdText) {
    Adopted<NeighbourRecord> record(NeighbourRecord::create(ringAddress, peerIdText));
    if (!record.get()) return;
    // Stored before the handles are told, so that the replay includes it. With A and B known and C
    // arriving, a handle not yet connected hears of all three from `markConnected`, and a
    // connected one hears of C alone.
    m_neighbours.insert(record.get());
    forEachOpenHandle([&](GroupHandle* handle) {
        if (markConnected(handle) || !handle->isOpen()) return;
        handle->listener()->onNeighbourConnect(handle, handle->listenerContext(), record->groupAddressText(),
                                               record->peerIdText());
    });
}

void GroupContext::onNeighbourDisconnected(const Uint256& ringAddress, const char* peerIdText) {
    // This fresh record serves as the search key for the stored one and supplies the texts the
    // listeners get.
    Adopted<NeighbourRecord> record(NeighbourRecord::create(ringAddress, peerIdText));
    if (!record.get()) return;
    m_neighbours.remove(record.get());
    forEachOpenHandle([&](GroupHandle* handle) {
        handle->listener()->onNeighbourDisconnect(handle, handle->listenerContext(),
                                                  record->groupAddressText(), record->peerIdText());
    });
}

void GroupContext::onCoverageChanged() {
    uint8_t from[32], to[32];
    m_group->coverage(from, to);
    Uint256 value;
    // The event carries no range, so both texts have to be in place before the listeners hear of
    // it.
    value.fromBytes(from);
    storeAddressText(m_coverageFrom, value);
    value.fromBytes(to);
    storeAddressText(m_coverageTo, value);
    forEachOpenHandle(
        [&](GroupHandle* handle) { handle->listener()->onLocalCoverage(handle, handle->listenerContext()); });
}

void GroupContext::onRoutedMessage(const Uint256& sender, bool fromLocal, const uint8_t* bytes,
                                   uint32_t length) {
    if (!(m_flags & kRouting)) return;
    DataBuffer text;
    text.init(nullptr, 0, DataBuffer::kGrowable);
    // One text serves all the handles. It is local, so the pointer a listener gets holds only for
    // the length of the callback.
    if (!storeAddressText(text, sender)) return;
    forEachOpenHandle([&](GroupHandle* handle) {
        handle->listener()->onRoutedMessage(handle, handle->listenerContext(),
                                            reinterpret_cast<const char*>(text.bytes()), fromLocal, bytes,
                                            length);
    });
}

// True means that the group takes postings, even when no open handle has a listener; false makes
// the adapter refuse the posting.
bool GroupContext::onPosting(const uint8_t* bytes, uint32_t length) {
    if (!(m_flags & kPosting)) return false;
    forEachOpenHandle([&](GroupHandle* handle) {
        handle->listener()->onPosting(handle, handle->listenerContext(), bytes, length);
    });
    return true;
}

void GroupContext::onFetchRequesting(uint64_t index) {
    forEachOpenHandle([&](GroupHandle* handle) {
        handle->listener()->onFetchSendNotify(handle, handle->listenerContext(), index);
    });
}

void GroupContext::onFetchFailed(uint64_t index) {
    forEachOpenHandle([&](GroupHandle* handle) {
        handle->listener()->onFetchFailed(handle, handle->listenerContext(), index);
    });
}

// Every open handle with a listener gets the same request id, which is what `writeRequestedObject`
// and `denyRequestedObject` take to answer it.
void GroupContext::onObjectRequested(uint64_t index, int32_t requestId) {
    forEachOpenHandle([&](GroupHandle* handle) {
        handle->listener()->onObjectRequested(handle, handle->listenerContext(), index, requestId);
    });
}

void GroupContext::onObjectFetched(uint64_t index, const uint8_t* bytes, uint32_t length) {
    forEachOpenHandle([&](GroupHandle* handle) {
        handle->listener()->onObjectFetched(handle, handle->listenerContext(), index, bytes, length);
    });
}

// The context is retained, but the listener and its context are kept as plain pointers, so the
// caller has to close the handle before either goes away.
GroupHandle::GroupHandle(GroupContext* context, void* listenerContext, GroupListener* listener, uint8_t flags)
    : m_context(retain(context)), m_listenerContext(listenerContext), m_listener(listener), m_flags(flags) {}

GroupHandle::~GroupHandle() {
    dropTimer(m_replayTimer);
    dropTimer(m_resetTimer);
    release(m_publishing);
    release(m_playing);
    release(m_context);
}

// The replay runs from a timer and not directly, so that `join` can return the handle before its
// listener hears of neighbours. If a neighbour connects first, the replay happens then and the
// timer finds nothing left to do.
bool GroupHandle::startConnectReplay() {
    m_replayTimer = peerGroup()->instance().setTimer(0, 0, onConnectReplay, this, false);
    return m_replayTimer != nullptr;
}

void GroupHandle::onConnectReplay(CallbackTimer*, uint64_t, void* context) {
    auto* handle = static_cast<GroupHandle*>(context);
    // The timer carries a bare pointer, and the listener called during the replay may close and
    // release the handle.
    Adopted<GroupHandle> keep(retain(handle));
    dropTimer(handle->m_replayTimer);
    if (handle->isOpen()) handle->m_context->markConnected(handle);
}

// Only flips the flag; `GroupContext::markConnected` calls this and does the replay.
bool GroupHandle::markConnected() {
    if (m_flags & kConnected) return false;
    m_flags |= kConnected;
    return true;
}

void GroupHandle::close() {
    if (!isOpen()) return;
    Adopted<GroupHandle> keep(retain(this));
    // Cleared first, so that a nested or repeated `close` returns at once and a walk already under
    // way passes this handle over.
    m_flags &= ~kOpen;
    dropTimer(m_replayTimer);
    stopPublishing();
    play(nullptr);
    // Comes last because it may close the whole group, and the streams should end before that.
    m_context->removeHandle(this);
}

bool GroupHandle::post(const uint8_t* bytes, uint32_t length, bool storeOnly) {
    // The right is the handle's own, so two handles on one group can differ in it.
    if (!(m_flags & kPostingAllowed)) return false;
    return peerGroup()->post(bytes, length, storeOnly);
}

// `start` and `end` go together: both bound the range, neither means the whole ring from zero to
// the maximum, and one alone is refused, as is any text that does not parse.
int32_t GroupHandle::sendToNearest(const uint8_t* bytes, uint32_t length, const char* target,
                                   const char* start, const char* end) {
    if (!(m_flags & kRouting) || !isOpen() || bool(start) != bool(end)) return kRefused;
    Uint256 destination, from, to;
    if (!parseRingAddressText(target, destination)) return kRefused;
    if (start) {
        if (!parseRingAddressText(start, from) || !parseRingAddressText(end, to)) return kRefused;
    } else {
        from.setZero();
        to.setMax();
    }
    return int32_t(peerGroup()->routeToNearest(destination, from, to, bytes, length));
}

int32_t GroupHandle::sendToNeighbour(const uint8_t* bytes, uint32_t length, uint32_t mode) {
    if (!(m_flags & kRouting) || !isOpen()) return kRefused;
    return int32_t(peerGroup()->sendToNeighbor(mode, bytes, length));
}

// Computed from the ID alone, without asking the group. The text has to give exactly 32 bytes,
// that is 64 digits.
bool GroupHandle::peerIdToGroupAddress(const char* peerIdText, uint8_t out[32]) const {
    DataBuffer peerId;
    DataBuffer discriminator;
    if (!peerIdText || !peerId.init(nullptr, 0, DataBuffer::kGrowable) ||
        !peerId.appendHexString(peerIdText) || peerId.length() != kSha256DigestLength ||
        !peerDiscriminator(peerId.bytes(), peerId.length(), discriminator))
        return false;
    Uint256 address;
    CryptoAdapter::ringAddress(discriminator.bytes(), discriminator.length(), address);
    address.toBytes(out);
    return true;
}

// Takes an ID of any length but zero, unlike `peerIdToGroupAddress`. Mode 0 is also what `join`
// uses for bootstrap peers while neighbours are few.
bool GroupHandle::addNeighbour(const char* peerIdText, bool kept) {
    DataBuffer peerId;
    if (!peerIdText || !peerId.init(nullptr, 0, DataBuffer::kGrowable) ||
        !peerId.appendHexString(peerIdText) || !peerId.length())
        return false;
    return m_context->addPeer(peerId.bytes(), peerId.length(), kept ? 1 : 0);
}

// Equal ends are accepted, reversed ones are not. The last argument of the group's calls tells
// adding from removing, the one difference from `removeHaveObjects`. True means the range was
// passed on, not that it changed anything.
bool GroupHandle::addHaveObjects(uint64_t first, uint64_t last, bool want) {
    if (!(m_flags & kObjectReplication) || !isOpen() || first > last) return false;
    if (want)
        peerGroup()->wantRange(first, last, true);
    else
        peerGroup()->haveRange(first, last, true);
    return true;
}

bool GroupHandle::removeHaveObjects(uint64_t first, uint64_t last, bool want) {
    if (!(m_flags & kObjectReplication) || !isOpen() || first > last) return false;
    if (want)
        peerGroup()->wantRange(first, last, false);
    else
        peerGroup()->haveRange(first, last, false);
    return true;
}

bool GroupHandle::writeRequestedObject(int32_t requestId, const uint8_t* bytes, uint32_t length) {
    if (!(m_flags & kObjectReplication) || !isOpen()) return false;
    return peerGroup()->writeRequestedObject(requestId, bytes, length);
}

bool GroupHandle::denyRequestedObject(int32_t requestId) {
    if (!(m_flags & kObjectReplication) || !isOpen()) return false;
    return peerGroup()->denyRequestedObject(requestId);
}

void GroupHandle::setSetting(Setting which, uint32_t value) {
    if (which >= kSettingCount) return;
    m_settings[which] = value;
    // The value is stored even with no stream active. When the handle both publishes and plays,
    // only the published stream gets the settings here.
    MulticastStream* active = m_publishing ? m_publishing : m_playing;
    if (active) applySettings(active);
}

}  // namespace net::p2p
