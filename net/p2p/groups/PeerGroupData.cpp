// The group's half of posting, routing and object replication: its records, ranges,
// choices and timers. The messages that carry them are the neighbours'.

#include <cstring>

#include "net/p2p/RtmfpInstance.h"
#include "net/p2p/groups/GroupNeighbor.h"
#include "net/p2p/groups/PeerGroup.h"
#include "net/p2p/support/Sha256.h"
#include "net/p2p/support/Timer.h"

namespace net::p2p {

namespace {

// A round starts after this base plus a random part below the spread: a remainder of 0 gives 50,
// and 99 gives 149. The spread keeps members that took the same post at the same moment from all
// sending at once.
constexpr uint32_t kRoundDelayBase = 50;
constexpr uint32_t kRoundDelaySpread = 100;
// Four 32-byte addresses come before the payload, so 128 bytes: destination at 0, arc start at 32,
// arc end at 64, sender at 96. routeToNearest and sendToNeighbor write this order and
// onRoutedMessage reads it, so all three must change together.
constexpr uint32_t kRoutedHeader = 4 * 32;

void writeAddress(const Uint256& address, DataBuffer& out) {
    uint8_t bytes[32];
    address.toBytes(bytes);
    out.append(bytes, sizeof bytes);
}

}  // namespace

// Looks a post up by its id and, if asked to, makes the record. The result is borrowed: m_posts
// and m_postOrder hold the references, so a caller that runs callbacks while using it must retain
// it. Null means unknown without create, a closed group, a full table or a failed allocation.
GroupPost* PeerGroup::findPost(const uint8_t* id, bool create) {
    DataBuffer key(id, GroupPost::kIdLength);
    if (auto* known = static_cast<GroupPost*>(m_posts.get(&key))) return known;
    if (!create || m_closed || m_posts.count() >= kMaxPosts) return nullptr;
    Adopted<GroupPost> made(new GroupPost);
    Adopted<DataBuffer> mapKey(new DataBuffer(id, GroupPost::kIdLength));
    if (!made->id.init(id, GroupPost::kIdLength, DataBuffer::kGrowable) ||
        !m_posts.set(mapKey.get(), made.get()))
        return nullptr;
    made->created = now();
    made->group = this;
    // Appended in creation order, which lets onPostExpiry look only at the front of the list. It
    // follows the map insert, so a failed insert leaves no entry here.
    m_postOrder.append(made.get());
    // One timer serves all posts. It is set for the first, and onPostExpiry moves it to the next
    // due time or drops it when no post is left.
    if (!m_postExpiryTimer)
        m_postExpiryTimer = m_instance.setTimer(kPostLifetime, 0, onPostExpiry, this, false);
    return made.get();
}

// Takes a leaving neighbour out of each post's announcers and hands on requests it had not
// answered. The walk uses a retained copy because asking another neighbour runs code outside this
// method.
void PeerGroup::onNeighbourClosing(GroupNeighbor* neighbour) {
    HandleList posts(retainCounted, releaseCounted);
    posts.appendAll(m_postOrder);
    for (int32_t h = posts.next(0); h > 0; h = posts.next(h)) {
        auto* record = static_cast<GroupPost*>(posts.objectAt(h));
        // Must come before requestPostElsewhere, which picks among the announcers and could
        // otherwise choose the neighbour that is leaving.
        record->announcers.remove(record->announcers.find(neighbour));
        if (record->requester != neighbour) continue;
        record->requester = nullptr;
        dropTimer(record->requestTimer);
        requestPostElsewhere(record);
    }
}

// Stores a post of this member's own under the SHA-256 of its bytes, then offers it to the posting
// list. Posting the same bytes twice finds the same record, keeps the stored data and offers it
// again. With storeOnly the post is kept but not offered.
bool PeerGroup::post(const uint8_t* bytes, uint32_t length, bool storeOnly) {
    if (m_closed || (!bytes && length)) return false;
    uint8_t digest[kSha256DigestLength];
    if (!sha256(bytes, length, digest)) return false;
    GroupPost* record = findPost(digest, true);
    if (!record) return false;
    if (!(record->flags & GroupPost::kHasData)) {
        if (!record->data.init(bytes, length, DataBuffer::kGrowable)) return false;
        record->flags |= GroupPost::kHasData;
    }
    if (storeOnly) return true;
    for (int32_t h = m_postingList.next(0); h > 0; h = m_postingList.next(h))
        static_cast<GroupNeighbor*>(m_postingList.objectAt(h))->offerPost(record);
    armPostingRound();
    return true;
}

// Takes a post's content from a neighbour. True means it was new and stored, even if the owner
// declined to pass it on; false covers duplicates, a closed group and failures.
bool PeerGroup::receivePosting(const uint8_t* bytes, uint32_t length, GroupNeighbor* from) {
    if (m_closed) return false;
    uint8_t digest[kSha256DigestLength];
    if (!sha256(bytes, length, digest)) return false;
    // Retained because the owner's callback below may close the group and so drop the table's
    // references.
    Adopted<GroupPost> record(retain(findPost(digest, true)));
    if (!record.get()) return false;
    // Noted before the duplicate check, so a neighbour that sends a known post still counts as
    // having it. The loop below then does not offer the post back to its source.
    if (from && record->announcers.find(from) <= 0) record->announcers.append(from);
    if (record->flags & GroupPost::kHasData) return false;
    const bool accepted = m_callbacks->onPostingReceived(this, m_context, bytes, length);
    if (m_closed) return false;
    if (!record->data.init(bytes, length, DataBuffer::kGrowable)) return false;
    record->flags |= GroupPost::kHasData;
    // The content may have come from someone other than the neighbour asked. Clearing the
    // requester and its timer ends that request, so it cannot run out and ask again.
    if (record->requester) {
        record->requester = nullptr;
        dropTimer(record->requestTimer);
    }
    if (!accepted) return true;
    for (int32_t h = m_postingList.next(0); h > 0; h = m_postingList.next(h)) {
        auto* n = static_cast<GroupNeighbor*>(m_postingList.objectAt(h));
        if (record->announcers.find(n) <= 0) n->offerPost(record.get());
    }
    armPostingRound();
    return true;
}

void PeerGroup::armPostingRound() {
    const uint32_t delay = uint32_t(m_registry.nextRandom() % kRoundDelaySpread) + kRoundDelayBase;
    // A round already pending covers new posts too, so further posts do not push it back.
    if (m_roundTimer) return;
    m_roundTimer = m_instance.setTimer(delay, 0, onPostingRound, this, false);
}

// Sends to one neighbour per round: the first in the list with something to flush goes to the
// back, and the timer is set again. Once a pass finds nobody with anything to send, the timer is
// dropped, and armPostingRound starts a new one at the next post.
void PeerGroup::onPostingRound(CallbackTimer* timer, uint64_t, void* context) {
    auto* group = static_cast<PeerGroup*>(context);
    Adopted<PeerGroup> keep(retain(group));
    // A call from a timer the group has since dropped or replaced is ignored.
    if (group->m_roundTimer != timer || group->m_closed) return;
    HandleList order(retainCounted, releaseCounted);
    order.appendAll(group->m_postingList);
    for (int32_t h = order.next(0); h > 0; h = order.next(h)) {
        auto* n = static_cast<GroupNeighbor*>(order.objectAt(h));
        if (!n->flushPosts()) continue;
        // The handle in the copied list does not belong to m_postingList, so the neighbour is
        // looked up again there.
        group->m_postingList.moveToBack(group->m_postingList.find(n));
        const uint32_t delay = uint32_t(group->m_registry.nextRandom() % kRoundDelaySpread) + kRoundDelayBase;
        timer->setFromNow(delay);
        return;
    }
    dropTimer(group->m_roundTimer);
}

// Drops posts from the oldest on until one is not yet due, then sleeps for exactly the time that
// one has left.
void PeerGroup::onPostExpiry(CallbackTimer* timer, uint64_t, void* context) {
    auto* group = static_cast<PeerGroup*>(context);
    if (group->m_postExpiryTimer != timer) return;
    const uint32_t now = group->now();
    while (auto* oldest = static_cast<GroupPost*>(group->m_postOrder.first())) {
        const uint32_t due = oldest->created + kPostLifetime;
        // Times are 32-bit and wrap, so they are compared with serialBefore; a plain less-than
        // would fail when the due time wraps past zero and the present time has not.
        if (serialBefore(now, due)) {
            timer->setFromNow(due - now);
            return;
        }
        // The key given to m_posts.remove is a member of the record itself, so the record must
        // outlive its removal from both the map and the order list.
        Adopted<GroupPost> keep(retain(oldest));
        dropTimer(oldest->requestTimer);
        group->m_postQueue.remove(group->m_postQueue.find(oldest));
        for (int32_t h = group->m_ring.next(0); h > 0; h = group->m_ring.next(h))
            static_cast<GroupNeighbor*>(group->m_ring.objectAt(h))->forgetPost(oldest);
        group->m_posts.remove(&oldest->id);
        group->m_postOrder.removeFirst();
    }
    dropTimer(group->m_postExpiryTimer);
}

// Queues an announced post for a later request, unless its content is here, it is already queued
// or asked for, or its request window has passed. The conditions keep a post from being queued
// twice when several neighbours announce it.
void PeerGroup::noteAnnouncement(GroupPost* record) {
    if (m_closed || (record->flags & (GroupPost::kHasData | GroupPost::kQueuedForRequest)) ||
        record->requester || record->requestTimer ||
        !serialBefore(now(), record->created + kPostRequestWindow))
        return;
    record->flags |= GroupPost::kQueuedForRequest;
    m_postQueue.append(record);
    if (!m_requestTimer) m_requestTimer = m_instance.setTimer(kRequestDelay, 0, onPostRequests, this, false);
}

// Requests the queued posts whose delay has run out. The delay gives the content time to arrive by
// itself, in which case the post just leaves the queue.
void PeerGroup::onPostRequests(CallbackTimer* timer, uint64_t, void* context) {
    auto* group = static_cast<PeerGroup*>(context);
    Adopted<PeerGroup> keep(retain(group));
    if (group->m_requestTimer != timer) return;
    const uint32_t now = group->now();
    while (auto* next = static_cast<GroupPost*>(group->m_postQueue.first())) {
        // Counted from the record's creation, not from the latest announcement, so a post queued
        // again later is due at once.
        const uint32_t due = next->created + kRequestDelay;
        if (serialBefore(now, due)) {
            timer->setFromNow(due - now);
            return;
        }
        Adopted<GroupPost> record(retain(next));
        group->m_postQueue.removeFirst();
        // Cleared before asking, so if no neighbour takes the request, a new announcement within
        // the window can queue the post again.
        record->flags &= ~GroupPost::kQueuedForRequest;
        if (!(record->flags & GroupPost::kHasData)) group->requestPostElsewhere(record.get());
    }
    dropTimer(group->m_requestTimer);
}

// Asks the first neighbour in the request list that has announced the post and takes the request.
// That neighbour moves to the back, which spreads requests over the members. If none takes it,
// nothing stays pending.
void PeerGroup::requestPostElsewhere(GroupPost* record) {
    if (m_closed || (record->flags & GroupPost::kHasData)) return;
    for (int32_t h = m_requestList.next(0); h > 0; h = m_requestList.next(h)) {
        auto* n = static_cast<GroupNeighbor*>(m_requestList.objectAt(h));
        if (record->announcers.find(n) <= 0 || !n->requestPost(record)) continue;
        m_requestList.moveToBack(h);
        return;
    }
}

// Sends a message to the member nearest the destination on the ring, among those inside the arc
// from..to. This member competes if it takes nearest messages or is the destination itself; if it
// wins, the message goes to its own callback.
uint32_t PeerGroup::routeToNearest(const Uint256& destination, const Uint256& from, const Uint256& to,
                                   const uint8_t* bytes, uint32_t length) {
    if (m_closed || (!bytes && length)) return kSendError;
    const Uint256& own = ownAddress();
    bool ownCandidate =
        Uint256::inArc(from, to, destination) && (m_receiveMode == kNearestMode || destination.equalTo(own));
    Uint256 best;
    if (ownCandidate)
        Uint256::ringDistance(destination, own, best);
    else
        best.setMax();
    // If this member is no candidate, best starts at the maximum, so any eligible neighbour can
    // beat it. If it is one, a neighbour must be strictly nearer: with own distance 5, a neighbour
    // at 5 loses and one at 4 is chosen. A neighbour exactly at the destination is taken even if
    // it does not receive nearest messages.
    GroupNeighbor* chosen = nullptr;
    for (int32_t h = m_ring.next(0); h > 0; h = m_ring.next(h)) {
        auto* n = static_cast<GroupNeighbor*>(m_ring.objectAt(h));
        if (!Uint256::inArc(from, to, n->ringAddress())) continue;
        Uint256 distance;
        Uint256::ringDistance(n->ringAddress(), destination, distance);
        if (n->ringAddress().equalTo(destination) || (n->receivesNearest() && distance.lessThan(best))) {
            chosen = n;
            best.copy(distance);
        }
    }
    if (!chosen && !ownCandidate) return kNoRoute;
    if (!chosen) {
        m_callbacks->onRoutedMessage(this, m_context, own, true, bytes, length);
        return kDeliveredLocally;
    }
    DataBuffer message;
    message.init(nullptr, 0, DataBuffer::kGrowable);
    writeAddress(destination, message);
    writeAddress(from, message);
    writeAddress(to, message);
    writeAddress(own, message);
    if (!message.append(bytes, length)) return kSendError;
    return chosen->sendRouted(message.bytes(), message.length()) ? kSent : kSendError;
}

// Handles a message from a neighbour: passes it to a nearer one if there is one, otherwise
// delivers it here if this member qualifies, and otherwise drops it. Anything shorter than the
// four addresses is ignored.
void PeerGroup::onRoutedMessage(GroupNeighbor*, const uint8_t* bytes, uint32_t length) {
    if (m_closed || length < kRoutedHeader) return;
    Uint256 destination, from, to, sender;
    destination.fromBytes(bytes);
    from.fromBytes(bytes + 32);
    to.fromBytes(bytes + 64);
    sender.fromBytes(bytes + 96);
    const uint8_t* data = bytes + kRoutedHeader;
    const uint32_t dataLength = length - kRoutedHeader;
    const Uint256& own = ownAddress();
    const bool ownCandidate =
        Uint256::inArc(from, to, destination) && (m_receiveMode == kNearestMode || destination.equalTo(own));
    // A message travels on only towards a neighbour strictly nearer than this member, so
    // it can never come back round.
    Uint256 best;
    Uint256::ringDistance(destination, own, best);
    GroupNeighbor* chosen = nullptr;
    if (!destination.equalTo(own)) {
        for (int32_t h = m_ring.next(0); h > 0; h = m_ring.next(h)) {
            auto* n = static_cast<GroupNeighbor*>(m_ring.objectAt(h));
            if (!Uint256::inArc(from, to, n->ringAddress())) continue;
            Uint256 distance;
            Uint256::ringDistance(n->ringAddress(), destination, distance);
            if (distance.lessThan(best) && (n->receivesNearest() || n->ringAddress().equalTo(destination))) {
                chosen = n;
                best.copy(distance);
            }
        }
    }
    if (chosen) {
        // Forwarded unchanged, so the sender field still names the member that started the
        // message, not the one passing it on.
        chosen->sendRouted(bytes, length);
        return;
    }
    if (ownCandidate) m_callbacks->onRoutedMessage(this, m_context, sender, false, data, dataLength);
}

// Sends directly to the first ring neighbour (mode 0), to all of them (mode 2) or to the last (any
// other mode). For all, one successful send is enough for kSent.
uint32_t PeerGroup::sendToNeighbor(uint32_t mode, const uint8_t* bytes, uint32_t length) {
    if (m_closed || (!bytes && length)) return kSendError;
    auto sendTo = [&](GroupNeighbor* n) {
        DataBuffer message;
        message.init(nullptr, 0, DataBuffer::kGrowable);
        // Destination and both ends of the arc are the neighbour's own address, so the receiver
        // finds itself at the destination and does not pass the message on.
        writeAddress(n->ringAddress(), message);
        writeAddress(n->ringAddress(), message);
        writeAddress(n->ringAddress(), message);
        writeAddress(ownAddress(), message);
        return message.append(bytes, length) && n->sendRouted(message.bytes(), message.length());
    };
    if (mode == 2) {
        bool any = false;
        HandleList all(retainCounted, releaseCounted);
        all.appendAll(m_ring);
        for (int32_t h = all.next(0); h > 0; h = all.next(h))
            any |= sendTo(static_cast<GroupNeighbor*>(all.objectAt(h)));
        return any ? kSent : kNoRoute;
    }
    auto* n = static_cast<GroupNeighbor*>(mode == 0 ? m_ring.first() : m_ring.last());
    if (!n) return kNoRoute;
    return sendTo(n) ? kSent : kSendError;
}

// Records that this member has, or no longer has, a range of objects and tells every neighbour.
// Gaining a range also takes it off the wanted set, so it is not fetched again.
void PeerGroup::haveRange(uint64_t first, uint64_t last, bool add) {
    if (m_closed || first > last) return;
    if (add) {
        m_have.addRange(first, last);
        m_want.removeRange(first, last);
    } else {
        m_have.removeRange(first, last);
    }
    HandleList all(retainCounted, releaseCounted);
    all.appendAll(m_ring);
    for (int32_t h = all.next(0); h > 0; h = all.next(h))
        static_cast<GroupNeighbor*>(all.objectAt(h))->sendHave(first, last, add);
}

void PeerGroup::wantRange(uint64_t first, uint64_t last, bool add) {
    if (m_closed || first > last) return;
    if (add) {
        m_want.addRange(first, last);
        // Wanting a range gives up the claim to have it, so onObjectRequested turns down requests
        // for it.
        m_have.removeRange(first, last);
    } else {
        m_want.removeRange(first, last);
    }
    HandleList all(retainCounted, releaseCounted);
    all.appendAll(m_ring);
    for (int32_t h = all.next(0); h > 0; h = all.next(h)) {
        auto* n = static_cast<GroupNeighbor*>(all.objectAt(h));
        // Interest is brought up to date first, then each neighbour may start fetches from the
        // changed set.
        n->updateInterest();
        n->scheduleRequests();
    }
}

void PeerGroup::recountAvailability() {
    m_availability.clear();
    for (int32_t h = m_ring.next(0); h > 0; h = m_ring.next(h))
        m_availability.addAll(static_cast<GroupNeighbor*>(m_ring.objectAt(h))->haveSet());
    m_availabilityCounted = now();
    m_availabilityKnown = true;
}

// Picks one index from the candidates: the highest, the lowest, or one that the fewest neighbours
// have. A strategy value matching neither named case falls back to the lowest.
bool PeerGroup::pickFetch(GroupNeighbor*, const RangeSet& candidates, uint64_t& index) {
    if (candidates.isEmpty()) return false;
    if (m_strategy == kHighestFirst) {
        index = candidates.highest();
        return true;
    }
    if (m_strategy != kRarestFirst) {
        index = candidates.lowest();
        return true;
    }
    // Counting walks the sets of the whole ring, so the result is reused until it is
    // kAvailabilityRecount old. Choices in between may rest on slightly old counts.
    if (!m_availabilityKnown || !serialBefore(now(), m_availabilityCounted + kAvailabilityRecount))
        recountAvailability();
    HandleList pieces(retainCounted, releaseCounted);
    m_availability.countRanges(candidates, pieces);
    const CountedRange* rarest = nullptr;
    for (int32_t h = pieces.next(0); h > 0; h = pieces.next(h)) {
        auto* piece = static_cast<CountedRange*>(pieces.objectAt(h));
        // Strictly fewer, so the earlier piece wins a tie. With 3 to 5 held by four neighbours and
        // 6 to 9 by two, the pick is 6.
        if (!rarest || piece->count < rarest->count) rarest = piece;
    }
    index = rarest ? rarest->start : candidates.lowest();
    return true;
}

// Fills a neighbour's free request slots with objects that are wanted, not being fetched and held
// by it. Wanting 1 to 10 with 3 and 4 under way, a neighbour that has 2 to 6 can be asked for 2, 5
// and 6.
void PeerGroup::scheduleFetches(GroupNeighbor* neighbour) {
    RangeSet candidates;
    candidates.addAll(m_want);
    candidates.removeAll(m_fetching);
    candidates.intersectWith(neighbour->haveSet());
    uint64_t index = 0;
    while (!m_closed && !neighbour->isClosed() && neighbour->pendingCount() < kMaxPendingObjects &&
           pickFetch(neighbour, candidates, index)) {
        // Removed before the outcome is known, so each index is tried once per call and the loop
        // ends even if sends fail.
        candidates.remove(index);
        if (!m_callbacks->onFetchRequesting(this, m_context, index)) {
            // The owner's refusal drops the index from the wanted set, so no other neighbour is
            // asked for it either.
            m_want.remove(index);
            continue;
        }
        if (m_closed) return;
        if (neighbour->sendRequest(index)) m_fetching.add(index);
    }
}

// Accepts only objects being fetched, so late or unasked ones are ignored. The index leaves both
// sets before the callback, and goes back to the wanted set if the owner rejects the content.
void PeerGroup::onObjectFetched(uint64_t index, const uint8_t* bytes, uint32_t length) {
    if (!m_fetching.contains(index)) return;
    m_fetching.remove(index);
    m_want.remove(index);
    if (!m_callbacks->onObjectFetched(this, m_context, index, bytes, length)) m_want.add(index);
}

// The index stays wanted and becomes free to fetch again. The other neighbours schedule first and
// the failing one last, so another holder gets the first chance at it.
void PeerGroup::onFetchFailed(uint64_t index, GroupNeighbor* failing) {
    if (!m_fetching.contains(index)) return;
    m_fetching.remove(index);
    Adopted<GroupNeighbor> keep(retain(failing));
    m_callbacks->onFetchFailed(this, m_context, index);
    HandleList all(retainCounted, releaseCounted);
    all.appendAll(m_ring);
    for (int32_t h = all.next(0); h > 0; h = all.next(h))
        if (all.objectAt(h) != failing) static_cast<GroupNeighbor*>(all.objectAt(h))->scheduleRequests();
    failing->scheduleRequests();
}

bool PeerGroup::onObjectRequested(ObjectRequest* request) {
    if (m_closed || !m_have.contains(request->index)) return false;
    // Stored before the callback, since the owner may answer with this id from inside it.
    const int32_t id = m_requests.append(request);
    if (id <= 0) return false;
    m_callbacks->onObjectRequested(this, m_context, request->index, id);
    return true;
}

// Answers a request with its content. The entry is removed first, so one id is answered once, and
// the extra reference keeps the request alive after it leaves the list.
bool PeerGroup::writeRequestedObject(int32_t requestId, const uint8_t* bytes, uint32_t length) {
    auto* request = static_cast<ObjectRequest*>(m_requests.objectAt(requestId));
    if (!request || (!bytes && length)) return false;
    Adopted<ObjectRequest> keep(retain(request));
    m_requests.remove(requestId);
    request->answered = true;
    return request->neighbour && request->neighbour->sendObject(request->index, bytes, length);
}

bool PeerGroup::denyRequestedObject(int32_t requestId) {
    auto* request = static_cast<ObjectRequest*>(m_requests.objectAt(requestId));
    if (!request) return false;
    Adopted<ObjectRequest> keep(retain(request));
    m_requests.remove(requestId);
    request->answered = true;
    return request->neighbour && request->neighbour->denyRequest(request->index);
}

// Forgets what a leaving neighbour asked for. The next handle is read before the removal, and the
// neighbour pointer is cleared for anyone still holding the request.
void PeerGroup::dropRequestsOf(GroupNeighbor* neighbour) {
    for (int32_t h = m_requests.next(0); h > 0;) {
        const int32_t next = m_requests.next(h);
        auto* request = static_cast<ObjectRequest*>(m_requests.objectAt(h));
        if (request->neighbour == neighbour) {
            request->neighbour = nullptr;
            m_requests.remove(h);
        }
        h = next;
    }
}

void PeerGroup::setReplicationStrategy(uint32_t strategy) {
    m_strategy = strategy;
    // Counts at once when switching to rarest first, unless a recent count exists, so the first
    // pick need not wait for it.
    if (strategy == kRarestFirst &&
        (!m_availabilityKnown || !serialBefore(now(), m_availabilityCounted + kAvailabilityRecount)))
        recountAvailability();
}

}  // namespace net::p2p
