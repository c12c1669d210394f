#include "net/p2p/support/HandleList.h"

#include <algorithm>
#include <cstring>

#include "base/memory/FixedMalloc.h"

namespace net::p2p {

namespace {

void doNothing(void*) {}

}  // namespace

void retainCounted(void* object) {
    retain(static_cast<RefCounted*>(object));
}

void releaseCounted(void* object) {
    release(static_cast<RefCounted*>(object));
}

HandleList::HandleList(ElementFunction retainElement, ElementFunction releaseElement)
    : m_retain(retainElement ? retainElement : doNothing),
      m_release(releaseElement ? releaseElement : doNothing),
      m_slots(m_inline) {
    m_slots[0] = {0, 0, nullptr, 0};
    m_slots[1] = {1, 1, nullptr, kFree};
    m_initialised = 2;
    setUpFreeSlots();
}

HandleList::~HandleList() {
    clear();
    if (m_slots != m_inline) Zunder::fixedFree(m_slots);
}

bool HandleList::isUsed(int32_t handle) const {
    return handle >= 2 && uint32_t(handle) < m_initialised && !(m_slots[handle].flags & kFree);
}

void HandleList::unlink(int32_t handle) {
    Slot& slot = m_slots[handle];
    m_slots[slot.previous].next = slot.next;
    m_slots[slot.next].previous = slot.previous;
}

void HandleList::linkAfter(int32_t handle, int32_t anchor) {
    Slot& slot = m_slots[handle];
    slot.previous = anchor;
    slot.next = m_slots[anchor].next;
    m_slots[slot.next].previous = handle;
    m_slots[anchor].next = handle;
}

// Up to 16 more slots, to the end of the free ring.
bool HandleList::setUpFreeSlots() {
    const uint32_t end = std::min(m_capacity, m_initialised + kSetUpAtOnce);
    if (end == m_initialised) return false;
    for (uint32_t i = m_initialised; i < end; ++i) {
        m_slots[i] = {0, 0, nullptr, kFree};
        linkAfter(int32_t(i), m_slots[1].previous);
    }
    m_initialised = end;
    return true;
}

bool HandleList::takeFreeSlot(int32_t& handle) {
    if (m_slots[1].next == 1 && !setUpFreeSlots()) {
        const uint32_t reserve = m_capacity * 3 / 2;
        const uint32_t capacity = std::max<uint32_t>(16, reserve + 2);
        Slot* slots;
        if (m_slots == m_inline) {
            slots = static_cast<Slot*>(Zunder::fixedMalloc(capacity * sizeof(Slot)));
            if (slots) std::memcpy(slots, m_inline, sizeof m_inline);
        } else {
            slots = static_cast<Slot*>(Zunder::fixedRealloc(m_slots, capacity * sizeof(Slot)));
        }
        if (!slots) return false;
        m_slots = slots;
        m_capacity = capacity;
        setUpFreeSlots();
    }
    handle = m_slots[1].next;
    unlink(handle);
    m_slots[handle].flags = 0;
    return true;
}

int32_t HandleList::insert(void* element, int32_t relative, bool after) {
    if (!isValid(relative)) return -1;
    int32_t handle;
    if (!takeFreeSlot(handle)) return -1;
    linkAfter(handle, after ? relative : m_slots[relative].previous);
    m_slots[handle].element = element;
    ++m_count;
    m_retain(element);
    return handle;
}

bool HandleList::remove(int32_t handle) {
    if (!isUsed(handle)) return false;
    void* element = m_slots[handle].element;
    unlink(handle);
    m_slots[handle] = {0, 0, nullptr, kFree};
    linkAfter(handle, m_slots[1].previous);
    --m_count;
    m_release(element);
    return true;
}

void HandleList::clear() {
    while (m_count) removeFirst();
}

void* HandleList::objectAt(int32_t handle) const {
    return isUsed(handle) ? m_slots[handle].element : nullptr;
}

int32_t HandleList::next(int32_t handle) const {
    return isValid(handle) ? m_slots[handle].next : -1;
}

int32_t HandleList::previous(int32_t handle) const {
    return isValid(handle) ? m_slots[handle].previous : -1;
}

int32_t HandleList::find(const void* element) const {
    for (int32_t handle = next(0); handle > 0; handle = next(handle))
        if (m_slots[handle].element == element) return handle;
    return -1;
}

bool HandleList::appendAll(const HandleList& other) {
    for (int32_t handle = other.next(0); handle > 0; handle = other.next(handle))
        if (append(other.m_slots[handle].element) < 0) return false;
    return true;
}

bool HandleList::moveToFront(int32_t handle) {
    if (handle == 0) return true;
    if (!isUsed(handle)) return false;
    unlink(handle);
    linkAfter(handle, 0);
    return true;
}

bool HandleList::moveToBack(int32_t handle) {
    if (handle == 0) return true;
    if (!isUsed(handle)) return false;
    unlink(handle);
    linkAfter(handle, m_slots[0].previous);
    return true;
}

bool HandleList::rotateAfter(int32_t handle) {
    if (handle == 0) return true;
    if (!isUsed(handle)) return false;
    unlink(0);
    linkAfter(0, handle);
    return true;
}

int32_t SizedList::insert(void* element, int32_t relative, bool after) {
    const int32_t handle = HandleList::insert(element, relative, after);
    if (handle >= 0) m_total += m_size(element);
    return handle;
}

bool SizedList::remove(int32_t handle) {
    void* element = objectAt(handle);
    if (!element && next(handle) < 0) return false;
    if (element) m_total -= m_size(element);
    return HandleList::remove(handle);
}

}  // namespace net::p2p
