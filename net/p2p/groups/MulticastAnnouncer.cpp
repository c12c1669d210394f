/*
 * Announces the local peer to a group's IP multicast addresses and handles the sealed datagrams
 * that arrive from them. addAddresses starts a timer, and each firing builds, seals and sends one
 * announcement, then sets the next delay according to the requests still to be made. Received
 * options add peers, move that same timer, subscribe to described streams or feed fragments to a
 * known stream, with a reception record counting the bytes. Sending and receiving share one work
 * buffer, so pointers into it do not outlive a call that may reach the announcer again. After
 * close the timer is gone and the entry points do nothing.
 */
#include "net/p2p/groups/MulticastAnnouncer.h"

#include <cstring>
#include <vector>

#include "net/p2p/CryptoAdapter.h"
#include "net/p2p/RtmfpInstance.h"
#include "net/p2p/groups/GroupManager.h"
#include "net/p2p/groups/MulticastAddressOption.h"
#include "net/p2p/groups/MulticastSocketHost.h"
#include "net/p2p/groups/MulticastStream.h"
#include "net/p2p/support/PeerAddress.h"
#include "net/p2p/support/Timer.h"
#include "net/p2p/support/Vlu.h"

namespace net::p2p {

namespace {

// Each delay is used with its span as delay + random(span), which spreads members out so that they
// do not all send at once: the first announcement falls at 20 to 79, the regular ones at 25000 to
// 29999.
constexpr uint32_t kFirstAnnouncementDelay = 20;
constexpr uint32_t kFirstAnnouncementSpan = 60;
constexpr uint32_t kRequestPeriod = 1000;
constexpr uint32_t kAnnouncePeriod = 25000;
constexpr uint32_t kAnnouncePeriodSpan = 5000;
constexpr uint32_t kHeardOtherDelay = 15000;
constexpr uint32_t kHeardOtherSpan = 15000;
constexpr uint32_t kReplyDelay = 125;
constexpr uint32_t kReplyDelaySpan = 375;
constexpr uint64_t kAnnouncedPeerIdOption = 15;

}  // namespace

MulticastAnnouncer::MulticastAnnouncer(GroupContext& context)
    : m_context(context), m_receptions(lessByAddress, equalByAddress) {}

MulticastAnnouncer::~MulticastAnnouncer() {
    // The timer holds a bare pointer to this object and must not outlive it.
    dropTimer(m_timer);
}

uint32_t MulticastAnnouncer::random(uint32_t span) {
    uint8_t bytes[4] = {};
    m_context.peerGroup()->instance().adapter().randomBytes(bytes, sizeof bytes);
    const uint32_t value =
        uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    // A span of 0 gives 0 instead of dividing by zero; otherwise the result is 0 to span - 1.
    return span ? value % span : 0;
}

void MulticastAnnouncer::reschedule(uint32_t delay) {
    // There is a timer only once addAddresses has added an address with IP multicast updates on.
    if (m_timer) m_timer->setFromNow(delay);
}

void MulticastAnnouncer::addAddresses(const HandleList& records) {
    if (m_closed || m_context.isClosing()) return;
    UniqueSet& known = m_context.multicastAddresses();
    GroupManager* manager = m_context.manager();
    bool added = false;
    for (int32_t h = records.next(0); h > 0; h = records.next(h)) {
        auto* record = static_cast<MulticastAddressOption*>(records.objectAt(h));
        // A record that already has an owner is listed for a context, and one equal to a known
        // record would be a duplicate. Neither counts as added, so repeating the same addresses
        // does not restart the announcements.
        if (!record || !record->address() || record->owner() || known.contains(record) ||
            !known.insert(record))
            continue;
        manager->listMulticastAddress(record, &m_context);
        added = true;
    }
    // Without the updates flag the addresses are still listed, but no timer is started and nothing
    // is announced.
    if (!added || !(m_context.flags() & GroupContext::kIpMulticastUpdates)) return;
    // Each batch with a new address begins a fresh round of requests, even when the timer is
    // already running.
    m_requestsLeft = kFirstRequests;
    const uint32_t delay = kFirstAnnouncementDelay + random(kFirstAnnouncementSpan);
    if (!m_timer)
        m_timer = m_context.peerGroup()->instance().setTimer(delay, kRequestPeriod, onTimer, this, false);
    else
        reschedule(delay);
}

void MulticastAnnouncer::close() {
    if (m_closed) return;
    // Set before the rest, so calls that come back in during the teardown return at once.
    m_closed = true;
    dropTimer(m_timer);
    // The copy keeps the records alive and the walk steady while the manager takes them off its
    // list.
    HandleList records(retainCounted, releaseCounted);
    m_context.multicastAddresses().toList(records);
    for (int32_t h = records.next(0); h > 0; h = records.next(h))
        m_context.manager()->removeMulticastAddress(
            static_cast<MulticastAddressOption*>(records.objectAt(h)));
    m_context.multicastAddresses().clear();
    m_receptions.clear();
}

const IpMulticastReception* MulticastAnnouncer::receptionOf(const MulticastStream* stream) const {
    return static_cast<const IpMulticastReception*>(m_receptions.get(stream));
}

void MulticastAnnouncer::dropReception(MulticastStream* stream) {
    m_receptions.remove(stream);
}

void MulticastAnnouncer::onTimer(CallbackTimer*, uint64_t, void* context) {
    static_cast<MulticastAnnouncer*>(context)->announce();
}

uint32_t MulticastAnnouncer::buildAnnouncement() {
    const DataBuffer& peerId = m_context.manager()->localPeerId();
    DataBuffer plain;
    // A result of 0 means there is nothing to send, as when the local peer id is not known yet.
    if (!peerId.length() || !plain.init(nullptr, 0, DataBuffer::kGrowable) ||
        !appendOption(kOptionAnnouncement, peerId.bytes(), peerId.length(), &plain))
        return 0;
    if (m_requestsLeft > 0) {
        if (!appendOption(kOptionRequest, nullptr, 0, &plain)) return 0;
        // Counted when the option is written, not when the datagram is sent, so the quick requests
        // run out even if no socket host is there.
        --m_requestsLeft;
    }
    // Checked before the copy, because the plaintext is sealed in place in the fixed work buffer.
    if (plain.length() > groupdatagram::kMaxPlaintext) return 0;
    std::memcpy(m_work, plain.bytes(), plain.length());
    return groupdatagram::seal(m_work, plain.length(), m_context.encryptCipher(), m_context.mac());
}

void MulticastAnnouncer::announce() {
    if (m_closed || m_context.isClosing()) return;
    Adopted<MulticastAnnouncer> keep(retain(this));
    if (const uint32_t length = buildAnnouncement()) {
        GroupManager* manager = m_context.manager();
        if (MulticastSocketHost* host = manager->socketHost()) {
            HandleList records(retainCounted, releaseCounted);
            m_context.multicastAddresses().toList(records);
            for (int32_t h = records.next(0); h > 0; h = records.next(h)) {
                auto* record = static_cast<MulticastAddressOption*>(records.objectAt(h));
                // Addresses that name a source are listened to but not announced on.
                if (!record->source()) host->send(manager, m_work, length, *record->address());
            }
        }
        // This announcement answers any request still open, so the next one heard from another
        // member may postpone ours again.
        m_repliesLeft = 0;
    }
    // The period stays at 1000 while requests are left and then becomes 25000 to 29999.
    reschedule(m_requestsLeft > 0 ? kRequestPeriod : kAnnouncePeriod + random(kAnnouncePeriodSpan));
}

bool MulticastAnnouncer::onAnnouncement(const uint8_t* peerId, uint32_t length, const PeerAddress& sender) {
    DataBuffer discriminator;
    // The peer id is wrapped as an option because the ring address is computed over that form. If
    // it cannot be built the answer is still true, since false is kept for our own announcement
    // coming back.
    if (!discriminator.init(nullptr, 0, DataBuffer::kGrowable) ||
        !appendOption(kAnnouncedPeerIdOption, peerId, length, &discriminator))
        return true;
    Uint256 ring, own;
    CryptoAdapter::ringAddress(discriminator.bytes(), discriminator.length(), ring);
    m_context.peerGroup()->instance().adapter().ownRingAddress(own);
    if (ring.equalTo(own)) return false;
    // The first kConnectedFromAnnouncements peers are added with 0 as the last argument, and later
    // ones with 2, the value a member hint also passes.
    const bool connect = m_peersAdded < kConnectedFromAnnouncements;
    if (connect) ++m_peersAdded;
    const PeerAddress* addresses[] = {&sender};
    m_context.peerGroup()->addPeer(discriminator.bytes(), discriminator.length(), addresses, 1,
                                   connect ? 0 : 2);
    // Hearing another member pushes our own announcement back to 15000 to 29999 from now, so a
    // large group stays quiet. After a request, m_repliesLeft lets that many announcements pass
    // first: with 2 left, two only count down and the third postpones ours. While our own requests
    // remain, nothing is postponed.
    if (m_repliesLeft == 0) {
        if (m_requestsLeft == 0 && m_timer) reschedule(kHeardOtherDelay + random(kHeardOtherSpan));
    } else {
        --m_repliesLeft;
    }
    return true;
}

void MulticastAnnouncer::receive(const uint8_t* bytes, uint32_t length, const PeerAddress& sender) {
    if (m_closed || m_context.isClosing()) return;
    const int32_t opened =
        groupdatagram::open(bytes, length, m_context.decryptCipher(), m_context.mac(), m_work);
    // A datagram that does not open with this group's keys is dropped before any option is read.
    if (opened < 0) return;
    Adopted<MulticastAnnouncer> keep(retain(this));
    const bool updates = m_context.flags() & GroupContext::kIpMulticastUpdates;
    const uint8_t* cursor = m_work;
    const uint8_t* end = m_work + opened;
    bool own = false;
    bool requested = false;
    const uint8_t* streamId = nullptr;
    uint32_t streamIdLength = 0;
    // Offset and length of each fragment in the plaintext.
    std::vector<uint32_t> fragments;
    while (cursor < end && !m_context.isClosing()) {
        uint64_t optionLength;
        const uint32_t lengthBytes = readOptionLength(cursor, optionLength, end);
        if (!lengthBytes) break;
        cursor += lengthBytes;
        // An empty option has no type to read and is skipped.
        if (!optionLength) continue;
        const uint8_t* optionEnd = cursor + optionLength;
        uint64_t type;
        const uint32_t typeBytes = readVLU(cursor, type, optionEnd);
        // An unreadable option ends the walk, but what was gathered before it is still acted on
        // below.
        if (!typeBytes) break;
        const uint8_t* value = cursor + typeBytes;
        const uint32_t valueLength = uint32_t(optionEnd - value);
        cursor = optionEnd;
        switch (type) {
            case kOptionAnnouncement:
                if (updates && valueLength == kPeerIdLength && !onAnnouncement(value, valueLength, sender))
                    own = true;
                break;
            case kOptionMemberHint:
                if (updates && valueLength == kPeerIdLength) m_context.addPeer(value, valueLength, 2);
                break;
            case kOptionRequest:
                requested = true;
                break;
            case kOptionStreamId:
                // The last stream id in the datagram applies to all of its fragments, including
                // those placed before it.
                streamId = value;
                streamIdLength = valueLength;
                break;
            case kOptionFragment:
                // Stored as offsets because deliverFragments reads the fragments from a copy of
                // the plaintext, where pointers into the work buffer would be of no use.
                fragments.push_back(uint32_t(value - m_work));
                fragments.push_back(valueLength);
                break;
            case kOptionStreamDescription:
                // The cap on learned streams keeps descriptions from the network from adding
                // subscriptions without end.
                if ((m_context.flags() & GroupContext::kMulticast) &&
                    m_context.learnedStreamCount() < kMaxLearnedStreams)
                    m_context.peerGroup()->subscribe(value, valueLength);
                break;
            default:
                break;
        }
    }
    // Decided after the walk because the announcement that shows the datagram to be our own may
    // follow the request option. With requests of our own left, the next announcement is due soon
    // anyway, so only an otherwise idle timer is pulled in, to 125 to 499.
    if (requested && !own && m_timer && m_requestsLeft == 0 && !m_context.isClosing()) {
        reschedule(kReplyDelay + random(kReplyDelaySpan));
        m_repliesLeft = kRepliesAfterRequest;
    }
    if (streamId && streamIdLength && !fragments.empty() && !m_context.isClosing())
        deliverFragments(m_work, streamId, streamIdLength, fragments.data(), uint32_t(fragments.size() / 2));
}

// The stream may hand the fragments on to listeners that reach this announcer again, so
// they are copied out of the work buffer first.
void MulticastAnnouncer::deliverFragments(const uint8_t* plain, const uint8_t* streamId,
                                          uint32_t streamIdLength, const uint32_t* fragments,
                                          uint32_t count) {
    // A publisher's own fragments are its own to make.
    MulticastStream* found = m_context.peerGroup()->findStream(streamId, streamIdLength);
    if (!found || !found->isActive() || found->isPublisher()) return;
    Adopted<MulticastStream> stream(retain(found));
    // Fragments are recorded in the order they lie in the plaintext, so the end of the last one
    // covers them all: for {40, 100, 145, 60} that is 145 + 60 = 205 bytes.
    const uint32_t last = fragments[2 * (count - 1)] + fragments[2 * count - 1];
    const std::vector<uint8_t> copy(plain, plain + last);
    // The id points into the work buffer too, and it is needed again after onFragment may have
    // overwritten that.
    const std::vector<uint8_t> id(streamId, streamId + streamIdLength);
    RtmfpInstance& instance = m_context.peerGroup()->instance();
    // Every condition is tested per fragment, since delivering one may close the stream, the
    // announcer or the context.
    for (uint32_t i = 0; i < count && stream->isActive() && !m_closed && !m_context.isClosing(); ++i) {
        const uint32_t offset = fragments[2 * i], length = fragments[2 * i + 1];
        stream->onFragment(nullptr, copy.data() + offset, length);
        // Looked up afresh each time because onFragment may lead to dropReception, which would
        // leave an older pointer dangling.
        auto* reception = static_cast<IpMulticastReception*>(m_receptions.get(stream.get()));
        if (!reception) {
            // Only a stream the group still keeps gets a record, so the records stay bounded.
            if (stream->isClosed() ||
                m_context.peerGroup()->findStream(id.data(), uint32_t(id.size())) != stream.get())
                continue;
            Adopted<IpMulticastReception> made(new IpMulticastReception(instance.now()));
            // If the record cannot be stored, the fragment has still been delivered and merely
            // goes uncounted. Once stored, the map's reference keeps the record alive after made
            // lets go.
            if (!m_receptions.set(stream.get(), made.get())) continue;
            reception = made.get();
        }
        reception->count(length, instance.now());
    }
}

}  // namespace net::p2p
