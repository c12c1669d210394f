/*
 * Ties a player interval timer to a game controller, so that each firing takes a sample and a
 * deleted timer is reported.
 */
#include "ios/devices/CTTimerMgr.h"

#include <new>

#include "ios/devices/CTGameInputDevice.h"
#include "player/core/CorePlayer.h"

namespace ios {

CTTimerMgr* CTTimerMgr::create(coreplayer::CorePlayer& player, CTGameInputDevice* device, double interval,
                               coreplayer::ScriptPlayer* movie,
                               coreplayer::SecurityContext* securityContext) {
    // The object is built in place in memory from the player's own heap, with the allocation flags
    // of the class.
    void* memory = player.heap()->alloc(sizeof(CTTimerMgr), kAllocFlags);
    return ::new (memory) CTTimerMgr(player, device, interval, movie, securityContext);
}

CTTimerMgr::CTTimerMgr(coreplayer::CorePlayer& player, CTGameInputDevice* device, double interval,
                       coreplayer::ScriptPlayer* movie, coreplayer::SecurityContext* securityContext)
    : IntervalTimer(true, &player, movie, securityContext, interval), m_device(device) {}

CTTimerMgr::~CTTimerMgr() {
    if (CTGameInputDevice* device = m_device) {
        // Cleared before the call, so nothing that timerDeleted sets off can reach the device
        // through this timer.
        m_device = nullptr;
        device->timerDeleted(this);
    }
}

void CTTimerMgr::fire() {
    if (m_device && m_device->enabled()) m_device->takeSample();
}

}  // namespace ios
