#pragma once
// A group context's side of its IP multicast addresses: the sockets opened for them,
// and, when the group enables IP multicast member updates, the announcements that let
// members on one network find each other without a server. A new member asks twice, a
// second apart, for announcements; afterwards it announces itself every 25 to 30 s,
// within 125 to 500 ms when it hears a request, and 15 to 30 s later than planned when
// it hears another member while no request or reply is pending.
//
// Every datagram is sealed with the group's keys (GroupDatagram.h); what arrives is
// outside input: its length and MAC are checked before anything is decrypted, and the
// option list is read within the datagram. Datagrams that fail any check are dropped.
// The announcer keeps no per-sender state; the members it adds go to the peer group,
// which bounds its records.
//
// Datagrams may also carry stream fragments: option 1 names the stream by its id (the
// last one counts), each option 13 is one fragment of it (MulticastStream.h fragment
// bytes), handed to the stream when it is active and counted in the stream's reception
// record; option 33 is a stream's metadata record, subscribed to while multicast is on
// and fewer than 16 streams are known. Reception records exist only for streams the
// group knows, and go with them.

#include <cstdint>

#include "net/p2p/RtmfpInstance.h"
#include "net/p2p/groups/GroupDatagram.h"
#include "net/p2p/support/RefCounted.h"
#include "net/p2p/support/SortedSet.h"

namespace net::p2p {

class CallbackTimer;
class GroupContext;
class HandleList;
class PeerAddress;

class MulticastStream;

// What one stream received over the group's IP multicast addresses.
class IpMulticastReception final : public RefCounted {
public:
    explicit IpMulticastReception(uint32_t now) : m_meter(now) {}
    void count(uint32_t bytes, uint32_t now) {
        ++m_fragments;
        m_bytes += bytes;
        m_meter.count(bytes, now);
    }
    uint64_t fragments() const { return m_fragments; }
    uint64_t bytes() const { return m_bytes; }
    double rate(uint32_t now) const { return m_meter.rate(now); }

private:
    RateMeter m_meter;
    uint64_t m_fragments = 0;
    uint64_t m_bytes = 0;
};

class MulticastAnnouncer final : public RefCounted {
public:
    // Option types of the datagrams.
    static constexpr uint64_t kOptionStreamId = 1;
    static constexpr uint64_t kOptionFragment = 13;
    static constexpr uint64_t kOptionAnnouncement = 26;
    static constexpr uint64_t kOptionMemberHint = 27;
    static constexpr uint64_t kOptionStreamDescription = 33;
    static constexpr uint64_t kOptionRequest = 42;
    static constexpr uint32_t kPeerIdLength = 32;
    static constexpr uint32_t kFirstRequests = 2;
    static constexpr uint32_t kRepliesAfterRequest = 5;
    // Members added from announcements before the rest are kept as hints only.
    static constexpr uint32_t kConnectedFromAnnouncements = 10;
    // Streams learned from datagrams stop at this many known streams.
    static constexpr uint32_t kMaxLearnedStreams = 16;

    // The context owns the announcer and closes it before it goes.
    explicit MulticastAnnouncer(GroupContext& context);
    ~MulticastAnnouncer() override;

    // Takes every record (MulticastAddressOption) not yet in the context's set, and
    // opens its socket through the manager.
    void addAddresses(const HandleList& records);
    void receive(const uint8_t* bytes, uint32_t length, const PeerAddress& sender);
    void announce();
    // Closes every socket and stops the announcements.
    void close();

    const CallbackTimer* timer() const { return m_timer; }
    uint32_t requestsLeft() const { return m_requestsLeft; }
    uint32_t repliesLeft() const { return m_repliesLeft; }
    uint32_t peersAdded() const { return m_peersAdded; }
    // Null until IP multicast brought the stream a fragment.
    const IpMulticastReception* receptionOf(const MulticastStream* stream) const;
    void dropReception(MulticastStream* stream);

private:
    static void onTimer(CallbackTimer* timer, uint64_t now, void* context);
    uint32_t random(uint32_t span);
    void reschedule(uint32_t delay);
    uint32_t buildAnnouncement();
    // The option-26 announcement of the peer `peerId` from `sender`; false when it is
    // this member's own.
    bool onAnnouncement(const uint8_t* peerId, uint32_t length, const PeerAddress& sender);
    // The fragments (offset and length in `plain`) of the stream `streamId` names.
    void deliverFragments(const uint8_t* plain, const uint8_t* streamId, uint32_t streamIdLength,
                          const uint32_t* fragments, uint32_t count);

    GroupContext& m_context;
    CallbackTimer* m_timer = nullptr;
    uint32_t m_requestsLeft = kFirstRequests;
    uint32_t m_repliesLeft = 0;
    uint32_t m_peersAdded = 0;
    bool m_closed = false;
    // Stream to its IpMulticastReception.
    SortedMap m_receptions;
    uint8_t m_work[groupdatagram::kMaxLength];
};

}  // namespace net::p2p
