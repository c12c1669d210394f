#pragma once
// A walk over the registry's operations, newest first, optionally of one player only.
// It holds the registry's lock for its whole lifetime, so the list does not change under
// it from other threads; the holder must not delete operations while it walks.

#include "base/memory/CriticalSection.h"

namespace Zunder {

class ASyncManager;
class NetworkASync;
class NetworkASyncPlayer;

class ASyncIterator {
public:
    // `player` null walks every operation.
    ASyncIterator(ASyncManager& registry, NetworkASyncPlayer* player);
    ASyncIterator(const ASyncIterator&) = delete;
    ASyncIterator& operator=(const ASyncIterator&) = delete;

    // The next operation of the player, or null at the end.
    NetworkASync* next();

private:
    CriticalSectionLocker m_hold;
    NetworkASync* m_cursor;
    NetworkASyncPlayer* m_player;
};

}  // namespace Zunder
