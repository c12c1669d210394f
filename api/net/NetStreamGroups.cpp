// A NetStream on a group specifier (NetStreamObject.h): publishing into the group and
// playing from it run through the stream's command path (ServerStreamController.cpp)
// and its link; here are the script's multicast settings and statistics, the reset when
// the group brings another stream of the played name (the close is
// DirectPeerStreams::leaveGroupStream).

#include <cstdint>
#include <string>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/net/NetStreamLink.h"
#include "api/net/NetStreamObject.h"
#include "media/stream/NetStreamCore.h"
#include "net/p2p/groups/GroupManager.h"
#include "vm/core/AvmCore.h"

namespace Quenvar {

using net::p2p::GroupHandle;

// Answers 0 without a core, on a stream that is no group stream and without a link; the link adds
// its own 0 while the stream has no id or no peer transport. A caller therefore cannot tell a
// setting of 0 from a missing membership.
double NetStreamObject::groupSetting(uint32_t setting) {
    if (!m_core || !m_core->peer().groupStream() || !m_link) return 0;
    return m_link->multicastSetting(setting);
}

// A value given too early is dropped, not kept: neither this test nor the link's stores it for
// later, so a setting made before the stream has its id has no effect.
void NetStreamObject::setGroupSetting(uint32_t setting, double value) {
    if (m_core && m_core->peer().groupStream() && m_link) m_link->setMulticastSetting(setting, value);
}

double NetStreamObject::get_multicastPushNeighborLimit() {
    return groupSetting(GroupHandle::kPushNeighborLimit);
}
void NetStreamObject::set_multicastPushNeighborLimit(double neighbors) {
    setGroupSetting(GroupHandle::kPushNeighborLimit, neighbors);
}
double NetStreamObject::get_multicastWindowDuration() {
    return groupSetting(GroupHandle::kWindowDuration);
}
void NetStreamObject::set_multicastWindowDuration(double seconds) {
    setGroupSetting(GroupHandle::kWindowDuration, seconds);
}
double NetStreamObject::get_multicastRelayMarginDuration() {
    return groupSetting(GroupHandle::kRelayMarginDuration);
}
void NetStreamObject::set_multicastRelayMarginDuration(double seconds) {
    setGroupSetting(GroupHandle::kRelayMarginDuration, seconds);
}
double NetStreamObject::get_multicastAvailabilityUpdatePeriod() {
    return groupSetting(GroupHandle::kAvailabilityUpdatePeriod);
}
void NetStreamObject::set_multicastAvailabilityUpdatePeriod(double seconds) {
    setGroupSetting(GroupHandle::kAvailabilityUpdatePeriod, seconds);
}
double NetStreamObject::get_multicastFetchPeriod() {
    return groupSetting(GroupHandle::kFetchPeriod);
}
void NetStreamObject::set_multicastFetchPeriod(double seconds) {
    setGroupSetting(GroupHandle::kFetchPeriod, seconds);
}
// The flag travels as a number, 1 or 0, through the same path as the durations; without a
// membership the 0 reads as false.
bool NetStreamObject::get_multicastAvailabilitySendToAll() {
    return groupSetting(GroupHandle::kAvailabilitySendToAll) != 0;
}
void NetStreamObject::set_multicastAvailabilitySendToAll(bool value) {
    setGroupSetting(GroupHandle::kAvailabilitySendToAll, value ? 1 : 0);
}

// Null means no group stream. A group stream still waiting for its id gets an object full of zeros
// instead, because the link clears the array before its own tests and its result is not looked at
// here.
ScriptObject* NetStreamObject::get_multicastInfo() {
    if (!m_core || !m_core->peer().groupStream() || !m_link) return nullptr;
    // The link writes 19 doubles here whatever the declared size, so kMulticastInfoCount must not
    // fall below 19. The values then go to the class's constructor by position, which makes their
    // order part of the contract.
    double counts[GroupHandle::kMulticastInfoCount];
    m_link->multicastInfo(counts);
    AvmCore* vm = core();
    Atom values[GroupHandle::kMulticastInfoCount];
    for (uint32_t i = 0; i < GroupHandle::kMulticastInfoCount; ++i) values[i] = vm->doubleToAtom(counts[i]);
    return constructBlockClass(toplevel(), ClassBlock::Api,
                               abcblock::Api::vantor_net_NetStreamMulticastInfo::classIndex, values,
                               GroupHandle::kMulticastInfoCount);
}

void NetStreamObject::onMulticastStreamReset() {
    if (!m_core) return;
    m_core->notifyStatus("NetStream.MulticastStream.Reset", "status");
    // The core is tested again because m_core may have been cleared while the status was being
    // notified.
    if (m_core) m_core->resyncForNewGroupStream();
}

}  // namespace Quenvar
