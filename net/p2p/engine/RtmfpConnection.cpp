/*
 * Runs one peer-to-peer connection: a loop on the network thread waits on sockets and wake pipes,
 * feeds datagrams to the instance, runs queued jobs and timers, and lets the instance write where
 * it asked to. connect builds the instance that run needs, and run ends with teardown. Other
 * threads reach the flows by queueing jobs, or by a call that the loop executes while they wait.
 * Outgoing messages take the control flow, a stream's flow for their class, or a group; incoming
 * ones go to the owner. Flows released during callbacks wait on m_released until the turn ends, so
 * raw pointers stay valid until then.
 */
#include "net/p2p/engine/RtmfpConnection.h"

#include <netdb.h>
#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "host/systemconfiguration/NetworkState.h"
#include "net/p2p/CryptoAdapter.h"
#include "net/p2p/FlowSignature.h"
#include "net/p2p/FlowSignatureCodec.h"
#include "net/p2p/RecvFlow.h"
#include "net/p2p/RtmfpSession.h"
#include "net/p2p/SendFlow.h"
#include "net/p2p/groups/FlowSyncBarrier.h"
#include "net/p2p/groups/GroupDatagram.h"
#include "net/p2p/groups/GroupManager.h"
#include "net/p2p/support/DataBuffer.h"
#include "net/p2p/support/PeerAddress.h"
#include "net/p2p/support/Random.h"
#include "net/p2p/support/Timer.h"
#include "net/p2p/support/Vlu.h"
#include "net/p2p/support/Wipe.h"
#include "net/rtmp/CommandWriter.h"
#include "net/sockets/SocketAddress.h"
#include "net/sockets/SocketResolve.h"
#include "net/url/IPAddress.h"

namespace net::p2p {

namespace {

constexpr uint32_t kControlPriority = 7;
constexpr uint32_t kUnlimitedBuffer = 0xFFFFFFFF;
// Datagrams read, and written, per interface and turn of the loop.
constexpr uint32_t kDatagramsPerTurn = 64;
// Message type of the control messages handled here. Their payload starts with a two-byte event
// number, of which the two constants below are the low byte; onFlowMessage requires the high byte
// to be 0.
constexpr uint8_t kUserControl = 4;
constexpr uint8_t kKeepaliveSettings = 0x29;
constexpr uint8_t kFlowSync = 0x22;
// One type byte, four timestamp bytes, two event bytes, a four-byte sync id and a four-byte count:
// 1 + 4 + 2 + 4 + 4 = 15.
constexpr uint32_t kFlowSyncLength = 15;
// The buffer of a stream's media flows; its data and command flow has none.
constexpr uint32_t kStreamFlowBuffer = 131072;
// A lossy message may wait this long, at least, before its first fragment goes.
constexpr uint32_t kShortestLossyWait = 1000;
// The two values written to m_lastClass on sending. sendOnStream compares the previous value with
// the new message and sends a flow sync when the traffic switches between data and media.
constexpr uint32_t kLastClassData = 1;
constexpr uint32_t kLastClassMedia = 2;
// The connection's control flow names stream 0, in the instance's signature form.
bool appendControlSignature(const FlowSignatureCodec& codec, DataBuffer& out) {
    // The signature is needed only for the encoding, so its reference is dropped before returning,
    // whether or not the encoding worked.
    FlowSignature* signature = FlowSignature::streamFlow(true, 0, true);
    const bool written = codec.encodeSignature(signature, out);
    release(signature);
    return written;
}

// A NetConnection or stream flow's signature, as the instance's codec decoded it.
bool isStreamSignature(const RefCounted* signature) {
    // The cast gives null for a null signature and for one of another type, so both count as not
    // being a stream's.
    const auto* decoded = dynamic_cast<const FlowSignature*>(signature);
    return decoded && decoded->kind() == FlowSignature::kStreamFlow;
}

// Audio and video, by their message types, then type 0x17; everything else is data.
uint32_t messageClassOf(uint8_t type) {
    // The result is an index: it selects the stream's slot, its waiting queue and its priority. A
    // new class needs an entry in each of those.
    switch (type) {
        case 8:
        case 0x28:
            return 0;
        case 9:
        case 0x29:
            return 1;
        case 0x17:
            return 3;
        default:
            return 2;
    }
}

// The table follows the numbering of messageClassOf: class 0 gets 6, class 1 gets 4, class 2 gets
// 5 and class 3 gets 3. The control flow's 7 lies above them all.
uint32_t streamFlowPriority(uint32_t messageClass) {
    static constexpr uint32_t kPriorities[] = {6, 4, 5, 3};
    return kPriorities[messageClass];
}

// The far end's peer id as text, from the certificate of an open session.
std::string farIdentityOf(const RtmfpSession* session) {
    // A session that is missing or has no certificate yet gives an empty text, which callers store
    // as an unknown identity.
    const Certificate* certificate = session ? session->peerCertificate() : nullptr;
    if (!certificate) return {};
    Adopted<EndpointDiscriminator> far(EndpointDiscriminator::fromCertificate(*certificate));
    return far.get() ? std::string(far->peerIdText()) : std::string();
}

// Both intervals that onFlowMessage reads from a received message pass through here, so the far
// end cannot set one outside the two bounds.
uint32_t clampKeepalive(uint32_t ms) {
    return std::clamp(ms, RtmfpConnection::kShortestKeepalive, RtmfpConnection::kLongestKeepalive);
}

}  // namespace

// Takes over the reference in settings.random, or makes a generator when there is none. The stored
// setting is nulled, so that m_random is the one pointer the destructor releases.
RtmfpConnection::RtmfpConnection(RtmfpConnectionOwner& owner, Settings settings)
    : m_owner(owner), m_settings(settings) {
    m_random = m_settings.random ? m_settings.random : new RandomGenerator();
    m_settings.random = nullptr;
    // The first added is the last tried: the stop pipe wins over everything.
    for (SocketWaitable* item :
         {static_cast<SocketWaitable*>(&m_turnItem), static_cast<SocketWaitable*>(&m_ipv6Item),
          static_cast<SocketWaitable*>(&m_ipv4Item), static_cast<SocketWaitable*>(&m_wakePipe),
          static_cast<SocketWaitable*>(&m_jobPipe), static_cast<SocketWaitable*>(&m_callPipe),
          static_cast<SocketWaitable*>(&m_stopPipe)})
        m_waitSet.add(*item);
}

// After run has returned, teardown finds its work done and returns at once; without a run it does
// the whole clean-up here. The stored relay password is overwritten before its memory is freed.
// The random generator goes last, after the adapter that shares it.
RtmfpConnection::~RtmfpConnection() {
    teardown();
    wipe(m_settings.turnPassword.data(), m_settings.turnPassword.size());
    release(m_random);
}

// A socket that opens but cannot be bound is closed again, so isOpen afterwards tells callers
// whether the socket is bound.
bool RtmfpConnection::openSocket(UdpSocket& socket, int family) {
    if (!socket.open(family)) return false;
    SocketAddress any;
    any.setAny(family);
    if (socket.bind(any)) return true;
    socket.close();
    return false;
}

// Works once per object: a second call returns false even if the first one failed. A failure part
// way leaves what was already built to teardown, which the destructor runs.
bool RtmfpConnection::connect(const std::string& url, const std::string& host, uint16_t port) {
    if (std::exchange(m_connectTried, true)) return false;
    // Only the bare scheme counts, in any letter case: "RTMFP:" is serverless, while a URL with
    // anything after the colon needs a server.
    m_serverless = strcasecmp(url.c_str(), "rtmfp:") == 0;
    if (m_settings.ipv4 && openSocket(m_ipv4, AF_INET)) m_ipv4Item.setSocket(&m_ipv4);
    if (m_settings.ipv6 && openSocket(m_ipv6, AF_INET6)) m_ipv6Item.setSocket(&m_ipv6);
    // Without a socket or a relay the connection could never reach anyone: that is no
    // success.
    if (!m_ipv4.isOpen() && !m_ipv6.isOpen() && m_settings.turnProxy.empty()) return false;

    // Gives the cached time its first value before the instance is made; after this the loop
    // refreshes it following each wait.
    m_now = m_owner.now();
    // The adapter gets a reference of its own to the generator, so it and this object can let go
    // of it independently.
    m_adapter = new CryptoAdapter(false, nullptr, retain(m_random));
    if (!m_adapter->isValid()) return false;
    m_instance = RtmfpInstance::create(this, m_adapter);
    if (!m_instance) return false;
    m_instance->setListener(this);
    m_groups = new GroupManager(*m_instance, this);
    {
        // The id is read by nearId, possibly from another thread, hence the lock even this early.
        std::lock_guard guard(m_textLock);
        m_nearId = m_adapter->peerIdText();
    }
    m_ipv4Face = m_instance->addInterface(kInterfaceIpv4);
    m_ipv6Face = m_instance->addInterface(kInterfaceIpv6);
    // A relay that cannot be reached leaves the connection without it.
    if (!m_settings.turnProxy.empty() && !openRelay() && !m_ipv4.isOpen() && !m_ipv6.isOpen()) return false;
    m_instance->setSilenceLimit(kSilenceLimit);
    m_instance->setKeepaliveInterval(kKeepaliveInterval);

    // Without a server there is no answer to wait for, so success is reported at once. Otherwise
    // the control flow must open, and no success is queued here.
    if (m_serverless) {
        m_owner.queueStatus("NetConnection.Connect.Success", "status");
    } else if (!openControlFlow(url, host, port)) {
        return false;
    }
    // Set last, because sendMessage, callOnNetworkThread and the network change calls all refuse
    // work until the state is connected.
    m_state = kConnected;
    return true;
}

// The server's session: its discriminator is the URL, its addresses the first six of
// each family that the host name resolves to.
bool RtmfpConnection::openControlFlow(const std::string& url, const std::string& host, uint16_t port) {
    // Opens the flow that carries the connection's own messages. It fails when the name does not
    // resolve, when no address of either family can be used, or when the flow refuses its options,
    // target or addresses.
    DataBuffer discriminator;
    DataBuffer signature;
    if (!appendOption(kOptionFlag, url.data(), uint32_t(url.size()), &discriminator) ||
        !appendControlSignature(m_instance->signatureCodec(), signature))
        return false;
    addrinfo* list = nullptr;
    if (resolveHostPort(host, port, 0, &list, false) != 0) return false;
    std::vector<PeerAddress*> kept;
    uint32_t counts[2] = {0, 0};
    for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
        const int family = entry->ai_family;
        if (family != AF_INET && family != AF_INET6) continue;
        // The comparison is the index: false is 0 for IPv4 and true is 1 for IPv6. Each family has
        // its own limit, so a long list of one does not crowd out the other.
        uint32_t& count = counts[family == AF_INET6];
        if (count == kAddressesPerFamily) continue;
        auto* address = new PeerAddress;
        // An address that cannot be converted is dropped before the count goes up, so it takes no
        // place among those allowed.
        if (!address->setFromSocketAddress(entry->ai_addr)) {
            release(address);
            continue;
        }
        ++count;
        kept.push_back(address);
    }
    // A second list with the same pointers, const as the flow wants them; the references stay with
    // kept.
    const std::vector<const PeerAddress*> addresses(kept.begin(), kept.end());
    freeaddrinfo(list);
    bool opened = false;
    if (!addresses.empty()) {
        auto* flow = new SendFlow(*m_instance, this, &m_controlContext, kUnlimitedBuffer, kControlPriority);
        opened = flow->addOption(RecvFlow::kOptionMetadata, signature.bytes(), signature.length()) &&
                 flow->setTarget(discriminator.bytes(), discriminator.length()) &&
                 flow->addAddresses(addresses.data(), uint32_t(addresses.size()), 0, 0);
        // Two references are held from here on: m_flows takes the one from creation and
        // m_controlFlow takes its own. onFlowReleased and teardown therefore release the control
        // flow twice, once for each.
        if (opened) {
            m_flows.push_back(flow);
            m_controlFlow = retain(flow);
        } else {
            flow->close();
            release(flow);
        }
    }
    // A peer's session is asked for at the server, which introduces the peer.
    if (opened)
        m_serverAddresses = std::move(kept);
    else
        for (PeerAddress* address : kept) release(address);
    return opened;
}

// The body of the network thread. Returns -1 when connect made no instance or when waiting fails,
// and 0 after a close, whether the sessions ended by themselves or were given up.
int RtmfpConnection::run() {
    if (!m_instance) return -1;
    // Recorded so that callOnNetworkThread and close recognise calls made from this thread:
    // waiting there for the loop would block the loop itself.
    m_networkThread = std::this_thread::get_id();
    int result = 0;
    while (state() != kClosed) {
        // Set by close when the sessions did not end in time. It is tested before waiting, so the
        // wake that follows it leads straight out of the loop.
        if (m_abandon) {
            abandon();
            break;
        }
        bool jobsWaiting;
        {
            std::lock_guard guard(m_jobLock);
            jobsWaiting = !m_jobs.empty();
        }
        // With a write wanted or a job queued the wait only polls; otherwise it lasts until the
        // instance's next timer. The queue must be looked at here because post wakes nothing, and
        // postJob wakes the loop just for the first job in an empty queue.
        const bool writable = m_writableWanted[0] || m_writableWanted[1] || m_writableWanted[2];
        const uint32_t timeout = writable || jobsWaiting ? 0 : m_instance->nextTimeout(true);
        bool error = false;
        const uint32_t ready = m_waitSet.wait(timeout, error);
        m_now = m_owner.now();
        // Without a working wait the loop cannot see the sessions finish, so the close is started
        // and given up in the same step. Threads blocked in close or in a call are woken by it.
        if (error) {
            shutdown();
            abandon();
            result = -1;
            break;
        }
        // The wait has taken the ready pipe's byte.
        if (ready != 0) {
            if (ready == m_stopPipe.index) {
                shutdown();
            } else if (ready == m_callPipe.index) {
                runPendingCall();
            } else if (ready == m_jobPipe.index) {
                // The jobs run below, as on every turn.
            } else if (ready == m_wakePipe.index) {
                // Cleared before the pump runs. A wakeSendPump during the pump then writes a new
                // byte; clearing it afterwards could swallow that request and leave data unsent.
                m_wakePending = false;
                sendPump();
            } else if (ready == m_ipv4Item.index && m_ipv4.isOpen()) {
                readDatagrams(m_ipv4, m_ipv4Face);
            } else if (ready == m_ipv6Item.index && m_ipv6.isOpen()) {
                readDatagrams(m_ipv6, m_ipv6Face);
            } else if (ready == m_turnItem.index && m_turn.isOpen()) {
                readDatagrams(m_turn, m_turnFace);
            } else {
                // Closed slots keep their place in the wait set, so the socket is tested along
                // with the index.
                for (auto& multicast : m_multicast)
                    if (ready == multicast->item.index && multicast->socket.isOpen()) {
                        readMulticast(*multicast);
                        break;
                    }
            }
        }
        // Jobs and timers run on every turn, whichever item was ready, so a busy socket cannot
        // hold them up for longer than one batch of datagrams.
        runJobs();
        m_instance->runTimers();
        const int32_t faces[3] = {m_ipv4Face, m_ipv6Face, m_turnFace};
        for (int i = 0; i < 3; ++i) {
            // The instance's answer says whether it has more to write. If it still has after 64
            // calls the flag stays set, the next wait does not block, and the other sockets get
            // their turn in between.
            for (uint32_t n = 0; m_writableWanted[i] && n < kDatagramsPerTurn; ++n)
                m_writableWanted[i] = m_instance->onWritable(faces[i]);
        }
        std::vector<RefCounted*> done;
        // The list is swapped out first, so that a release which queues another object adds it to
        // the next turn's list instead of changing the one being walked.
        done.swap(m_released);
        for (RefCounted* object : done) release(object);
    }
    teardown();
    return result;
}

// Reads at most 64 datagrams and then goes back to the loop; what is left keeps the socket
// readable for a later wait. A negative result ends the batch, while an empty datagram is skipped.
void RtmfpConnection::readDatagrams(UdpSocket& socket, int32_t interfaceId) {
    uint8_t buffer[kLargestDatagram];
    for (uint32_t n = 0; n < kDatagramsPerTurn; ++n) {
        SocketAddress from;
        const int32_t got = socket.receiveFrom(buffer, sizeof buffer, from);
        if (got < 0) return;
        if (got <= 0) continue;
        // The relay's traffic goes to the TURN client first. What is meant for the instance comes
        // back through onDatagram below, with the peer as its source instead of the relay.
        if (&socket == &m_turn) {
            Adopted<PeerAddress> source(new PeerAddress);
            if (m_turnClient && source->setFromSocketAddress(from.system()))
                m_turnClient->onDatagram(buffer, uint32_t(got), *source.get(), interfaceId);
            continue;
        }
        m_instance->receivePacket(buffer, uint32_t(got), from.system(), from.length(), interfaceId);
    }
}

namespace {

bool multicastSocketAddress(const PeerAddress& address, SocketAddress& out) {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (!address.getSocketAddress(reinterpret_cast<sockaddr*>(&storage), length)) return false;
    out.set(reinterpret_cast<sockaddr*>(&storage), length);
    return out.isValid();
}

}  // namespace

// Joins a multicast group for the group manager and returns the interface id that close later
// takes, or kNoInterface. A slot whose socket was closed is used again, since its item is already
// in the wait set.
int32_t RtmfpConnection::open(GroupManager*, GroupContext*, const PeerAddress& group,
                              const PeerAddress* source, int32_t recordHandle) {
    SocketAddress groupAddress, any, sourceAddress;
    if (m_tornDown || !multicastSocketAddress(group, groupAddress)) return kNoInterface;
    MulticastSocket* slot = nullptr;
    for (auto& multicast : m_multicast)
        if (!multicast->socket.isOpen()) {
            slot = multicast.get();
            break;
        }
    std::unique_ptr<MulticastSocket> made;
    if (!slot) {
        // Held locally until the join has worked, so a failure leaves no unused slot behind.
        made = std::make_unique<MulticastSocket>();
        slot = made.get();
    }
    UdpSocket& socket = slot->socket;
    any.setAny(groupAddress.family());
    any.setPort(groupAddress.port());
    // Bound to the group's port on every local address. Address reuse is set before the bind,
    // because it has no effect on a bind already made, and it lets several sockets share the port.
    bool joined = socket.open(groupAddress.family()) && socket.setReuse(true) && socket.bind(any);
    if (joined) {
        // The join limited to one source is tried first. Without a source, or when that join
        // fails, the socket joins the group for all senders.
        const bool sourced = source && multicastSocketAddress(*source, sourceAddress) &&
                             socket.joinSourceGroup(0, groupAddress, sourceAddress);
        joined = sourced || socket.setMulticastMembership(true, groupAddress);
    }
    if (!joined) {
        socket.close();
        return kNoInterface;
    }
    // Each opening gets a fresh id, also in a reused slot, so a late close with an old id finds
    // nothing instead of closing the new socket.
    slot->interfaceId = m_nextMulticastId++;
    slot->record = recordHandle;
    slot->item.setSocket(&slot->socket);
    if (made) {
        m_waitSet.add(made->item);
        // The slot lives behind a unique_ptr, so the item just added to the wait set keeps its
        // address when the vector grows.
        m_multicast.push_back(std::move(made));
    }
    return slot->interfaceId;
}

void RtmfpConnection::close(GroupManager*, GroupContext*, int32_t interfaceId) {
    for (auto& multicast : m_multicast)
        if (multicast->interfaceId == interfaceId && multicast->socket.isOpen()) {
            // The item lets go of the socket before it closes, so the wait set does not watch a
            // descriptor that is gone. The slot itself stays for the next open.
            multicast->item.setSocket(static_cast<const UdpSocket*>(nullptr));
            multicast->socket.close();
            multicast->interfaceId = kNoInterface;
            return;
        }
}

void RtmfpConnection::send(GroupManager*, const uint8_t* bytes, uint32_t length,
                           const PeerAddress& destination) {
    SocketAddress to;
    if (state() != kConnected || !multicastSocketAddress(destination, to)) return;
    // Group datagrams leave through the connection's ordinary socket of the destination's family;
    // the multicast sockets are for receiving. Without that socket the datagram is dropped
    // silently.
    UdpSocket& socket = to.family() == AF_INET6 ? m_ipv6 : m_ipv4;
    if (socket.isOpen()) socket.sendTo(bytes, length, to);
}

// A group's datagrams are up to 8192 bytes; longer ones are cut and fail their MAC.
void RtmfpConnection::readMulticast(MulticastSocket& multicast) {
    uint8_t buffer[groupdatagram::kMaxLength];
    // The socket and the manager are tested before each read, because handling a datagram can lead
    // back into close for this same slot.
    for (uint32_t n = 0; n < kDatagramsPerTurn && multicast.socket.isOpen() && m_groups; ++n) {
        SocketAddress from;
        const int32_t got = multicast.socket.receiveFrom(buffer, sizeof buffer, from);
        if (got < 0) return;
        Adopted<PeerAddress> sender(new PeerAddress);
        if (sender->setFromSocketAddress(from.system()))
            m_groups->onMulticastDatagram(buffer, uint32_t(got), *sender.get(), multicast.record);
    }
}

void RtmfpConnection::closeMulticastSockets() {
    for (auto& multicast : m_multicast) {
        multicast->item.setSocket(static_cast<const UdpSocket*>(nullptr));
        multicast->socket.close();
        multicast->interfaceId = kNoInterface;
    }
}

// Jobs queued before this turn run now; what they queue waits for the next turn.
void RtmfpConnection::runJobs() {
    size_t count;
    {
        std::lock_guard guard(m_jobLock);
        // The count is taken once. With three jobs queued, exactly three run; a job that queues
        // itself again therefore cannot keep the loop from its sockets and timers.
        count = m_jobs.size();
    }
    while (count-- > 0) {
        Job job;
        {
            std::lock_guard guard(m_jobLock);
            if (m_jobs.empty()) return;
            // The job is moved out under the lock and runs without it, so that its body can post
            // further jobs without waiting for a lock its own thread holds.
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // Kind 1 is a function from postJob. The other kind is an event the instance posted
        // through post, handed back to the instance here.
        if (job.kind == 1) {
            if (job.body) job.body();
        } else if (m_instance) {
            m_instance->dispatchEvent(job.event, job.object);
        }
    }
}

// Queues an event for the instance without waking the loop: run looks at the queue before each
// wait and does not block while something is in it.
void RtmfpConnection::post(uint32_t event, RefCounted* object, uintptr_t) {
    std::lock_guard guard(m_jobLock);
    m_jobs.push_back(Job{0, event, object, {}});
}

// Runs the body later on the network thread, in queue order. Only the job that finds the queue
// empty writes to the pipe: behind an earlier job the loop is already due to look. Jobs still
// queued at teardown are dropped without running.
void RtmfpConnection::postJob(std::function<void()> body) {
    bool first;
    {
        std::lock_guard guard(m_jobLock);
        first = m_jobs.empty();
        m_jobs.push_back(Job{1, 0, nullptr, std::move(body)});
    }
    if (first) m_jobPipe.wake();
}

void RtmfpConnection::wakeSendPump() {
    // Joins requests: ten calls before the loop gets to the pipe write one byte, because the flag
    // stays set until the loop clears it.
    if (!m_wakePending.exchange(true)) m_wakePipe.wake();
}

// The state is tested both here and in the job, since the connection may begin closing between the
// two.
void RtmfpConnection::onNetworkChange() {
    if (state() != kConnected) return;
    postJob([this] {
        if (state() != kConnected) return;
        if (m_turnClient && !m_turnServers.empty()) {
            // Lets onFailed move on to another relay address again, which it otherwise stops doing
            // after the first allocation. The old relayed address is cleared, so peerInfoMessage
            // leaves it out until the relay allocates anew.
            m_relayChanged = true;
            {
                std::lock_guard guard(m_textLock);
                m_relayedText.clear();
            }
            m_turnClient->start(*m_turnServers[m_turnServer], AF_INET);
        }
        networkChangeJob();
    });
}

void RtmfpConnection::probeOpenSessions() {
    if (state() != kConnected) return;
    postJob([this] {
        if (state() == kConnected && m_instance) m_instance->probeOpenSessions();
    });
}

// The settle timer starts again from now; every open session pings its peer, so that
// a peer that moved is heard from its new address (and checked there) and one that is
// gone stops answering.
void RtmfpConnection::networkChangeJob() {
    // Dropping the old timer means that several changes in a row lead to one notice,
    // kNetworkChangeSettle after the last of them.
    dropTimer(m_networkChangeTimer);
    m_networkChangeTimer = m_instance->setTimer(kNetworkChangeSettle, 0, onNetworkChangeSettled, this, false);
    m_instance->probeOpenSessions();
}

void RtmfpConnection::onNetworkChangeSettled(CallbackTimer*, uint64_t, void* context) {
    static_cast<RtmfpConnection*>(context)->m_owner.onNetworkChangeSettled();
}

// Runs the body on the network thread and waits for it; true means it has run. False means it has
// not: the connection is not up, another call is under way, the wait ran out before the loop took
// it, or the connection closed first. A second caller is turned away, not queued.
bool RtmfpConnection::callOnNetworkThread(const std::function<void()>& body) {
    if (state() != kConnected) return false;
    // Already on the loop's thread, so the body runs directly. Waiting for the loop from here
    // would never end.
    if (m_networkThread.load() == std::this_thread::get_id()) {
        body();
        return true;
    }
    std::unique_lock lock(m_callLock);
    if (m_callState != kCallNone) return false;
    // Just the address is stored: the function, and what it captures by reference, live on the
    // waiting caller's stack. The caller must not return while the loop may still use them.
    m_call = &body;
    m_callState = kCallPending;
    m_callPipe.wake();
    const auto finished = [this] { return m_callState != kCallPending && m_callState != kCallRunning; };
    // A call can be withdrawn only while it is pending. Once it is running, even a caller whose
    // time is up has to wait for its end.
    if (!m_callChanged.wait_for(lock, std::chrono::milliseconds(m_settings.callWaitMs), finished) &&
        m_callState == kCallPending) {
        // Too late: the loop never takes it now.
        m_callState = kCallNone;
        m_call = nullptr;
        return false;
    }
    // A body already running is the loop's own work on our frame: it ends soon.
    m_callChanged.wait(lock, finished);
    const bool ran = m_callState == kCallDone;
    m_callState = kCallNone;
    m_call = nullptr;
    return ran;
}

// Takes the waiting call, if there still is one. A caller that gave up has left its byte in the
// pipe, so finding nothing pending is normal.
void RtmfpConnection::runPendingCall() {
    const std::function<void()>* body;
    {
        std::lock_guard lock(m_callLock);
        if (m_callState != kCallPending) return;
        if (state() != kConnected) {
            m_callState = kCallNone;
            m_callChanged.notify_all();
            return;
        }
        // Marked as running under the lock, which stops the caller from withdrawing. The body then
        // runs unlocked, so the caller's timed wait can still take the lock and see this state.
        m_callState = kCallRunning;
        body = m_call;
    }
    (*body)();
    std::lock_guard lock(m_callLock);
    m_callState = kCallDone;
    m_callChanged.notify_all();
}

// Asks the loop to stop and waits for it, at most twice closeWaitMs: with 2000 ms, two seconds for
// an orderly end and two more after giving the sessions up. It returns sooner when the loop
// signals.
void RtmfpConnection::close() {
    {
        std::lock_guard guard(m_textLock);
        m_nearId.clear();
    }
    m_stopPipe.wake();
    const uint32_t current = state();
    // On the network thread a wait would hold up the very loop that has to do the closing. In any
    // state but connected or closing there is no running close to wait for.
    if (m_networkThread.load() == std::this_thread::get_id() ||
        (current != kConnected && current != kClosing))
        return;
    std::unique_lock lock(m_closeLock);
    const auto closed = [this] { return m_closedSignalled; };
    if (m_closeChanged.wait_for(lock, std::chrono::milliseconds(m_settings.closeWaitMs), closed)) return;
    // The sessions did not end in time: the loop gives them up.
    m_abandon = true;
    m_stopPipe.wake();
    m_closeChanged.wait_for(lock, std::chrono::milliseconds(m_settings.closeWaitMs), closed);
}

// Starts the orderly close on the network thread; a repeated call does nothing. The loop goes on
// afterwards, so the sessions can exchange their last messages, until onClosed sets the final
// state.
void RtmfpConnection::shutdown() {
    const uint32_t current = state();
    if (current == kClosing || current == kClosed) return;
    // Must come before the instance is closed: onClosed is ignored in any other state, and the
    // loop would then not learn of the end.
    m_state = kClosing;
    {
        std::lock_guard guard(m_textLock);
        m_nearId.clear();
    }
    releasePending();
    if (!m_instance) {
        onClosed();
        return;
    }
    // A session its peer has closed has nothing left to say: it ends now instead of
    // lingering, so it does not hold the close up.
    for (int32_t handle = m_instance->nextSession(0); handle > 0;) {
        // The next handle is fetched first, since closing this session may take it out of the list
        // that is being walked.
        const int32_t next = m_instance->nextSession(handle);
        auto* session = dynamic_cast<RtmfpSession*>(m_instance->session(handle));
        if (session && session->state() == RtmfpSession::kRemoteClosed) {
            // The extra reference keeps the session alive through its own close, even if the
            // instance drops it meanwhile.
            Adopted<RtmfpSession> keep(retain(session));
            session->close(RtmfpSession::kCloseAbort);
        }
        handle = next;
    }
    m_instance->close(RtmfpSession::kCloseLocal);
}

// Ends without waiting for the sessions: the state goes straight to closed, waiting threads are
// released, and run goes on to teardown.
void RtmfpConnection::abandon() {
    m_state = kClosed;
    signalClosed();
}

void RtmfpConnection::onClosed() {
    if (state() != kClosing) return;
    m_state = kClosed;
    signalClosed();
}

// Wakes both kinds of waiting threads. A call not yet taken is cancelled and its caller returns
// false; a running one is left to finish. The two locks are held one after the other, not nested,
// and calling this again changes nothing.
void RtmfpConnection::signalClosed() {
    {
        std::lock_guard lock(m_callLock);
        if (m_callState == kCallPending) m_callState = kCallNone;
        m_callChanged.notify_all();
    }
    std::lock_guard lock(m_closeLock);
    m_closedSignalled = true;
    m_closeChanged.notify_all();
}

// Flows, then the instance (whose sessions go with it), the adapter: all on the thread
// that ran them, or after it ended.
void RtmfpConnection::teardown() {
    // Besides stopping a second run, this flag makes the flow callbacks return at once. Closing
    // flows below may call back after their stream records are gone, and must not follow those
    // pointers or change the lists being walked.
    if (std::exchange(m_tornDown, true)) return;
    m_state = kClosed;
    {
        std::lock_guard guard(m_jobLock);
        m_jobs.clear();
    }
    for (RefCounted* object : m_released) release(object);
    m_released.clear();
    releasePending();
    for (auto& stream : m_streams) {
        leaveGroup(*stream);
        for (RecvFlow* flow : stream->peerFlows) release(flow);
        for (RecvFlow* flow : stream->inbound) release(flow);
        stream->peerFlows.clear();
        stream->inbound.clear();
        stream->barrier = release(stream->barrier);
    }
    m_streams.clear();
    for (PeerAddress* address : m_serverAddresses) release(address);
    m_serverAddresses.clear();
    std::vector<SendFlow*> flows;
    // The list is emptied before the flows are closed. Each flow then loses the list's reference,
    // while the control and server flows still have one of their own, released next.
    flows.swap(m_flows);
    for (SendFlow* flow : flows) {
        flow->close();
        release(flow);
    }
    m_controlFlow = release(m_controlFlow);
    m_serverFlow = release(m_serverFlow);
    // The groups leave before the instance that carries them.
    if (m_groups) m_groups->closeAll();
    m_groups = release(m_groups);
    closeMulticastSockets();
    dropTimer(m_networkChangeTimer);
    // The relay client closes while m_turn is still open, so that anything it sends on closing can
    // still go out through sendToServer.
    if (m_turnClient) m_turnClient->close();
    m_turnClient = release(m_turnClient);
    for (PeerAddress* address : m_turnServers) release(address);
    m_turnServers.clear();
    // The listener is taken away first, so the instance cannot call this object while it and its
    // sessions go.
    if (m_instance) m_instance->setListener(nullptr);
    m_instance = release(m_instance);
    // A second pass for whatever the steps above put on the list, before the adapter goes.
    for (RefCounted* object : m_released) release(object);
    m_released.clear();
    m_adapter = release(m_adapter);
    m_ipv4.close();
    m_ipv6.close();
    m_turn.close();
    // A thread may still wait in close when the loop ends, so the signal is given here on every
    // path out.
    signalClosed();
}

// Interface numbers run from kInterfaceIpv4 to kInterfaceTurn and the flags start at 0: the
// relay's number 3 sets flag 2, matching the order of faces in run. Other numbers are ignored,
// which keeps the index in range.
void RtmfpConnection::wantWritable(uint32_t interfaceNumber) {
    if (interfaceNumber >= kInterfaceIpv4 && interfaceNumber <= kInterfaceTurn)
        m_writableWanted[interfaceNumber - 1] = true;
}

void RtmfpConnection::sendDatagram(const uint8_t* bytes, uint32_t length, const sockaddr* address,
                                   socklen_t addressLength, uint32_t interfaceNumber) {
    // Sending goes on while closing, because the sessions still have to tell their peers. After
    // that, datagrams are dropped.
    const uint32_t current = state();
    if ((current != kConnected && current != kClosing) || !address) return;
    if (interfaceNumber == kInterfaceTurn) {
        Adopted<PeerAddress> peer(new PeerAddress);
        if (m_turnClient && m_turn.isOpen() && peer->setFromSocketAddress(address))
            m_turnClient->sendTo(bytes, length, *peer.get());
        return;
    }
    UdpSocket* socket = nullptr;
    // The address must be of the interface's own family; a mismatch leaves no socket and the
    // datagram is dropped.
    if (interfaceNumber == kInterfaceIpv6 && address->sa_family == AF_INET6)
        socket = &m_ipv6;
    else if (interfaceNumber == kInterfaceIpv4 && address->sa_family == AF_INET)
        socket = &m_ipv4;
    if (!socket || !socket->isOpen()) return;
    SocketAddress to;
    to.set(address, addressLength);
    socket->sendTo(bytes, length, to);
}

// ----- the relay

namespace {

// "host", "host:port" or "[v6]:port"; the port is the relay's default when none is given.
bool splitRelay(const std::string& text, std::string& host, uint16_t& port) {
    // "relay:5000" gives port 5000, while "relay" and "relay:" keep the default. "relay:0",
    // "relay:70000" and "relay:80x" are refused. A text with two or more colons and no bracket is
    // taken whole as a host, so a bare IPv6 address cannot carry a port.
    port = RtmfpConnection::kDefaultTurnPort;
    std::string rest;
    if (!text.empty() && text[0] == '[') {
        const size_t close = text.find(']');
        if (close == std::string::npos) return false;
        host = text.substr(1, close - 1);
        rest = text.substr(close + 1);
        if (!rest.empty() && rest[0] != ':') return false;
    } else if (std::count(text.begin(), text.end(), ':') == 1) {
        host = text.substr(0, text.find(':'));
        rest = text.substr(text.find(':'));
    } else {
        host = text;
    }
    if (rest.size() > 1) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(rest.c_str() + 1, &end, 10);
        if (*end != 0 || value == 0 || value > 65535) return false;
        port = uint16_t(value);
    }
    return !host.empty();
}

}  // namespace

// Resolves the relay, opens a socket towards its first address and starts the client; the
// relay's datagrams go through the instance's interface 3.
bool RtmfpConnection::openRelay() {
    // Keeps all usable addresses in m_turnServers, not just the first, because onFailed steps
    // through them later. False leaves connect to decide whether the direct sockets are enough.
    std::string host;
    uint16_t port;
    addrinfo* list = nullptr;
    if (!splitRelay(m_settings.turnProxy, host, port) || resolveHostPort(host, port, 0, &list, false) != 0)
        return false;
    for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET && entry->ai_family != AF_INET6) continue;
        auto* address = new PeerAddress;
        if (address->setFromSocketAddress(entry->ai_addr))
            m_turnServers.push_back(address);
        else
            release(address);
    }
    freeaddrinfo(list);
    if (m_turnServers.empty()) return false;
    m_turnFace = m_instance->addInterface(kInterfaceTurn);
    return startRelay();
}

// Used for the first start and for each change of server: any former client and socket go, and a
// new pair is made for the address that m_turnServer selects. The list of servers must not be
// empty.
bool RtmfpConnection::startRelay() {
    if (m_turnClient) m_turnClient->close();
    m_turnClient = release(m_turnClient);
    m_turn.close();
    const PeerAddress& server = *m_turnServers[m_turnServer];
    if (!openSocket(m_turn, server.family())) return false;
    m_turnItem.setSocket(&m_turn);
    m_turnClient = TurnClient::create(*m_instance, this, nullptr);
    if (!m_turnClient) return false;
    // Cut to the longest text the client keeps, since a longer one would make setSoftware drop the
    // text altogether.
    const std::string software = kTurnSoftware + m_settings.identification;
    m_turnClient->setSoftware(reinterpret_cast<const uint8_t*>(software.data()),
                              uint32_t(std::min<size_t>(software.size(), TurnClient::kMaxSoftwareLength)));
    // Credentials that are too long stop the relay from starting at all, instead of letting it ask
    // without them.
    if (!m_turnClient->setCredentials(reinterpret_cast<const uint8_t*>(m_settings.turnUsername.data()),
                                      uint32_t(m_settings.turnUsername.size()),
                                      reinterpret_cast<const uint8_t*>(m_settings.turnPassword.data()),
                                      uint32_t(m_settings.turnPassword.size())))
        return false;
    // The relay is asked for an IPv4 address even when the server itself is reached over IPv6.
    return m_turnClient->start(server, AF_INET);
}

void RtmfpConnection::onAllocated(TurnClient* client, void*) {
    // Stays set for the life of the connection, so a later failure does not change servers unless
    // a network change has been noted since.
    m_relayAllocated = true;
    m_relayChanged = false;
    char text[PeerAddress::kTextCapacity];
    const PeerAddress* relayed = client->relayedAddress();
    if (!relayed || !relayed->toText(text)) return;
    std::lock_guard guard(m_textLock);
    m_relayedText = text;
}

// Until the relay first allocated, and again after a network change until it allocates,
// a server that does not answer gives way to the next of its addresses (the same one
// again when it has only one), on a fresh socket.
void RtmfpConnection::onFailed(TurnClient*, void*) {
    {
        std::lock_guard guard(m_textLock);
        m_relayedText.clear();
    }
    if ((m_relayAllocated && !m_relayChanged) || m_turnServers.empty() || state() != kConnected) return;
    // Wraps around: with three addresses, index 2 is followed by 0; with a single one, 0 follows
    // 0.
    m_turnServer = (m_turnServer + 1) % m_turnServers.size();
    // The client that failed is in its own callback: it goes at the end of the turn.
    if (m_turnClient) {
        m_turnClient->close();
        m_released.push_back(m_turnClient);
        // Cleared so that startRelay does not close and release the client again; its reference
        // now belongs to the release list.
        m_turnClient = nullptr;
    }
    startRelay();
}

// What came through the relay enters the instance like any other datagram, with the peer as its
// source and the relay's interface id.
void RtmfpConnection::onDatagram(TurnClient*, void*, const uint8_t* bytes, uint32_t length,
                                 const PeerAddress& source, int32_t interfaceId) {
    sockaddr_storage from;
    socklen_t fromLength = sizeof from;
    if (m_instance && source.getSocketAddress(reinterpret_cast<sockaddr*>(&from), fromLength))
        m_instance->receivePacket(bytes, length, reinterpret_cast<sockaddr*>(&from), fromLength, interfaceId);
}

void RtmfpConnection::sendToServer(TurnClient*, void*, const uint8_t* bytes, uint32_t length,
                                   const PeerAddress& server) {
    SocketAddress to;
    sockaddr_storage address;
    socklen_t addressLength = sizeof address;
    // Tests just the socket, not the connection's state, so the client can also reach its server
    // while the connection is closing.
    if (!m_turn.isOpen() || !server.getSocketAddress(reinterpret_cast<sockaddr*>(&address), addressLength))
        return;
    to.set(reinterpret_cast<sockaddr*>(&address), addressLength);
    m_turn.sendTo(bytes, length, to);
}

std::string RtmfpConnection::relayedAddress() const {
    std::lock_guard guard(m_textLock);
    return m_relayedText;
}

// ----- flows

bool RtmfpConnection::sendMessage(const RtmpMessage& message) {
    // Sends one message on its stream's flow, or on the control flow. An id without a stream
    // record also falls through to the control flow, and the bytes written there do not carry the
    // id.
    if (state() != kConnected) return false;
    if (message.streamId != 0)
        if (StreamFlows* stream = streamOf(message.streamId)) return sendOnStream(*stream, message);
    m_lastClass = messageClassOf(message.type) == kDataClass ? kLastClassData : kLastClassMedia;
    if (!m_controlFlow || !m_controlFlow->isOpen()) return false;
    // The frame on a flow is the type, the timestamp as four big-endian bytes, then the payload:
    // ten payload bytes make 15. onFlowMessage takes the same form apart.
    std::vector<uint8_t> bytes(5 + message.payload.size());
    bytes[0] = message.type;
    writeU32BE(bytes.data() + 1, message.timestamp);
    std::copy(message.payload.begin(), message.payload.end(), bytes.begin() + 5);
    return m_controlFlow->writeMessage(bytes.data(), uint32_t(bytes.size()));
}

void RtmfpConnection::onFlowMessage(RecvFlow* flow, void* context, const uint8_t* bytes, uint32_t length,
                                    uint64_t, uint32_t) {
    // Fewer than five bytes cannot hold the type and timestamp, so such a message is dropped.
    if (m_tornDown || !flow || length < 5) return;
    auto message = std::make_unique<RtmpMessage>();
    message->type = bytes[0];
    message->timestamp = readU32BE(bytes + 1);
    auto* owner = static_cast<FlowContext*>(context);
    // The frame has no stream id of its own: it comes from the context given to the flow when it
    // was accepted, and is 0 for the connection's flows.
    message->streamId = owner ? owner->streamId : 0;
    message->payload.assign(bytes + 5, bytes + length);
    message->length = length - 5;
    if (message->type == kUserControl && message->length >= 2 && message->payload[0] == 0) {
        if (message->payload[1] == kKeepaliveSettings) {
            // Two event bytes and two four-byte intervals make ten. The first interval is kept as
            // m_serverKeepalive, the second goes to the instance. A shorter message, or one on a
            // stream's flow, changes nothing and does not reach the owner either.
            if (message->length >= 10 && !(owner && owner->stream)) {
                m_serverKeepalive = clampKeepalive(readU32BE(message->payload.data() + 2));
                if (m_instance)
                    m_instance->setKeepaliveInterval(clampKeepalive(readU32BE(message->payload.data() + 6)));
            }
            return;
        }
        // Flow synchronisation keeps the flows of one stream in step; the connection's
        // own messages travel on one flow.
        if (message->payload[1] == kFlowSync) {
            holdForSync(flow, owner ? owner->stream : nullptr, *message);
            return;
        }
    }
    m_owner.onMessage(std::move(message));
}

// A flow that answers one of ours takes its context: the server's answer to the control
// flow becomes the server's flow, an answer to a stream's flow carries that stream's
// messages. A flow that answers none is a peer playing one of our published streams: it
// waits, paused, for the owner's answer.
void RtmfpConnection::onIncomingFlow(RecvFlow* flow) {
    if (m_tornDown || !flow || !isStreamSignature(flow->signature())) return;
    if (SendFlow* association = flow->association()) {
        // Only a flow still listed may lend its context: once a flow has left the list, the stream
        // its context points into may be gone.
        if (std::find(m_flows.begin(), m_flows.end(), association) == m_flows.end()) return;
        auto* context = static_cast<FlowContext*>(association->context());
        // The first answer to the control flow becomes the server's flow; further ones are
        // accepted without replacing it.
        if (association == m_controlFlow && !m_serverFlow) {
            m_serverFlow = retain(flow);
            if (m_groups) m_groups->setServerFlow(flow);
        }
        if (!flow->accept(kReceiveWindow, this, context, RecvFlow::kInOrder)) return;
        if (context && context->stream) context->stream->inbound.push_back(retain(flow));
        return;
    }
    if (state() != kConnected) return;
    const auto* signature = static_cast<const FlowSignature*>(flow->signature());
    const uint32_t farStreamId = signature->hasValue() ? uint32_t(signature->value()) : 0;
    {
        // Peers that open flow after flow wait no longer than the list has room.
        std::lock_guard guard(m_pendingLock);
        if (m_pending.size() >= kMaxPendingPeers) return;
    }
    // Paused before the owner is asked, so no message is delivered without a stream to belong to.
    // acceptPeerStream starts the delivery.
    if (!flow->accept(kReceiveWindow, this, nullptr, RecvFlow::kPaused)) return;
    uint32_t id;
    {
        std::lock_guard guard(m_pendingLock);
        id = ++m_nextPendingId;
        m_pending.push_back(PendingPeer{id, retain(flow), farStreamId, false});
    }
    // Called without the lock, so the owner may accept the stream from inside the callback;
    // acceptPeerStream takes the same lock.
    if (m_owner.onPeerStream(id, farStreamId)) return;
    {
        std::lock_guard guard(m_pendingLock);
        // Looked up again by id, because the entry may have been taken or the list cleared while
        // the owner was deciding.
        auto it = std::find_if(m_pending.begin(), m_pending.end(),
                               [id](const PendingPeer& p) { return p.id == id; });
        if (it == m_pending.end()) return;
        m_released.push_back(it->flow);
        m_pending.erase(it);
    }
    flow->reject();
}

void RtmfpConnection::onFlowClosed(RecvFlow* flow, void* context, uint32_t) {
    if (m_tornDown || !flow) return;
    {
        std::lock_guard guard(m_pendingLock);
        // The entry is marked instead of removed: the owner may still answer with this id, and
        // acceptPeerStream then declines it.
        for (PendingPeer& peer : m_pending)
            if (peer.flow == flow) peer.closed = true;
    }
    if (flow == m_serverFlow) {
        if (m_groups) m_groups->setServerFlow(nullptr);
        m_released.push_back(m_serverFlow);
        m_serverFlow = nullptr;
        return;
    }
    auto* owner = static_cast<FlowContext*>(context);
    if (!owner || !owner->stream) return;
    StreamFlows& stream = *owner->stream;
    auto inbound = std::find(stream.inbound.begin(), stream.inbound.end(), flow);
    if (inbound != stream.inbound.end()) {
        // The flow is inside its own callback, so the reference moves to the release list and is
        // dropped at the end of the turn.
        m_released.push_back(*inbound);
        stream.inbound.erase(inbound);
    }
    auto it = std::find(stream.peerFlows.begin(), stream.peerFlows.end(), flow);
    if (it == stream.peerFlows.end()) return;
    m_released.push_back(*it);
    stream.peerFlows.erase(it);
    if (stream.peerFlow == flow)
        stream.peerFlow = stream.peerFlows.empty() ? nullptr : stream.peerFlows.back();
    bool anySendFlow = false;
    for (SendFlow* slot : stream.slots) anySendFlow = anySendFlow || slot;
    // A stream that a peer plays has failed once neither direction has a flow left. While a send
    // flow exists, onFlowReleased makes this decision.
    if (stream.acceptedPeer && stream.peerFlows.empty() && !anySendFlow) failStream(stream);
}

bool RtmfpConnection::onFlowWritable(SendFlow* flow, void* context) {
    if (m_tornDown || state() != kConnected || !flow) return false;
    auto* owner = static_cast<FlowContext*>(context);
    if (owner && owner->stream) {
        // The order matters: the session's nonces first, then messages that waited for the
        // session, and only then new ones from the owner, which would otherwise overtake them.
        storeNonces(*owner->stream, flow->session());
        flushWaiting(*owner->stream, flow);
    }
    if (flow == m_controlFlow && flow->session()) {
        std::lock_guard guard(m_textLock);
        // The server's identity is taken once, from the first control session that shows a
        // certificate, and then kept.
        if (m_farId.empty())
            if (const Certificate* certificate = flow->session()->peerCertificate()) {
                Adopted<EndpointDiscriminator> far(EndpointDiscriminator::fromCertificate(*certificate));
                if (far.get()) m_farId = far->peerIdText();
            }
    }
    bool more = true;
    while (more && flow->hasRoom()) more = m_owner.sendStep();
    // The stream's flow has room again, unless what the loop sent filled it.
    if (owner && owner->stream)
        for (uint32_t kind = 0; kind < kClasses; ++kind)
            if (owner->stream->slots[kind] == flow) noteRoom(*owner->stream, kind);
    // True when the loop stopped because the flow was full, false when the owner had nothing more
    // to send.
    return more;
}

void RtmfpConnection::onFlowReleased(RtmfpFlow* flow, void* context, uint32_t) {
    if (m_tornDown || !flow) return;
    auto it = std::find(m_flows.begin(), m_flows.end(), flow);
    if (it == m_flows.end()) return;
    // The list's own reference moves to the release list. The stream slots hold borrowed pointers,
    // so they are merely cleared below.
    m_released.push_back(*it);
    m_flows.erase(it);
    if (auto* owner = static_cast<FlowContext*>(context); owner && owner->stream) {
        StreamFlows& stream = *owner->stream;
        bool commandFlow = false;
        for (uint32_t kind = 0; kind < kClasses; ++kind) {
            if (stream.slots[kind] != flow) continue;
            stream.slots[kind] = nullptr;
            stream.waiting[kind].clear();
            stream.waitingBytes[kind] = 0;
            commandFlow = kind == kDataClass;
        }
        // Without its command flow the stream's other flows have no use.
        if (commandFlow)
            for (SendFlow*& slot : stream.slots)
                if (slot) std::exchange(slot, nullptr)->close();
        bool anySendFlow = false;
        for (SendFlow* slot : stream.slots) anySendFlow = anySendFlow || slot;
        if (!anySendFlow && stream.peerFlows.empty()) failStream(stream);
        return;
    }
    if (flow != m_controlFlow) return;
    // The control flow has a second reference, which goes here. Its loss is reported to the owner
    // only while connected; during a close it is expected.
    m_released.push_back(m_controlFlow);
    m_controlFlow = nullptr;
    if (state() == kConnected) m_owner.onConnectionLost();
}

// The flows that can take more hear so; a serverless connection has none, and its
// transport's step runs once all the same.
void RtmfpConnection::sendPump() {
    if (state() != kConnected) return;
    bool anyWritable = false;
    // Works on a copy, since sending may open or release flows. The copied pointers stay valid
    // without references, because released flows live until the end of the turn.
    std::vector<SendFlow*> flows = m_flows;
    for (SendFlow* flow : flows) {
        if (!flow->hasRoom()) continue;
        anyWritable = true;
        onFlowWritable(flow, flow->context());
    }
    // Without flows nothing asks again: everything queued goes now (a group stream's
    // messages need no flow).
    if (!anyWritable && m_serverless)
        while (state() == kConnected && m_owner.sendStep()) {
        }
}

// Tells the server where this end can be reached: the local addresses of each open socket with its
// port, then the relayed address if there is one. Each address is one string after the command's
// name, number and null object.
RtmpMessage RtmfpConnection::peerInfoMessage(uint8_t commandType,
                                             const host::systemconfiguration::NetworkState* network,
                                             uint32_t timestamp) const {
    CommandWriter writer(commandType);
    writer.writeString("setPeerInfo");
    writer.writeNumber(0);
    writer.writeNull();
    for (const int family : {AF_INET, AF_INET6}) {
        std::vector<host::systemconfiguration::LocalAddress> addresses;
        const uint16_t port = localPort(family);
        // Port 0 means that the socket of this family is not open, so its addresses are left out.
        if (!network || !port || !network->listLocalAddresses(port, family, addresses)) continue;
        for (const auto& entry : addresses) {
            SocketAddress address;
            address.set(reinterpret_cast<const sockaddr*>(&entry.address), entry.length);
            IPAddress ip;
            // Loopback, unspecified and link-local addresses are no use to a peer on another
            // network.
            if (!ip.fromSocketAddress(address) || ip.isLoopback() || ip.isUnspecified() || ip.isLinkLocal())
                continue;
            Adopted<PeerAddress> peer(new PeerAddress);
            char text[PeerAddress::kTextCapacity];
            if (peer->setFromSocketAddress(address.system()) && peer->toText(text)) writer.writeString(text);
        }
    }
    if (const std::string relayed = relayedAddress(); !relayed.empty()) writer.writeString(relayed);
    return RtmpMessage::make(commandType, 0, timestamp, std::move(writer.bytes));
}

std::string RtmfpConnection::nearId() const {
    std::lock_guard guard(m_textLock);
    return m_nearId;
}

std::string RtmfpConnection::farId() const {
    std::lock_guard guard(m_textLock);
    return m_farId;
}

std::string RtmfpConnection::controlNonce(bool far) {
    std::string text;
    // Sessions belong to the network thread, so the text is made there. It stays empty when the
    // call did not run or the session has no keys yet.
    callOnNetworkThread(
        [&] { text = sessionNonce(m_controlFlow ? m_controlFlow->session() : nullptr, far); });
    return text;
}

std::string RtmfpConnection::sessionNonce(RtmfpSession* session, bool far) const {
    // The nonces are known only once the keys have been agreed; until then the result is empty.
    // Written as hex, 32 bytes become 64 characters.
    if (!session || !session->isKeyed() || !session->crypto() || !m_adapter) return {};
    uint8_t nonce[kSha256DigestLength];
    const uint32_t length =
        far ? m_adapter->farNonce(session->crypto(), nonce) : m_adapter->nearNonce(session->crypto(), nonce);
    DataBuffer hex;
    if (!hex.appendHexOf(nonce, length)) return {};
    return std::string(reinterpret_cast<const char*>(hex.bytes()), hex.length());
}

// ----- streams

RtmfpConnection::StreamFlows* RtmfpConnection::streamOf(uint32_t streamId) const {
    for (const auto& stream : m_streams)
        if (stream->context.streamId == streamId) return stream.get();
    return nullptr;
}

RtmfpConnection::StreamFlows& RtmfpConnection::makeStream(uint32_t streamId, StreamSettings settings) {
    auto stream = std::make_unique<StreamFlows>();
    stream->context.streamId = streamId;
    // The context points back at its own record, and flows keep a pointer to the context. Both
    // stay valid as the vector grows, because the record is held by a unique_ptr.
    stream->context.stream = stream.get();
    stream->settings = std::move(settings);
    m_streams.push_back(std::move(stream));
    return *m_streams.back();
}

// Id 0 stands for the connection itself and is refused. For a known stream the settings are
// replaced and its flows stay. True means that the job ran, not that a group was joined.
bool RtmfpConnection::addStream(uint32_t streamId, StreamSettings settings) {
    if (!streamId) return false;
    return callOnNetworkThread([&] {
        StreamFlows* stream = streamOf(streamId);
        if (stream)
            stream->settings = std::move(settings);
        else
            stream = &makeStream(streamId, std::move(settings));
        joinGroup(*stream);
    });
}

void RtmfpConnection::removeStream(uint32_t streamId) {
    postJob([this, streamId] {
        auto it = std::find_if(m_streams.begin(), m_streams.end(), [streamId](const auto& stream) {
            return stream->context.streamId == streamId;
        });
        if (it == m_streams.end()) return;
        StreamFlows& stream = **it;
        leaveGroup(stream);
        // Taken off the count before the flag is cleared; m_acceptedPeers counts streams, and each
        // may be counted off once.
        if (stream.acceptedPeer) --m_acceptedPeers;
        stream.acceptedPeer = false;
        // The send flows stay in m_flows until they report their release, which can come after the
        // record is erased. The loop below therefore replaces their context with null.
        closeStreamFlows(stream);
        // Nothing that outlives the record may point at it.
        for (SendFlow* flow : m_flows)
            if (flow->context() == &stream.context) flow->setListener(this, nullptr);
        // What answered the stream's flows has no one to hear it: the far end hears so.
        for (RecvFlow* flow : stream.inbound) {
            flow->setListener(this, nullptr);
            if (flow->isOpen()) flow->reject();
            m_released.push_back(flow);
        }
        stream.inbound.clear();
        stream.barrier = release(stream.barrier);
        m_streams.erase(it);
        std::lock_guard guard(m_fullFlowsLock);
        // Without this, a later stream with the same id would start out marked as full.
        std::erase_if(m_fullFlows, [streamId](const auto& full) { return full.first == streamId; });
    });
}

void RtmfpConnection::setStreamReliability(uint32_t streamId, uint32_t audioReliable, bool videoReliable,
                                           bool dataReliable) {
    // audioReliable has three cases: 0 sends voice lossy, 2 means the script has not said and lets
    // the buffer mode decide, and any other value is reliable. The change applies to messages sent
    // after this job has run.
    postJob([this, streamId, audioReliable, videoReliable, dataReliable] {
        StreamFlows* stream = streamOf(streamId);
        if (!stream) return;
        stream->settings.audioReliable = audioReliable;
        stream->settings.videoReliable = videoReliable;
        stream->settings.dataReliable = dataReliable;
    });
}

// Answers without asking the network thread: the list names just the full flows, so a stream or
// class that is not in it has room.
bool RtmfpConnection::streamFlowHasRoom(uint32_t streamId, uint32_t messageClass) const {
    std::lock_guard guard(m_fullFlowsLock);
    return std::find(m_fullFlows.begin(), m_fullFlows.end(), std::pair{streamId, messageClass}) ==
           m_fullFlows.end();
}

void RtmfpConnection::noteRoom(StreamFlows& stream, uint32_t messageClass) {
    if (messageClass >= kClasses) return;
    const SendFlow* flow = stream.slots[messageClass];
    bool room = true;
    // A flow with a session and nothing waiting is judged by its own buffer. Before that, the
    // bytes waiting here are compared with their limit. Without a flow there is room, since
    // sending would open one.
    if (flow && flow->session() && stream.waiting[messageClass].empty())
        room = flow->hasRoom();
    else if (flow)
        room = stream.waitingBytes[messageClass] < kMaxWaitingBytes;
    const std::pair key{stream.context.streamId, messageClass};
    std::lock_guard guard(m_fullFlowsLock);
    // The entry is added or removed only when the answer changes, so a pair is listed at most
    // once.
    auto it = std::find(m_fullFlows.begin(), m_fullFlows.end(), key);
    if (room && it != m_fullFlows.end())
        m_fullFlows.erase(it);
    else if (!room && it == m_fullFlows.end())
        m_fullFlows.push_back(key);
}

// Gives a waiting peer flow to a stream, or rejects it when streamId is 0. The result is true only
// if the flow was taken: an unknown id, a flow that has closed and a call that did not run all
// give false.
bool RtmfpConnection::acceptPeerStream(uint32_t pendingId, uint32_t streamId) {
    bool taken = false;
    const bool ran = callOnNetworkThread([&] {
        PendingPeer peer;
        {
            std::lock_guard guard(m_pendingLock);
            auto it = std::find_if(m_pending.begin(), m_pending.end(),
                                   [pendingId](const PendingPeer& p) { return p.id == pendingId; });
            if (it == m_pending.end()) return;
            peer = *it;
            m_pending.erase(it);
        }
        // Takes over the reference the pending list held, so every return below releases it; the
        // stream's list gets one of its own.
        Adopted<RecvFlow> flow(peer.flow);
        if (peer.closed || !flow->isOpen()) return;
        if (!streamId) {
            flow->reject();
            return;
        }
        StreamFlows* stream = streamOf(streamId);
        if (!stream) stream = &makeStream(streamId, {});
        stream->failed = false;
        stream->peerFlows.push_back(retain(flow.get()));
        stream->peerFlow = flow.get();
        // Counted once per stream, however many flows its peer opens.
        if (!stream->acceptedPeer) ++m_acceptedPeers;
        stream->acceptedPeer = true;
        stream->farId = farIdentityOf(flow->session());
        // The stream's context must be set before delivery starts, or the first messages would
        // arrive with stream id 0.
        flow->setListener(this, &stream->context);
        flow->setDeliveryMode(RecvFlow::kInOrder);
        storeNonces(*stream, flow->session());
        taken = true;
    });
    return ran && taken;
}

// Copies the stream's facts on the network thread. When the stream is unknown or the call did not
// run, the default record comes back.
RtmfpConnection::StreamState RtmfpConnection::streamState(uint32_t streamId) {
    StreamState state;
    callOnNetworkThread([&] {
        const StreamFlows* stream = streamOf(streamId);
        if (!stream) return;
        state.known = true;
        state.failed = stream->failed;
        state.grouped = stream->group != nullptr;
        state.peerFlows = uint32_t(stream->peerFlows.size());
        for (const SendFlow* slot : stream->slots) state.openSendFlows += slot && slot->isOpen();
        state.farId = stream->farId;
        state.nearNonce = stream->nearNonce;
        state.farNonce = stream->farNonce;
        state.audioReliable = stream->settings.audioReliable;
        state.videoReliable = stream->settings.videoReliable;
        state.dataReliable = stream->settings.dataReliable;
    });
    return state;
}

// A voice codec (Nellymoser, G.711, Speex) goes lossy unless the script asked for
// reliable audio, or, before it said, when the stream plays without a buffer; Sorenson
// and H.264 video go lossy only when the script turned reliable video off; data only
// when it turned reliable data off.
bool RtmfpConnection::sendOnStream(StreamFlows& stream, const RtmpMessage& message) {
    if (stream.failed) return false;
    // A group stream has no flows: what it publishes goes to the group's stream.
    if (stream.group) {
        std::vector<uint8_t> framed(5 + message.payload.size());
        framed[0] = message.type;
        // Times on the wire count from the stream's start: with a start of 10000, a message
        // stamped 10250 goes out as 250.
        writeU32BE(framed.data() + 1, message.timestamp - stream.settings.startTimeMs);
        std::copy(message.payload.begin(), message.payload.end(), framed.begin() + 5);
        return stream.group->writeStream(framed.data(), uint32_t(framed.size()));
    }
    const uint32_t messageClass = messageClassOf(message.type);
    // A change between data and media is marked by a sync on the stream's open flows, sent before
    // the message, so that the receiver can bring them into step. Audio followed by video needs
    // none.
    if ((messageClass == kDataClass && m_lastClass == kLastClassMedia) ||
        (messageClass != kDataClass && m_lastClass == kLastClassData))
        sendFlowSync(stream);
    m_lastClass = messageClass == kDataClass ? kLastClassData : kLastClassMedia;
    if (!openStreamFlow(stream, messageClass)) return false;

    std::vector<uint8_t> bytes(5 + message.payload.size());
    bytes[0] = message.type;
    writeU32BE(bytes.data() + 1, message.timestamp - stream.settings.startTimeMs);
    std::copy(message.payload.begin(), message.payload.end(), bytes.begin() + 5);

    const StreamSettings& settings = stream.settings;
    // An empty payload reads as 0, which is neither a voice codec nor one of the two video codecs
    // below, so it is sent reliably.
    const uint8_t first = message.payload.empty() ? 0 : message.payload[0];
    bool lossy = false;
    if (messageClass == kAudioClass) {
        // The high four bits of an audio payload name its codec: 0xB2 gives 11, which is voice,
        // while 0xAF gives 10, which is not and stays reliable.
        const uint32_t codec = first >> 4;
        const bool voice = (codec >= 4 && codec <= 8) || codec == 11;
        lossy = voice &&
                (settings.audioReliable == 0 || (settings.audioReliable == 2 && settings.bufferMode == 0));
    } else if (messageClass == kVideoClass) {
        // For video the codec is in the low four bits: 0x17 gives 7 and 0x22 gives 2.
        const uint32_t codec = first & 0x0f;
        lossy = (codec == 7 || codec == 2) && !settings.videoReliable;
    } else {
        // Covers type 0x17 as well, which has a flow of its own but follows the data setting.
        lossy = !settings.dataReliable;
    }
    uint32_t startWithin = MessageDeadline::kNoLimit;
    if (lossy) {
        const RtmfpSession* session = stream.slots[messageClass]->session();
        // The limit is the larger of one second and the session's retransmission timeout: 250 ms
        // gives 1000, 1800 ms gives 1800. Without a session it is 1000.
        startWithin = std::max(kShortestLossyWait, session ? session->retransmissionTimeout() : 0);
    }
    const bool written = writeStreamMessage(stream, messageClass, std::move(bytes), startWithin);
    noteRoom(stream, messageClass);
    return written;
}

// The stream's flow of the class, opened when it has none: on the session of the peer
// that plays it, answering that peer's flow; to its far peer through the server; or on
// the server's session.
SendFlow* RtmfpConnection::openStreamFlow(StreamFlows& stream, uint32_t messageClass) {
    // A flow that is still in the slot but no longer open is not reused; a new one takes its
    // place.
    if (SendFlow* open = stream.slots[messageClass]; open && open->isOpen()) return open;
    if (!m_instance || state() != kConnected) return nullptr;
    DataBuffer signature;
    FlowSignature* named = FlowSignature::streamFlow(true, stream.context.streamId, false);
    const bool encoded = m_instance->signatureCodec().encodeSignature(named, signature);
    release(named);
    const uint32_t capacity = messageClass == kDataClass ? kUnlimitedBuffer : kStreamFlowBuffer;
    Adopted<SendFlow> flow(
        new SendFlow(*m_instance, this, &stream.context, capacity, streamFlowPriority(messageClass)));
    bool opened =
        encoded && flow->addOption(RecvFlow::kOptionMetadata, signature.bytes(), signature.length());
    // A peer that plays the stream comes before a far peer id in the settings, and the server's
    // session is used when there is neither.
    if (opened && stream.peerFlow) {
        RtmfpSession* session = stream.peerFlow->session();
        opened = session && flow->attach(*session) && flow->setReturnAssociation(*stream.peerFlow);
    } else if (opened && !stream.settings.farPeerId.empty()) {
        DataBuffer peerId, target;
        // The id must be hex text for exactly one SHA-256 digest: 32 bytes, so 64 digits.
        opened = peerId.appendHexString(stream.settings.farPeerId.c_str()) &&
                 peerId.length() == kSha256DigestLength &&
                 appendOption(kOptionPeerId, peerId.bytes(), peerId.length(), &target) &&
                 flow->setTarget(target.bytes(), target.length());
        if (opened) {
            const std::vector<const PeerAddress*> addresses(m_serverAddresses.begin(),
                                                            m_serverAddresses.end());
            opened = flow->addAddresses(addresses.data(), uint32_t(addresses.size()), 0, 0);
        }
    } else if (opened) {
        // This path needs the control flow's session to exist already; until then opening fails
        // and the message is refused.
        RtmfpSession* session = m_controlFlow ? m_controlFlow->session() : nullptr;
        opened = session && flow->attach(*session);
    }
    if (!opened) {
        flow->close();
        return nullptr;
    }
    // The list takes a reference of its own, since the local one ends with this function. The slot
    // just borrows the pointer.
    m_flows.push_back(retain(flow.get()));
    stream.slots[messageClass] = flow.get();
    // Sent after the slot is filled, so that the new flow is counted and gets the sync too.
    sendFlowSync(stream);
    return flow.get();
}

// Bytes for a flow without its session yet wait, as long as a media flow's buffer would
// hold them (also on the data flow, whose own buffer has no bound: a peer that never
// answers must not gather whatever the stream sends); so does everything after them.
bool RtmfpConnection::writeStreamMessage(StreamFlows& stream, uint32_t messageClass,
                                         std::vector<uint8_t> bytes, uint32_t startWithin) {
    SendFlow* flow = stream.slots[messageClass];
    if (!flow) return false;
    // Written directly only when nothing waits, because a new message must not overtake older
    // ones.
    if (flow->session() && stream.waiting[messageClass].empty())
        return flow->writeMessage(bytes.data(), uint32_t(bytes.size()), startWithin);
    // The waiting bytes do not exceed the limit, so this subtraction cannot go below zero, while
    // adding the two sizes first could overflow. A message that does not fit is refused and
    // nothing is changed.
    if (bytes.size() > kMaxWaitingBytes - stream.waitingBytes[messageClass]) return false;
    stream.waitingBytes[messageClass] += uint32_t(bytes.size());
    stream.waiting[messageClass].push_back(WaitingMessage{std::move(bytes), startWithin});
    return true;
}

void RtmfpConnection::flushWaiting(StreamFlows& stream, SendFlow* flow) {
    for (uint32_t kind = 0; kind < kClasses; ++kind) {
        if (stream.slots[kind] != flow) continue;
        auto& waiting = stream.waiting[kind];
        while (!waiting.empty() && flow->hasRoom()) {
            WaitingMessage& next = waiting.front();
            // A message the flow refuses stays at the front and is tried again at the next call.
            // Its time limit is passed on as stored; the time spent waiting here is not taken off.
            if (!flow->writeMessage(next.bytes.data(), uint32_t(next.bytes.size()), next.startWithin)) return;
            stream.waitingBytes[kind] -= uint32_t(next.bytes.size());
            waiting.pop_front();
        }
    }
}

// Each open flow of the stream carries the same sync id and the number of flows.
void RtmfpConnection::sendFlowSync(StreamFlows& stream) {
    uint32_t count = 0;
    for (const SendFlow* slot : stream.slots) count += slot && slot->isOpen();
    // A single flow has nothing to keep in step with. Once a second one is open, both get the
    // message.
    if (count < 2) return;
    const uint32_t syncId = ++stream.syncCounter;
    for (uint32_t kind = 0; kind < kClasses; ++kind) {
        if (!stream.slots[kind] || !stream.slots[kind]->isOpen()) continue;
        std::vector<uint8_t> bytes(kFlowSyncLength, 0);
        bytes[0] = kUserControl;
        bytes[6] = kFlowSync;
        writeU32BE(bytes.data() + 7, syncId);
        writeU32BE(bytes.data() + 11, count);
        // Goes through the same queue as other messages, so the sync keeps its place behind those
        // still waiting for the session.
        writeStreamMessage(stream, kind, std::move(bytes), MessageDeadline::kNoLimit);
    }
}

void RtmfpConnection::holdForSync(RecvFlow* flow, StreamFlows* stream, const RtmpMessage& message) {
    // Two event bytes, the sync id and the number of flows: 2 + 4 + 4. A shorter message is
    // ignored, as is a sync that belongs to no stream.
    if (message.length < 10) return;
    if (!stream) stream = streamOf(message.streamId);
    if (!stream) return;
    if (!stream->barrier) stream->barrier = new FlowSyncBarrier;
    static_cast<FlowSyncBarrier*>(stream->barrier)
        ->hold(flow, readU32BE(message.payload.data() + 2), readU32BE(message.payload.data() + 6));
}

void RtmfpConnection::storeNonces(StreamFlows& stream, RtmfpSession* session) {
    // Stored once, from the first keyed session, and kept in the record, so streamState can still
    // report them after that session has ended.
    if (!stream.nearNonce.empty() || !session || !session->isKeyed()) return;
    stream.nearNonce = sessionNonce(session, false);
    stream.farNonce = sessionNonce(session, true);
}

void RtmfpConnection::closeStreamFlows(StreamFlows& stream) {
    for (uint32_t kind = 0; kind < kClasses; ++kind) {
        stream.waiting[kind].clear();
        stream.waitingBytes[kind] = 0;
        // The slot is cleared before the close, so that the release callback does not treat the
        // flow as the stream's current one. The reference stays in m_flows until that callback.
        if (SendFlow* flow = std::exchange(stream.slots[kind], nullptr)) flow->close();
    }
    for (RecvFlow* flow : stream.peerFlows) {
        if (flow->isOpen()) flow->reject();
        m_released.push_back(flow);
    }
    stream.peerFlows.clear();
    stream.peerFlow = nullptr;
}

void RtmfpConnection::failStream(StreamFlows& stream) {
    if (stream.failed) return;
    // Set before the flows are closed: their callbacks can lead back here, and the owner should
    // hear of the failure once. Accepting a new peer clears it again.
    stream.failed = true;
    if (stream.acceptedPeer) --m_acceptedPeers;
    stream.acceptedPeer = false;
    closeStreamFlows(stream);
    m_owner.onStreamFailed(stream.context.streamId);
}

void RtmfpConnection::releasePending() {
    std::vector<PendingPeer> pending;
    {
        std::lock_guard guard(m_pendingLock);
        // Swapped out under the lock and released after it, so that no flow is destroyed while the
        // lock is held.
        pending.swap(m_pending);
    }
    for (PendingPeer& peer : pending) release(peer.flow);
}

uint16_t RtmfpConnection::localPort(int family) const {
    const UdpSocket& socket = family == AF_INET6 ? m_ipv6 : m_ipv4;
    // 0 stands for a family without an open socket, which peerInfoMessage takes as a reason to
    // skip it.
    return socket.isOpen() ? socket.localPort() : 0;
}

}  // namespace net::p2p
