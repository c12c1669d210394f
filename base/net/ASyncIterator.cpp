/*
 * Steps through the registry's linked list under its lock, passing over other players' operations.
 */
#include "base/net/ASyncIterator.h"

#include "base/net/ASyncManager.h"
#include "base/net/NetworkASync.h"

namespace Zunder {

// The lock member is declared first, so it is held before the head is read.
ASyncIterator::ASyncIterator(ASyncManager& registry, NetworkASyncPlayer* player)
    : m_hold(registry.lock()), m_cursor(registry.m_head), m_player(player) {}

NetworkASync* ASyncIterator::next() {
    while (m_cursor) {
        NetworkASync* operation = m_cursor;
        m_cursor = operation->m_next;
        if (!m_player || operation->player() == m_player) return operation;
    }
    return nullptr;
}

}  // namespace Zunder
