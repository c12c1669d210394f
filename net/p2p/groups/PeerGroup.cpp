/*
 * Manages membership in peer groups: which peers are known, which are connected and which are
 * being served. The registry takes the flow events of its groups, examines join requests itself
 * and hands other messages to the neighbour that is the flow's context. A group keeps a record for
 * each known peer, and a record points to a neighbour object while there is one; joined neighbours
 * also stand on a list that runs clockwise from our own ring address. Timers drive the upkeep:
 * choosing peers, connecting, gossiping, dropping surplus members and forgetting idle records.
 * Closing sets a flag first, which the other steps test.
 */
#include "net/p2p/groups/PeerGroup.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "net/p2p/CryptoAdapter.h"
#include "net/p2p/FlowSignatureCodec.h"
#include "net/p2p/RecvFlow.h"
#include "net/p2p/RtmfpInstance.h"
#include "net/p2p/RtmfpSession.h"
#include "net/p2p/SendFlow.h"
#include "net/p2p/groups/GroupNeighbor.h"
#include "net/p2p/support/PeerAddress.h"
#include "net/p2p/support/Sha256.h"
#include "net/p2p/support/Timer.h"
#include "net/p2p/support/Vlu.h"
#include "net/p2p/support/Wipe.h"

namespace net::p2p {

namespace {

// The record types that `onJoinRequest` looks for; it skips records of other types.
constexpr uint64_t kJoinGroupId = 0;
constexpr uint64_t kJoinProof = 1;
constexpr uint64_t kJoinTarget = 3;
// If 10 neighbours are wanted, `maintain` marks the group as overloaded above 25. Above 30 it also
// starts to close unwanted members, each with a chance of one in ten per round.
constexpr double kOverloadFactor = 2.5;
constexpr double kDropFactor = 3.0;
constexpr double kDropProbability = 0.1;
constexpr double kOverloadedTakeProbability = 0.9;
constexpr uint32_t kRingNeighbourChoice = 3;
constexpr uint32_t kRoundTripChoice = 6;
// Up to this many failed joins each cause an immediate new choice of peers in `onNeighbourLost`.
constexpr uint32_t kFailuresThatReconnect = 2;
constexpr uint32_t kExpiryMinimum = 20;

// The values of a map, retained, in key order.
void snapshotValues(const SortedMap& map, HandleList& out) {
    // Callers loop over this list instead of the map, because closing a neighbour or group takes
    // its entry out of the map in the middle of the loop. The references also keep removed objects
    // alive until the list is gone.
    map.forEach(
        [](RefCounted*, RefCounted* value, void* list) {
            static_cast<HandleList*>(list)->append(value);
            return true;
        },
        &out);
}

// The way from `origin` to `x` going clockwise only, on a ring that wraps at its end: from nine
// tenths of the ring to one tenth it is two tenths. Sorting by it gives the ring order as seen
// from `origin`.
Uint256 clockwiseFrom(const Uint256& origin, const Uint256& x) {
    Uint256 out;
    Uint256::subtract(x, origin, out);
    return out;
}

// A record points to its neighbour from the moment a connection is attempted, so the pointer alone
// does not show that the peer has joined.
bool isJoined(const PeerRecord* record) {
    return record->neighbour && record->neighbour->isMember();
}

}  // namespace

// Answers with a denial at once, so a request that gets no other handling does not stay open.
void PeerGroupCallbacks::onObjectRequested(PeerGroup* group, void*, uint64_t, int32_t requestId) {
    group->denyRequestedObject(requestId);
}

PeerRecord::PeerRecord() : addresses(retainCounted, releaseCounted) {}
PeerRecord::~PeerRecord() = default;

// Stops when kMaxAddresses are held. Each address is compared with everything held so far, so
// repeats within `list` are skipped too, and one that cannot be copied is left out without ending
// the loop.
void PeerRecord::takeAddresses(const PeerAddress* const* list, uint32_t count, bool merge) {
    if (!merge) addresses.clear();
    for (uint32_t i = 0; i < count && addresses.count() < kMaxAddresses; ++i) {
        bool known = false;
        for (int32_t h = addresses.next(0); h > 0 && !known; h = addresses.next(h))
            known = PeerAddress::equal(static_cast<PeerAddress*>(addresses.objectAt(h)), list[i]);
        if (known) continue;
        Adopted<PeerAddress> copy(new PeerAddress);
        if (copy->copyFrom(list[i])) {
            copy->setOrigin(list[i]->origin());
            addresses.append(copy.get());
        }
    }
}

GroupPost::GroupPost() : announcers() {}
GroupPost::~GroupPost() {
    dropTimer(requestTimer);
}

// Only sets up state. `PeerGroupRegistry::join` starts the timers, enters the group in its map and
// has the first coverage reported.
PeerGroup::PeerGroup(RtmfpInstance& instance, PeerGroupRegistry& registry, const uint8_t* groupId,
                     uint32_t groupIdLength, const uint8_t* key, uint32_t keyLength,
                     PeerGroupCallbacks* callbacks, void* context)
    : m_instance(instance),
      m_registry(registry),
      m_callbacks(callbacks),
      m_context(context),
      m_neighbours(lessByBufferHash, equalByBufferBytes),
      m_records(lessByBufferHash, equalByBufferBytes),
      m_ring(retainCounted, releaseCounted),
      m_advertised(retainCounted, releaseCounted),
      m_posts(lessByBufferHash, equalByBufferBytes),
      m_postOrder(retainCounted, releaseCounted),
      m_postQueue(retainCounted, releaseCounted),
      m_postingList(retainCounted, releaseCounted),
      m_requestList(retainCounted, releaseCounted),
      m_requests(retainCounted, releaseCounted),
      m_lingering(retainCounted, releaseCounted),
      m_streams(lessByBufferHash, equalByBufferBytes) {
    m_groupId.init(groupId, groupIdLength, DataBuffer::kGrowable);
    if (key && keyLength) m_key.init(key, keyLength, DataBuffer::kGrowable);
    // Lets the first maintenance round measure its wait from the group's creation.
    m_lastMaintenance = instance.now();
}

PeerGroup::~PeerGroup() {
    // A lingering neighbour's flow must not outlive it with the neighbour as its context.
    while (auto* lingering = static_cast<GroupNeighbor*>(m_lingering.first())) lingering->endLinger(false);
    closeStreams();
    // The maintenance and expiry timers carry the group as a bare context pointer, so they must
    // not fire once it is gone.
    dropTimer(m_maintenanceTimer);
    dropTimer(m_expiryTimer);
    dropTimer(m_roundTimer);
    dropTimer(m_requestTimer);
    dropTimer(m_postExpiryTimer);
}

const Uint256& PeerGroup::ownAddress() const {
    return m_registry.ownAddress();
}
int64_t PeerGroup::seconds() const {
    return int64_t(m_instance.seconds());
}
uint32_t PeerGroup::now() const {
    return m_instance.now();
}
double PeerGroup::randomFraction() {
    return m_registry.randomFraction();
}

PeerRecord* PeerGroup::record(const DataBuffer& discriminator) const {
    return static_cast<PeerRecord*>(m_records.get(&discriminator));
}

GroupNeighbor* PeerGroup::neighbour(const DataBuffer& discriminator) const {
    return static_cast<GroupNeighbor*>(m_neighbours.get(&discriminator));
}

PeerRecord* PeerGroup::findOrCreateRecord(const uint8_t* discriminator, uint32_t length) {
    Adopted<DataBuffer> key(new DataBuffer(discriminator, length));
    // Looked up before the limit is tested, so a known peer is still found when the table is full
    // and only new ones are turned away.
    if (PeerRecord* known = record(*key.get())) return known;
    if (m_records.count() >= kMaxRecords) return nullptr;
    Adopted<PeerRecord> made(new PeerRecord);
    if (!made->peerId.init(discriminator, length, DataBuffer::kGrowable)) return nullptr;
    CryptoAdapter::ringAddress(discriminator, length, made->ringAddress);
    // Counts a new peer as heard from now, which gives it a full lifetime before `expirePeers` can
    // find it stale.
    made->lastHeard = seconds();
    if (!m_records.set(key.get(), made.get())) return nullptr;
    return made.get();
}

// Returns the existing neighbour, or makes one together with its record. `controlFlow` is the
// peer's own flow when it asked to join, and null when the first move is ours. For an existing
// neighbour the flow is not looked at, so the caller still has to deal with it.
GroupNeighbor* PeerGroup::ensureNeighbour(const uint8_t* discriminator, uint32_t length,
                                          RecvFlow* controlFlow) {
    if (m_closed) return nullptr;
    DataBuffer key(discriminator, length);
    if (GroupNeighbor* known = neighbour(key)) return known;
    PeerRecord* known = findOrCreateRecord(discriminator, length);
    if (!known) return nullptr;
    Adopted<GroupNeighbor> made(new GroupNeighbor(*this, discriminator, length));
    Adopted<DataBuffer> mapKey(new DataBuffer(discriminator, length));
    if (!m_neighbours.set(mapKey.get(), made.get())) return nullptr;
    // The map, the record and the registry all know the neighbour before its control flow is
    // opened. `onNeighbourLost` ignores a neighbour that the map does not hold, so a loss reported
    // during the opening could not be undone otherwise.
    known->neighbour = made.get();
    m_registry.registerNeighbour(made.get());
    if (!made->openControl(controlFlow)) return nullptr;
    // The neighbour may have closed again while it was being opened; `made` keeps it valid for
    // this test.
    return made->isClosed() ? nullptr : made.get();
}

// Mode 2 only records the peer as a hint and opens nothing. Modes 0 and 1 also make a neighbour,
// and mode 1 marks the record as kept, which spares it from expiry and makes it a preferred choice
// around our own address.
bool PeerGroup::addPeer(const uint8_t* discriminator, uint32_t length, const PeerAddress* const* addresses,
                        uint32_t count, uint32_t mode) {
    if (m_closed || !discriminator || !length || mode > 2 || (count && !addresses)) return false;
    // Our own id names no neighbour.
    if (m_instance.adapter().discriminatorNamesMe(discriminator, length)) return false;
    PeerRecord* known = findOrCreateRecord(discriminator, length);
    if (!known) return false;
    // The given addresses fill only an empty record without a neighbour, so they never replace
    // what is already known.
    if (!known->neighbour && !known->addresses.count()) known->takeAddresses(addresses, count, false);
    // The caller's mode changes the flags only until the peer itself has been heard.
    if (!(known->flags & PeerRecord::kHeardDirectly)) {
        if (mode == 2)
            known->flags |= PeerRecord::kHintOnly;
        else
            known->flags &= ~PeerRecord::kHintOnly;
        if (mode == 1)
            known->flags |= PeerRecord::kKept;
        else
            known->flags &= ~PeerRecord::kKept;
    }
    if (mode == 2) return true;
    GroupNeighbor* made = ensureNeighbour(discriminator, length, nullptr);
    if (!made || !made->controlFlow()) return false;
    // Without a session the flow has not reached the peer yet, so further addresses can still help
    // it.
    if (count && !made->controlFlow()->session()) made->controlFlow()->addAddresses(addresses, count, 0, 0);
    return true;
}

void PeerGroup::onNeighbourJoined(GroupNeighbor* joined) {
    PeerRecord* known = findOrCreateRecord(joined->discriminator().bytes(), joined->discriminator().length());
    if (!known) return;
    const int64_t now = seconds();
    // Ends the back-off that failed joins have built up in `onNeighbourLost`.
    known->retryDelay = PeerRecord::kFirstRetryDelay;
    known->neighbourSince = now;
    if (known->lastHeard < now || !(known->flags & PeerRecord::kHeardDirectly)) {
        known->lastHeard = now;
        known->flags |= PeerRecord::kHeardDirectly;
    }
    known->flags &= ~PeerRecord::kHintOnly;
    known->flags |= PeerRecord::kJoinedNeighbour;
    known->neighbour = joined;
    int32_t before = 0;
    // Finds the first neighbour whose arc from our address contains the newcomer, which goes in
    // front of it. With our address at 10 and neighbours at 20 and 50, a peer at 30 goes before
    // 50; a peer at 70 finds no such neighbour and is appended.
    for (int32_t h = m_ring.next(0); h > 0; h = m_ring.next(h)) {
        auto* n = static_cast<GroupNeighbor*>(m_ring.objectAt(h));
        if (Uint256::inArc(ownAddress(), n->ringAddress(), joined->ringAddress())) {
            before = h;
            break;
        }
    }
    // The searches keep a repeated call from listing the same neighbour twice.
    if (m_ring.find(joined) <= 0) {
        if (before)
            m_ring.insertBefore(joined, before);
        else
            m_ring.append(joined);
    }
    if (m_postingList.find(joined) <= 0) m_postingList.append(joined);
    if (m_requestList.find(joined) <= 0) m_requestList.append(joined);
    if (!m_closed)
        m_callbacks->onNeighbourJoined(this, m_context, joined->ringAddress(), joined->peerIdText());
    tellStreams(joined, true);
    // Must follow the insertion, because the newcomer may be the nearest one on its side and so
    // move a bound.
    computeCoverage();
}

void PeerGroup::onNeighbourLost(GroupNeighbor* lost, bool hadJoined) {
    // Only the neighbour that the map holds is taken down. A second call for the same one, or a
    // call for one that has been replaced, does nothing.
    if (neighbour(lost->discriminator()) != lost) return;
    // The removals below may give up the last other references, while the neighbour is still used
    // down to the end.
    Adopted<GroupNeighbor> keep(retain(lost));
    m_neighbours.remove(&lost->discriminator());
    m_registry.unregisterNeighbour(lost);
    dropRequestsOf(lost);
    if (PeerRecord* known = record(lost->discriminator())) {
        known->neighbour = nullptr;
        known->flags &= ~PeerRecord::kJoinedNeighbour;
        // Only a failure to join lengthens the wait: each one doubles it, up to
        // kLongestRetryDelay. Losing a peer that had joined leaves both fields as they are.
        if (!hadJoined) {
            known->retryDelay = std::min(known->retryDelay * 2, PeerRecord::kLongestRetryDelay);
            known->lastFailure = seconds();
        }
    }
    m_postingList.remove(m_postingList.find(lost));
    m_requestList.remove(m_requestList.find(lost));
    const int32_t onRing = m_ring.find(lost);
    // Only a neighbour on the ring was announced as joined, so only such a one is announced as
    // having left.
    if (onRing > 0) {
        m_ring.remove(onRing);
        if (!m_closed) m_callbacks->onNeighbourLeft(this, m_context, lost->ringAddress(), lost->peerIdText());
    }
    // The counter grows before new neighbours are tried, which limits the nesting if those fail at
    // once as well. Failures beyond the limit wait for the next maintenance round.
    if (!hadJoined && !m_closed && ++m_neighbourFailures <= kFailuresThatReconnect) ensureNeighbours();
    computeCoverage();
}

void PeerGroup::addLingering(GroupNeighbor* neighbour) {
    if (m_lingering.find(neighbour) <= 0) m_lingering.append(neighbour);
}

void PeerGroup::removeLingering(GroupNeighbor* neighbour) {
    m_lingering.remove(m_lingering.find(neighbour));
}

// Judges the size of the group by how densely the members stand around us. With fewer than four
// neighbours there are no two distinct ones on each side, so they are simply counted, plus
// ourselves.
double PeerGroup::estimatedMemberCount() const {
    const uint32_t n = m_ring.count();
    if (n < 4) return n + 1;
    auto* second = static_cast<GroupNeighbor*>(m_ring.objectAt(m_ring.next(m_ring.next(0))));
    auto* secondLast = static_cast<GroupNeighbor*>(m_ring.objectAt(m_ring.previous(m_ring.previous(0))));
    Uint256 span;
    // The arc from the second neighbour behind us to the second one ahead spans four gaps. If it
    // takes up 0.04 of the ring, the whole ring has room for 4 / 0.04 = 100 such gaps, and the
    // result is 101.
    Uint256::subtract(second->ringAddress(), secondLast->ringAddress(), span);
    const double d = span.toFraction();
    return (d > 0 ? 4 / d : n) + 1;
}

void PeerGroup::statistics(double rates[8]) const {
    for (int i = 0; i < 8; ++i) rates[i] = 0;
    m_neighbours.forEach(
        [](RefCounted*, RefCounted* value, void* out) {
            static_cast<GroupNeighbor*>(value)->addRates(static_cast<double*>(out));
            return true;
        },
        rates);
}

// Any mode other than zero selects the nearest mode. The joined neighbours are told of the change
// before our own coverage is worked out again.
void PeerGroup::setReceiveMode(uint32_t mode) {
    m_receiveMode = mode ? kNearestMode : kExactMode;
    for (int32_t h = m_ring.next(0); h > 0; h = m_ring.next(h))
        static_cast<GroupNeighbor*>(m_ring.objectAt(h))->sendReceiveMode();
    computeCoverage();
}

void PeerGroup::coverage(uint8_t from[32], uint8_t to[32]) const {
    m_coverageFrom.toBytes(from);
    m_coverageTo.toBytes(to);
}

void PeerGroup::computeCoverage() {
    const Uint256& own = ownAddress();
    Uint256 from, to;
    // In exact mode the arc shrinks to a single point, our own address.
    if (m_receiveMode == kExactMode) {
        from.copy(own);
        to.copy(own);
    } else {
        // The closest neighbours ahead and behind that also receive by nearness. Both searches use
        // the same test on the same list, so either both find one or neither does; a single match
        // serves as both.
        GroupNeighbor* succ = nullptr;
        GroupNeighbor* pred = nullptr;
        for (int32_t h = m_ring.next(0); h > 0 && !succ; h = m_ring.next(h))
            if (static_cast<GroupNeighbor*>(m_ring.objectAt(h))->receivesNearest())
                succ = static_cast<GroupNeighbor*>(m_ring.objectAt(h));
        for (int32_t h = m_ring.previous(0); h > 0 && !pred; h = m_ring.previous(h))
            if (static_cast<GroupNeighbor*>(m_ring.objectAt(h))->receivesNearest())
                pred = static_cast<GroupNeighbor*>(m_ring.objectAt(h));
        // The bounds lie halfway to each side. With our address at 100, `pred` at 60 and `succ` at
        // 160, the arc runs from 80 to 130.
        if (succ && pred) {
            Uint256 half;
            Uint256::subtract(own, pred->ringAddress(), half);
            half.shiftRight1();
            Uint256::subtract(own, half, from);
            Uint256::subtract(succ->ringAddress(), own, half);
            half.shiftRight1();
            Uint256::add(own, half, to);
        } else {
            // With nobody to share with, the arc is the whole ring: it starts at the point
            // opposite us and ends just before that same point.
            Uint256 halfRing;
            halfRing.setHalf();
            Uint256::add(own, halfRing, from);
            Uint256 one;
            one.setOne();
            Uint256::subtract(from, one, to);
        }
    }
    // An unchanged arc is not reported, so callers may recompute after any change to the ring.
    if (m_coverageKnown && from.equalTo(m_coverageFrom) && to.equalTo(m_coverageTo)) return;
    if (m_closed) return;
    // Stored before the callback runs, so `coverage` already gives the new bounds when called from
    // there.
    m_coverageKnown = true;
    m_coverageFrom.copy(from);
    m_coverageTo.copy(to);
    m_callbacks->onCoverageChanged(this, m_context);
}

// True means that the address is on the list afterwards, whether new or not. An equal entry stays
// as it was, with the origin it already had.
bool PeerGroup::addAdvertisedAddress(const PeerAddress* address, uint32_t origin) {
    if (!address || address->family() == PeerAddress::kFamilyNone) return false;
    Adopted<PeerAddress> copy(new PeerAddress);
    if (!copy->copyFrom(address)) return false;
    copy->setOrigin(origin);
    for (int32_t h = m_advertised.next(0); h > 0; h = m_advertised.next(h))
        if (PeerAddress::equal(static_cast<PeerAddress*>(m_advertised.objectAt(h)), copy.get())) return true;
    return m_advertised.append(copy.get()) > 0;
}

// Adds records to `out` in stages: kept peers, ring neighbours, fingers, short round trips and
// random ones. `connectedOnly` limits the choice to joined peers; otherwise a peer needs a
// neighbour object or a retry that is due. The stages share `out`, so their order matters: the
// round-trip and random stages spend their places only on peers that no earlier stage took.
void PeerGroup::selectNeighbors(const Uint256& target, bool connectedOnly, HandleList& out) {
    const int64_t now = seconds();
    const bool ownTarget = target.equalTo(ownAddress());
    // Retains the records, so the bare pointers in the vectors below stay valid until the method
    // returns.
    HandleList all(retainCounted, releaseCounted);
    snapshotValues(m_records, all);
    auto wanted = [&out](PeerRecord* r) { return out.find(r) > 0; };
    auto want = [&out, &wanted](PeerRecord* r) {
        if (!wanted(r)) out.append(r);
    };
    auto eligible = [&](PeerRecord* r) {
        return connectedOnly ? isJoined(r) : (r->neighbour || r->retryDue(now));
    };
    std::vector<PeerRecord*> candidates;
    for (int32_t h = all.next(0); h > 0; h = all.next(h)) {
        auto* r = static_cast<PeerRecord*>(all.objectAt(h));
        if (r->ringAddress.equalTo(ownAddress())) continue;
        // Kept peers are wanted wherever they stand on the ring, but only in a choice around our
        // own address.
        if (ownTarget && (r->flags & PeerRecord::kKept) &&
            (connectedOnly ? isJoined(r) : (r->neighbour || r->retryDue(now))))
            want(r);
        if (!eligible(r)) continue;
        // Around a foreign target, an unconnected peer must have been heard recently and be more
        // than a hint. Around our own address such peers remain candidates.
        if (!ownTarget && !r->neighbour &&
            (r->lastHeard < now - kStaleCandidate || (r->flags & PeerRecord::kHintOnly)))
            continue;
        candidates.push_back(r);
    }
    // Puts the peers just ahead of the target at the front, and so those just behind it at the
    // back.
    std::sort(candidates.begin(), candidates.end(), [&target](PeerRecord* a, PeerRecord* b) {
        return clockwiseFrom(target, a->ringAddress).lessThan(clockwiseFrom(target, b->ringAddress));
    });
    PeerRecord* firstClockwise = nullptr;
    uint32_t taken = 0;
    for (PeerRecord* r : candidates) {
        if (taken == kRingNeighbourChoice) break;
        // A peer exactly at the target has distance zero and sorts first; it is no neighbour of
        // the target and takes none of the three places.
        if (r->ringAddress.equalTo(target)) continue;
        if (!firstClockwise) firstClockwise = r;
        want(r);
        ++taken;
    }
    // Walks back from the end to get the three peers behind the target. In a small group they may
    // be the same as those ahead; such repeats use up a place here but are not added again.
    taken = 0;
    for (auto it = candidates.rbegin(); it != candidates.rend() && taken < kRingNeighbourChoice;
         ++it, ++taken)
        want(*it);
    // Fingers across the ring.
    for (int i = 1; i <= 256 && !candidates.empty(); ++i) {
        Uint256 offset;
        offset.setZero();
        // 2^(256 - i): bit (256 - i) counted from the least significant.
        const int bit = 256 - i;
        uint8_t bytes[32] = {};
        // The bytes run from the most significant down. For i = 1 the bit is 255, which sets
        // bytes[0] to 0x80, half the ring; i = 2 sets it to 0x40, a quarter.
        bytes[31 - bit / 8] = uint8_t(1u << (bit % 8));
        offset.fromBytes(bytes);
        Uint256 point;
        Uint256::add(target, offset, point);
        PeerRecord* nearest = nullptr;
        Uint256 best;
        for (PeerRecord* r : candidates) {
            if (connectedOnly ? !r->neighbour : !(r->neighbour || r->retryDue(now))) continue;
            Uint256 distance;
            Uint256::ringDistance(point, r->ringAddress, distance);
            if (!nearest || distance.lessThan(best)) {
                nearest = r;
                best.copy(distance);
            }
        }
        // Each point lies half as far from the target as the one before. Once the nearest peer is
        // the first one clockwise, the remaining points fall where the ring choice has already
        // taken the peers.
        if (!nearest || nearest == firstClockwise) break;
        want(nearest);
    }
    // Neighbours with the shortest round trips.
    std::vector<PeerRecord*> joined;
    for (PeerRecord* r : candidates)
        if (isJoined(r)) joined.push_back(r);
    std::sort(joined.begin(), joined.end(), [&target](PeerRecord* a, PeerRecord* b) {
        const uint32_t ta = a->neighbour->smoothedRoundTrip(), tb = b->neighbour->smoothedRoundTrip();
        // Equal round trips are settled by ring distance, with the peer farther from the target
        // first.
        if (ta != tb) return ta < tb;
        Uint256 da, db;
        Uint256::ringDistance(a->ringAddress, target, da);
        Uint256::ringDistance(b->ringAddress, target, db);
        return db.lessThan(da);
    });
    uint32_t byRoundTrip = 0;
    for (PeerRecord* r : joined) {
        if (byRoundTrip == kRoundTripChoice) break;
        // Peers that are already wanted do not use up any of the six places.
        if (wanted(r)) continue;
        // Overloaded neighbours are passed over, except around our own address, where each is
        // taken with a chance of nine in ten.
        if ((r->neighbour->flags() & GroupNeighbor::kOverloaded) &&
            !(ownTarget && randomFraction() < kOverloadedTakeProbability))
            continue;
        want(r);
        ++byRoundTrip;
    }
    // Random fill.
    const uint32_t r = kRandomSlots - byRoundTrip;
    uint32_t notWanted = 0;
    for (PeerRecord* c : candidates)
        if (!wanted(c)) ++notWanted;
    if (notWanted >= 1) {
        uint32_t filled = 0;
        for (PeerRecord* c : candidates) {
            if (filled == r + 1) break;
            if (wanted(c) || (c->neighbour && (c->neighbour->flags() & GroupNeighbor::kOverloaded))) continue;
            // `notWanted` is counted once, before the pass. With r = 3 and 16 unchosen candidates,
            // each gets a chance of 4 in 16, so the pass can end with fewer than four taken.
            if (randomFraction() < double(r + 1) / notWanted) {
                want(c);
                ++filled;
            }
        }
    }
}

void PeerGroup::ensureNeighbours() {
    HandleList chosen(retainCounted, releaseCounted);
    selectNeighbors(ownAddress(), false, chosen);
    // The group may be closed while a neighbour is being opened, so the flag is tested on each
    // turn.
    for (int32_t h = chosen.next(0); h > 0 && !m_closed; h = chosen.next(h)) {
        auto* r = static_cast<PeerRecord*>(chosen.objectAt(h));
        // A member known by no address cannot be reached yet.
        if (r->neighbour || r->ringAddress.equalTo(ownAddress()) || !r->addresses.count()) continue;
        ensureNeighbour(r->peerId.bytes(), r->peerId.length(), nullptr);
    }
}

void PeerGroup::maintain() {
    if (m_closed) return;
    const uint32_t now = this->now();
    // What is left of the period since the last run, as a signed difference so that a wrap of the
    // 32-bit clock does not matter. A run that is on time has nothing left; one that comes after
    // three tenths of the period waits out the other seven tenths. The random part then adds up to
    // one more period, which keeps peers from running in step.
    const int32_t sinceLast = int32_t(m_lastMaintenance + kMaintenancePeriod - now);
    const uint32_t wait = std::min<uint32_t>(uint32_t(std::max(sinceLast, 0)), kMaintenancePeriod);
    if (m_maintenanceTimer)
        m_maintenanceTimer->setFromNow(wait + uint32_t(randomFraction() * kMaintenancePeriod));
    m_lastMaintenance = now;
    ensureNeighbours();
    // Gossip with one joined neighbour.
    const uint32_t k = uint32_t(randomFraction() * m_ring.count());
    HandleList neighbours(retainCounted, releaseCounted);
    snapshotValues(m_neighbours, neighbours);
    uint32_t seen = 0;
    for (int32_t h = neighbours.next(0); h > 0; h = neighbours.next(h)) {
        auto* n = static_cast<GroupNeighbor*>(neighbours.objectAt(h));
        if (!n->isMember()) continue;
        if (seen++ == k) {
            n->sendAddresses(true);
            break;
        }
    }
    // Rebalance.
    HandleList chosen(retainCounted, releaseCounted);
    // Here the choice is made among members alone, so it tells which connections are worth keeping
    // and not whom to connect to.
    selectNeighbors(ownAddress(), true, chosen);
    const double wantedCount = chosen.count();
    // Also counts neighbours that have not finished joining.
    const double have = m_neighbours.count();
    m_overloaded = have > kOverloadFactor * wantedCount;
    const double drop = have > kDropFactor * wantedCount ? kDropProbability : 0;
    const int64_t seconds = this->seconds();
    for (int32_t h = neighbours.next(0); h > 0 && !m_closed; h = neighbours.next(h)) {
        auto* n = static_cast<GroupNeighbor*>(neighbours.objectAt(h));
        if (!n->isMember()) continue;
        PeerRecord* r = record(n->discriminator());
        if (r && chosen.find(r) > 0) {
            n->sendKeepalive();
            continue;
        }
        // An unwanted member is closed only if the group is crowded, the draw falls on it and it
        // has been a member long enough. The others stay and get their keepalive, so a surplus
        // shrinks over several rounds.
        if (drop > 0 && randomFraction() < drop && seconds - n->memberSince() >= kMinimumMembership)
            n->close();
        else
            n->sendKeepalive();
    }
}

void PeerGroup::expirePeers() {
    if (m_closed) {
        dropTimer(m_expiryTimer);
        return;
    }
    HandleList all(retainCounted, releaseCounted);
    snapshotValues(m_records, all);
    std::vector<PeerRecord*> idle;
    for (int32_t h = all.next(0); h > 0; h = all.next(h)) {
        auto* r = static_cast<PeerRecord*>(all.objectAt(h));
        // A record with a neighbour is in use, so only the others can be forgotten.
        if (!r->neighbour) idle.push_back(r);
    }
    // The peers heard longest ago come first, so stale records go first and count towards the
    // limit on random removals.
    std::sort(idle.begin(), idle.end(),
              [](PeerRecord* a, PeerRecord* b) { return a->lastHeard < b->lastHeard; });
    const size_t n = idle.size();
    // The lifetime is in milliseconds and is rounded up to whole seconds, so 1500 becomes 2.
    const int64_t limit = seconds() - int64_t((uint64_t(m_recordLifetime) + 999) / 1000);
    const bool thin = n >= kExpiryMinimum && n >= 2 * size_t(m_neighbours.count());
    size_t removed = 0;
    for (PeerRecord* r : idle) {
        if (r->flags & PeerRecord::kKept) continue;
        bool remove = r->lastHeard < limit;
        // In a crowded table, records that are not stale yet go with a chance of about one in
        // four, until an eighth of the idle ones are gone. With 40 idle records that is 5, the
        // stale ones included.
        if (!remove && thin && removed < n / 8) remove = m_registry.nextRandom() < MinStdRandom::max() / 4;
        if (!remove) continue;
        // The key lies inside the record being removed; `all` keeps it valid during the call.
        m_records.remove(&r->peerId);
        ++removed;
    }
}

void PeerGroup::close() {
    if (m_closed) return;
    // Set before anything else, so a nested call returns at once, and no neighbour is made and no
    // join or leave is announced while the group is taken apart.
    m_closed = true;
    // Removing the group from the registry at the end may give up the last other reference.
    Adopted<PeerGroup> keep(retain(this));
    m_callbacks->onClosed(this, m_context);
    closeStreams();
    HandleList neighbours(retainCounted, releaseCounted);
    snapshotValues(m_neighbours, neighbours);
    for (int32_t h = neighbours.next(0); h > 0; h = neighbours.next(h))
        static_cast<GroupNeighbor*>(neighbours.objectAt(h))->close();
    // Lingering replication flows end with the group; what they still owed fails, as it
    // does for the neighbours closed with the group.
    while (auto* lingering = static_cast<GroupNeighbor*>(m_lingering.first())) lingering->endLinger(true);
    // Emptied only after the neighbours are closed, because `onNeighbourLost` looks them up in
    // these containers.
    m_neighbours.clear();
    m_ring.clear();
    m_postingList.clear();
    m_requestList.clear();
    m_requests.clear();
    m_records.clear();
    m_postQueue.clear();
    // A post's request timer holds the post.
    for (int32_t h = m_postOrder.next(0); h > 0; h = m_postOrder.next(h))
        dropTimer(static_cast<GroupPost*>(m_postOrder.objectAt(h))->requestTimer);
    m_postOrder.clear();
    m_posts.clear();
    dropTimer(m_maintenanceTimer);
    dropTimer(m_expiryTimer);
    dropTimer(m_roundTimer);
    dropTimer(m_requestTimer);
    dropTimer(m_postExpiryTimer);
    m_registry.removeGroup(this);
}

void PeerGroup::onMaintenance(CallbackTimer*, uint64_t, void* context) {
    static_cast<PeerGroup*>(context)->maintain();
}

void PeerGroup::onExpiry(CallbackTimer*, uint64_t, void* context) {
    static_cast<PeerGroup*>(context)->expirePeers();
}

PeerGroupRegistry::PeerGroupRegistry(RtmfpInstance& instance)
    : m_instance(instance),
      m_neighbours(retainCounted, releaseCounted),
      m_groups(lessByBufferHash, equalByBufferBytes) {
    instance.adapter().ownRingAddress(m_ownAddress);
    uint64_t seed = 0;
    // The final bit makes the seed odd and so never zero, a value at which a multiplicative
    // generator would stay forever; a remainder of 6 becomes 7. If no random bytes are to be had,
    // the generator keeps the seed it was built with.
    if (instance.adapter().randomBytes(&seed, sizeof seed)) m_random.setSeed(seed % MinStdRandom::max() | 1);
    m_servingTimer =
        instance.setTimer(kFirstServingChoice, kServingChoicePeriod, onServingChoice, this, false);
}

PeerGroupRegistry::~PeerGroupRegistry() {
    // The groups call back into the registry as they close, so they go while its lists still
    // exist.
    closeAll();
    dropTimer(m_servingTimer);
}

PeerGroup* PeerGroupRegistry::join(const uint8_t* groupId, uint32_t groupIdLength, const uint8_t* key,
                                   uint32_t keyLength, PeerGroupCallbacks* callbacks, void* context) {
    // A group can be joined only once at a time: a second call with the same id gets null, not the
    // existing group. The key may be missing.
    if (!groupId || !groupIdLength || !callbacks || group(groupId, groupIdLength)) return nullptr;
    Adopted<PeerGroup> made(
        new PeerGroup(m_instance, *this, groupId, groupIdLength, key, keyLength, callbacks, context));
    made->m_maintenanceTimer =
        m_instance.setTimer(PeerGroup::kMaintenancePeriod, PeerGroup::kMaintenancePeriod,
                            PeerGroup::onMaintenance, made.get(), false);
    made->m_expiryTimer = m_instance.setTimer(PeerGroup::kExpiryPeriod, PeerGroup::kExpiryPeriod,
                                              PeerGroup::onExpiry, made.get(), false);
    Adopted<DataBuffer> mapKey(new DataBuffer(groupId, groupIdLength));
    // On failure `made` gives up the group, and its destructor drops whichever timer was started.
    // On success the map keeps the group alive after `made` is gone.
    if (!made->m_maintenanceTimer || !made->m_expiryTimer || !m_groups.set(mapKey.get(), made.get()))
        return nullptr;
    // This can call `onCoverageChanged`, so the callbacks must be ready before `join` has returned
    // the group.
    made->computeCoverage();
    return made.get();
}

PeerGroup* PeerGroupRegistry::group(const uint8_t* groupId, uint32_t length) const {
    DataBuffer key(groupId, length);
    return static_cast<PeerGroup*>(m_groups.get(&key));
}

void PeerGroupRegistry::removeGroup(PeerGroup* removed) {
    // Removes the entry only if it still stands for this very group, so a late call cannot take
    // out another one with the same id.
    if (group(removed->groupId().bytes(), removed->groupId().length()) == removed)
        m_groups.remove(&removed->groupId());
}

void PeerGroupRegistry::registerNeighbour(GroupNeighbor* neighbour) {
    if (m_neighbours.find(neighbour) <= 0) m_neighbours.append(neighbour);
}

void PeerGroupRegistry::unregisterNeighbour(GroupNeighbor* neighbour) {
    m_neighbours.remove(m_neighbours.find(neighbour));
}

void PeerGroupRegistry::closeAll() {
    HandleList groups(retainCounted, releaseCounted);
    // Each `close` takes its group out of the map, hence the loop over a retained list.
    snapshotValues(m_groups, groups);
    for (int32_t h = groups.next(0); h > 0; h = groups.next(h))
        static_cast<PeerGroup*>(groups.objectAt(h))->close();
    m_groups.clear();
    m_neighbours.clear();
}

void PeerGroupRegistry::onServingChoice(CallbackTimer*, uint64_t, void* context) {
    static_cast<PeerGroupRegistry*>(context)->chooseServed();
}

// Decides anew which of the neighbours that want something from us we accept. Neighbours of all
// groups compete for the same places, some given by rate and some by lot.
void PeerGroupRegistry::chooseServed() {
    HandleList all(retainCounted, releaseCounted);
    all.appendAll(m_neighbours);
    bool anyWants = false;
    // As long as any group still wants something, the rate at which a neighbour sends to us
    // counts; when none does, the rate at which we send to it.
    m_groups.forEach(
        [](RefCounted*, RefCounted* value, void* flag) {
            if (!static_cast<PeerGroup*>(value)->wantSet().isEmpty()) *static_cast<bool*>(flag) = true;
            return true;
        },
        &anyWants);
    struct Candidate {
        GroupNeighbor* neighbour;
        double rate;
        uint64_t draw;
    };
    std::vector<Candidate> candidates;
    for (int32_t h = all.next(0); h > 0; h = all.next(h)) {
        auto* n = static_cast<GroupNeighbor*>(all.objectAt(h));
        // Drawn before the filter, so the generator advances once per registered neighbour,
        // whatever state they are in.
        const uint64_t draw = m_random.next();
        if (!n->wantsFromUs() || n->isClosed()) continue;
        candidates.push_back({n, anyWants ? n->replicationReceiveRate() : n->replicationSendRate(), draw});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.rate < b.rate; });
    std::vector<GroupNeighbor*> chosen;
    for (size_t i = 0; i < candidates.size() && i < kRateBudget; ++i)
        chosen.push_back(candidates[i].neighbour);
    // The lot gives neighbours that the rate order left out a chance at a place, and so a way to
    // build up a rate.
    if (candidates.size() > kRateBudget) {
        std::vector<Candidate> rest(candidates.begin() + kRateBudget, candidates.end());
        std::stable_sort(rest.begin(), rest.end(),
                         [](const Candidate& a, const Candidate& b) { return a.draw < b.draw; });
        for (size_t i = 0; i < rest.size() && i < kRandomBudget; ++i) chosen.push_back(rest[i].neighbour);
    }
    // Goes through the whole list and not just the candidates, so a neighbour that no longer wants
    // anything loses its place. Only a change of state leads to a call.
    for (int32_t h = all.next(0); h > 0; h = all.next(h)) {
        auto* n = static_cast<GroupNeighbor*>(all.objectAt(h));
        if (n->isClosed()) continue;
        const bool pick = std::find(chosen.begin(), chosen.end(), n) != chosen.end();
        if (pick && !n->weAccept())
            n->startAccepting();
        else if (!pick && n->weAccept())
            n->stopAccepting();
    }
    m_served = uint32_t(chosen.size());
}

void PeerGroupRegistry::onIncomingFlow(RecvFlow* flow) {
    uint64_t kind = 0;
    if (!flow->signature() || !m_instance.signatureCodec().groupFlowKind(flow->signature(), kind)) return;
    if (kind == GroupNeighbor::kControlKind) {
        // Its first message is the join request; the flow has no owner until then.
        flow->accept(kControlWindow, this, nullptr, RecvFlow::kInOrder);
        return;
    }
    // Flows of the other kinds need a neighbour as their context; without one, nothing is done
    // with them here.
    auto* owner = static_cast<GroupNeighbor*>(flow->context());
    if (owner) owner->onIncomingFlow(flow, kind);
}

void PeerGroupRegistry::onFlowMessage(RecvFlow* flow, void* context, const uint8_t* bytes, uint32_t length,
                                      uint64_t, uint32_t) {
    // No context means a control flow that `onIncomingFlow` has accepted but that has not joined
    // yet, so this must be its join request.
    if (!context) {
        onJoinRequest(flow, bytes, length);
        return;
    }
    // Handling the message may close the neighbour, so it is held until the call is over. The
    // other flow events below do the same.
    Adopted<GroupNeighbor> owner(retain(static_cast<GroupNeighbor*>(context)));
    owner->onMessage(flow, bytes, length);
}

void PeerGroupRegistry::onFlowClosed(RecvFlow* flow, void* context, uint32_t) {
    if (context) {
        Adopted<GroupNeighbor> owner(retain(static_cast<GroupNeighbor*>(context)));
        owner->onRecvFlowClosed(flow);
    }
}

bool PeerGroupRegistry::onFlowWritable(SendFlow* flow, void* context) {
    if (!context) return false;
    Adopted<GroupNeighbor> owner(retain(static_cast<GroupNeighbor*>(context)));
    return owner->onWritable(flow);
}

void PeerGroupRegistry::onFlowReleased(RtmfpFlow* flow, void* context, uint32_t) {
    if (!context) return;
    Adopted<GroupNeighbor> owner(retain(static_cast<GroupNeighbor*>(context)));
    owner->onSendFlowReleased(flow);
}

// Reads the records of a join request, finds the group, tests the proof of its key and then ties
// the flow to a neighbour. Every failure on the way rejects the flow without giving a reason. When
// a record type is repeated, the last one counts.
void PeerGroupRegistry::onJoinRequest(RecvFlow* flow, const uint8_t* bytes, uint32_t length) {
    RtmfpSession* session = flow->session();
    if (!session || length < 2 || bytes[0] != GroupNeighbor::kJoin || !session->peerCertificate()) {
        flow->reject();
        return;
    }
    const uint8_t* cursor = bytes + 1;
    const uint8_t* end = bytes + length;
    const uint8_t* groupId = nullptr;
    const uint8_t* proof = nullptr;
    const uint8_t* target = nullptr;
    uint32_t groupIdLength = 0, proofLength = 0, targetLength = 0;
    while (cursor < end) {
        uint64_t optionLength = 0;
        const uint32_t used = readOptionLength(cursor, optionLength, end);
        if (!used) {
            flow->reject();
            return;
        }
        cursor += used;
        // An empty record ends the list early; whatever follows it is ignored.
        if (!optionLength) break;
        const uint8_t* optionEnd = cursor + optionLength;
        uint64_t type = 0;
        const uint32_t typeLength = readVLU(cursor, type, optionEnd);
        if (!typeLength) {
            flow->reject();
            return;
        }
        const uint8_t* value = cursor + typeLength;
        const auto valueLength = uint32_t(optionEnd - value);
        if (type == kJoinGroupId) {
            groupId = value;
            groupIdLength = valueLength;
        } else if (type == kJoinProof) {
            proof = value;
            proofLength = valueLength;
        } else if (type == kJoinTarget) {
            target = value;
            targetLength = valueLength;
        }
        cursor = optionEnd;
    }
    bool addressedToUs = true;
    // A request may name the peer it is meant for, which is compared by ring address. Without a
    // target it counts as meant for us.
    if (target) {
        Uint256 address;
        CryptoAdapter::ringAddress(target, targetLength, address);
        addressedToUs = address.equalTo(m_ownAddress);
    }
    PeerGroup* joined = groupId ? group(groupId, groupIdLength) : nullptr;
    if (!joined || joined->isClosed()) {
        flow->reject();
        return;
    }
    // The proof is an HMAC over this session's nonce under the group's key, so it must be computed
    // afresh for another nonce. Its length is tested first, because the comparison reads 32 bytes.
    if (joined->hasKey()) {
        uint8_t nonce[kSha256DigestLength];
        const uint32_t nonceLength = m_instance.adapter().nearNonce(session->crypto(), nonce);
        uint8_t expected[kSha256DigestLength];
        if (!proof || proofLength != kSha256DigestLength ||
            !hmacSha256(joined->key().bytes(), joined->key().length(), nonce, nonceLength, expected) ||
            !equalInConstantTime(expected, proof, kSha256DigestLength)) {
            flow->reject();
            return;
        }
    }
    // The sender's id comes from the session's certificate and not from anything the request says.
    DataBuffer far;
    if (!m_instance.adapter().peerIdDiscriminator(*session->peerCertificate(), far)) {
        flow->reject();
        return;
    }
    // A new neighbour gets the flow at once if the request was meant for us. Otherwise it is made
    // without one and opens its own, and this flow is rejected below.
    GroupNeighbor* neighbour = joined->neighbour(far);
    if (!neighbour)
        neighbour = joined->ensureNeighbour(far.bytes(), far.length(), addressedToUs ? flow : nullptr);
    if (!neighbour || !addressedToUs || neighbour->controlReceiveFlow()) {
        // The neighbour may have taken this very flow while it was made, and then all is done. Any
        // other control flow in its place means that this one is surplus.
        if (!neighbour || neighbour->controlReceiveFlow() != flow) flow->reject();
        return;
    }
    // Reached when the neighbour exists but has no incoming control flow yet, as when we connected
    // first and the peer now answers with its own request.
    neighbour->takeControlReceive(flow);
}

}  // namespace net::p2p
