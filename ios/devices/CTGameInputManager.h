#pragma once
// A player's bridge to the platform's game controllers. It hears of controllers only
// through the connect and disconnect notices, keeps one `CTGameInputDevice` per
// controller, and once per frame (`update`) announces the devices that connected to the
// first live GameInput listener ("deviceAdded"), removes the ones that disconnected
// ("deviceRemoved", then the device goes) and lets the enabled devices publish their
// values. A device moves pending -> listed (announced) -> detached (still listed) ->
// deleted, each step but creation and detaching taken in `update`.
//
// The connect notice enters the player to make the device; the disconnect notice only
// detaches it. Listeners are held weakly, in registration order; collected ones stay in
// the list until `purgeListeners`. The manager is a root of the player's collector over
// its own memory.

#include <cstdint>
#include <vector>

#include "api/ui/GameInputManager.h"
#include "base/memory/GCMember.h"
#include "base/memory/GCRoot.h"
#include "base/vmpi/VMList.h"
#include "host/foundation/NSNotificationCenter.h"

namespace coreplayer {
class CorePlayer;
}

namespace host {
class GCController;
}

namespace ios {

class CTGameInputDevice;

class CTGameInputManager final : public coreplayer::GameInputManager, public Zunder::GCRoot {
public:
    // GameInput is supported from this content version level on.
    static constexpr int32_t kFirstSupportedVersionLevel = 56;

    explicit CTGameInputManager(coreplayer::CorePlayer& player);
    ~CTGameInputManager() override;

    uint32_t numDevices() override { return uint32_t(m_devices.size()); }
    bool isSupported() override;
    coreplayer::GameInputDevice* getDeviceAt(int32_t index) override;
    void addListener(Quenvar::GameInputObject* listener) override;
    void purgeListeners() override;
    uint32_t listenerCount() override { return m_listeners.length(); }
    Quenvar::GameInputObject* listenerAt(uint32_t index) override;
    void setGameInputClass(Quenvar::ClassClosure* gameInputClass) override;
    void update() override;

    // The notices' work, public for the notification blocks.
    void controllerConnected(const host::GCController* controller);
    void controllerDisconnected(const host::GCController* controller);

private:
    Quenvar::GameInputObject* firstLiveListener();

    coreplayer::CorePlayer& m_player;
    Zunder::WeakRefList<Quenvar::GameInputObject> m_listeners;
    Zunder::RCMember<Quenvar::ClassClosure> m_gameInputClass;
    std::vector<CTGameInputDevice*> m_devices;
    std::vector<CTGameInputDevice*> m_pendingConnects;
    std::vector<CTGameInputDevice*> m_pendingDisconnects;
    std::vector<host::NSNotificationCenter::ObserverToken> m_observers;
};

}  // namespace ios
