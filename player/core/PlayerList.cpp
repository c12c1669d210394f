/*
 * Holds bare player pointers, owning none, and lets them be walked while others are added or
 * removed. An Iterator keeps the depth count raised for its lifetime, which holds off compact().
 * Holes left meanwhile are closed when the last Iterator goes, or by the next add or remove that
 * finds no walk running. The public operations and the Iterator take the lock themselves, while
 * compact, occupiedEnd and nextOccupiedAfter rely on the caller holding it.
 */
#include "player/core/PlayerList.h"

#include <algorithm>
#include <new>

#include "base/memory/CriticalSection.h"

namespace coreplayer {

using Zunder::CriticalSectionLocker;

PlayerList::Iterator::Iterator(PlayerList& list) : m_list(list) {
    CriticalSectionLocker locker(m_list.m_lock.section());
    ++m_list.m_iterationDepth;
    m_begin = m_slot = m_list.m_start;
}

PlayerList::Iterator::~Iterator() {
    CriticalSectionLocker locker(m_list.m_lock.section());
    if (--m_list.m_iterationDepth == 0 && m_list.m_sparse) m_list.compact();
}

CorePlayer* PlayerList::Iterator::next() {
    CriticalSectionLocker locker(m_list.m_lock.section());
    while (!m_done) {
        if (!m_wrapped) {
            // The end is worked out anew at this step, so a player appended during the first leg
            // is still visited. With four players and m_begin 2, the order is slots 2, 3, 0, 1.
            if (m_slot < m_list.occupiedEnd()) {
                if (CorePlayer* player = m_list.m_slots[m_slot++]) return player;
                continue;
            }
            m_wrapped = true;
            m_slot = 0;
        }
        if (m_slot < m_begin && m_slot < m_list.m_slots.size()) {
            if (CorePlayer* player = m_list.m_slots[m_slot++]) return player;
            continue;
        }
        m_done = true;
    }
    return nullptr;
}

bool PlayerList::add(CorePlayer* player) {
    CriticalSectionLocker locker(m_lock.section());
    if (m_sparse && !isIterated()) compact();
    if (m_count == m_slots.size()) {
        try {
            m_slots.resize(m_slots.size() + kGrowthSlots, nullptr);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    // Without holes the live entries fill slots 0 to m_count - 1, so m_count is the first free
    // one. With holes the first empty slot is taken, which may lie behind a running walk.
    const auto slot =
        m_sparse ? std::find(m_slots.begin(), m_slots.end(), nullptr) : m_slots.begin() + m_count;
    *slot = player;
    ++m_count;
    return true;
}

void PlayerList::remove(CorePlayer* player) {
    CriticalSectionLocker locker(m_lock.section());
    if (m_sparse && !isIterated()) compact();
    // With holes m_count does not bound the search: in {A, null, C} it is 2, yet C sits in slot 2.
    const uint32_t searched = m_sparse ? uint32_t(m_slots.size()) : m_count;
    const auto end = m_slots.begin() + searched;
    const auto found = std::find(m_slots.begin(), end, player);
    if (!player || found == end) return;
    const uint32_t slot = uint32_t(found - m_slots.begin());
    if (slot == m_start) {
        const uint32_t following = nextOccupiedAfter(slot);
        m_start = following < m_slots.size() ? following : 0;
    }
    // Taken before the slot is cleared, because occupiedEnd() reads that slot.
    const bool wasLastOccupied = slot + 1 == occupiedEnd();
    *found = nullptr;
    --m_count;
    if (!wasLastOccupied) m_sparse = true;
}

bool PlayerList::contains(CorePlayer* player) {
    CriticalSectionLocker locker(m_lock.section());
    return player && std::find(m_slots.begin(), m_slots.end(), player) != m_slots.end();
}

uint32_t PlayerList::count() {
    CriticalSectionLocker locker(m_lock.section());
    return m_count;
}

bool PlayerList::isSparse() {
    CriticalSectionLocker locker(m_lock.section());
    return m_sparse;
}

CorePlayer* PlayerList::playerInSlot(uint32_t slot) {
    CriticalSectionLocker locker(m_lock.section());
    return slot < m_slots.size() ? m_slots[slot] : nullptr;
}

void PlayerList::compact() {
    // The start is remembered as a player, since its slot number may change: {A, null, C, D} with
    // start 2 becomes {A, C, D, null} with start 1.
    CorePlayer* startPlayer = m_start < m_slots.size() ? m_slots[m_start] : nullptr;
    const auto end =
        std::stable_partition(m_slots.begin(), m_slots.end(), [](CorePlayer* p) { return p != nullptr; });
    const auto startAt = std::find(m_slots.begin(), end, startPlayer);
    m_start = startPlayer && startAt != end ? uint32_t(startAt - m_slots.begin()) : 0;
    m_sparse = false;
}

uint32_t PlayerList::occupiedEnd() const {
    uint32_t end = uint32_t(m_slots.size());
    while (end > 0 && !m_slots[end - 1]) --end;
    return end;
}

uint32_t PlayerList::nextOccupiedAfter(uint32_t slot) const {
    for (uint32_t next = slot + 1; next < m_slots.size(); ++next)
        if (m_slots[next]) return next;
    return uint32_t(m_slots.size());
}

}  // namespace coreplayer
