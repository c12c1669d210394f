#include "ios/devices/CTGameInputManager.h"

#include <algorithm>
#include <memory>

#include "api/ui/GameInputObject.h"
#include "host/gamecontroller/GameController.h"
#include "ios/devices/CTGameInputDevice.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "vm/runtime/ClassClosure.h"

namespace ios {

CTGameInputManager::CTGameInputManager(coreplayer::CorePlayer& player)
    : Zunder::GCRoot(player.heap(), this, sizeof(*this)), m_player(player), m_listeners(player.heap()) {
    host::NSNotificationCenter& center = host::NSNotificationCenter::defaultCenter();
    m_observers.push_back(center.addObserverForName_object_usingBlock(
        host::GCControllerDidConnectNotification, nullptr, [this](const host::NSNotification& notice) {
            controllerConnected(static_cast<const host::GCController*>(notice.object));
        }));
    m_observers.push_back(center.addObserverForName_object_usingBlock(
        host::GCControllerDidDisconnectNotification, nullptr, [this](const host::NSNotification& notice) {
            controllerDisconnected(static_cast<const host::GCController*>(notice.object));
        }));
}

// The devices waiting to be announced go too: no script has seen them. Those waiting for
// removal are still listed.
CTGameInputManager::~CTGameInputManager() {
    host::NSNotificationCenter& center = host::NSNotificationCenter::defaultCenter();
    for (host::NSNotificationCenter::ObserverToken token : m_observers) center.removeObserver(token);
    m_pendingDisconnects.clear();
    while (!m_devices.empty()) {
        CTGameInputDevice* device = m_devices.back();
        m_devices.pop_back();
        delete device;
    }
    for (CTGameInputDevice* device : m_pendingConnects) delete device;
    m_pendingConnects.clear();
    m_gameInputClass = nullptr;
}

bool CTGameInputManager::isSupported() {
    coreplayer::CorePlayer* host = m_player.rootPlayer ? m_player.rootPlayer : &m_player;
    return host->swfVersionLevel >= kFirstSupportedVersionLevel;
}

coreplayer::GameInputDevice* CTGameInputManager::getDeviceAt(int32_t index) {
    if (index < 0 || uint32_t(index) >= m_devices.size()) return nullptr;
    return m_devices[size_t(index)];
}

void CTGameInputManager::addListener(Quenvar::GameInputObject* listener) {
    m_listeners.add(listener);
}

void CTGameInputManager::purgeListeners() {
    m_listeners.removeCollectedItems();
}

Quenvar::GameInputObject* CTGameInputManager::listenerAt(uint32_t index) {
    return index < m_listeners.length() ? m_listeners.get(index) : nullptr;
}

void CTGameInputManager::setGameInputClass(Quenvar::ClassClosure* gameInputClass) {
    m_gameInputClass = gameInputClass;
}

Quenvar::GameInputObject* CTGameInputManager::firstLiveListener() {
    for (uint32_t i = 0; i < m_listeners.length(); ++i)
        if (Quenvar::GameInputObject* listener = m_listeners.get(i)) return listener;
    return nullptr;
}

// The device is made inside the player; a player shutting down or a heap that must not
// be entered drops the notice.
void CTGameInputManager::controllerConnected(const host::GCController* controller) {
    std::shared_ptr<host::GCController> held;
    for (const std::shared_ptr<host::GCController>& connected : host::GCController::controllers())
        if (connected.get() == controller) held = connected;
    if (!held) return;
    coreplayer::enterPlayer(m_player,
                            [&] { m_pendingConnects.push_back(new CTGameInputDevice(m_player, held)); });
}

// A controller whose device is not listed yet is not looked for among the pending ones. A
// device detached already (its controller went before and came back) is passed over, so
// no device waits for removal twice.
void CTGameInputManager::controllerDisconnected(const host::GCController* controller) {
    for (CTGameInputDevice* device : m_devices)
        if (device->controller() == controller && device->announced()) {
            device->detach();
            m_pendingDisconnects.push_back(device);
            return;
        }
}

void CTGameInputManager::update() {
    while (!m_pendingConnects.empty()) {
        CTGameInputDevice* device = m_pendingConnects.front();
        m_pendingConnects.erase(m_pendingConnects.begin());
        device->setAnnounced();
        m_devices.push_back(device);
        if (Quenvar::GameInputObject* listener = firstLiveListener()) listener->deviceAdded(device);
    }
    while (!m_pendingDisconnects.empty()) {
        CTGameInputDevice* device = m_pendingDisconnects.front();
        m_pendingDisconnects.erase(m_pendingDisconnects.begin());
        auto listed = std::find_if(m_devices.begin(), m_devices.end(), [&](CTGameInputDevice* candidate) {
            return candidate->controller() == device->controller();
        });
        if (listed == m_devices.end()) continue;
        m_devices.erase(listed);
        if (Quenvar::GameInputObject* listener = firstLiveListener()) listener->deviceRemoved(device);
        delete device;
    }
    // By index: a "change" listener may not add devices, but the list is read afresh.
    for (size_t i = 0; i < m_devices.size(); ++i)
        if (m_devices[i]->enabled()) m_devices[i]->update();
}

}  // namespace ios
