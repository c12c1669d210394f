/*
 * Carries microphone sound from process-wide devices to a player's streams, loopback outputs and
 * scripts. Each player's manager takes a share in the one device list, and its instances register
 * as clients of those devices. Sound comes in through `take`, which fans a message out under the
 * instance's lock; activity and raw samples wait until `processFrame` turns them into events.
 * Unavailable instances get a last pass there and are then destroyed. Instances must go before the
 * manager gives up its share of the list, because their destructors still call the device.
 */
#include "media/microphone/MicrophoneInstance.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "api/media/MicrophoneObject.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "display/swf/ScriptPlayer.h"
#include "host/audiotoolbox/AudioCaptureUnit.h"
#include "player/core/ActionScriptStack.h"
#include "player/core/CorePlayer.h"
#include "player/script/ComponentFactory.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerConstantStrings.h"
#include "storage/settings/SettingsManager.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/core/AvmCore.h"

namespace coreplayer {

namespace {

// Guards the list pointer, its user count and the vector of managers. The mutex is not recursive,
// so no function that takes it may be called while it is held.
std::mutex& micListLock() {
    static std::mutex lock;
    return lock;
}

MicrophoneDeviceList*& micListSlot() {
    static MicrophoneDeviceList* list = nullptr;
    return list;
}

// One user per `acquire`; each needs exactly one matching `release`, or the list is deleted too
// early or not at all.
int& micListUsers() {
    static int users = 0;
    return users;
}

std::vector<MicrophoneInstanceManager*>& micManagers() {
    static std::vector<MicrophoneInstanceManager*> managers;
    return managers;
}

// Atomic because capture units are chosen by reading it without `micListLock`.
std::atomic<bool>& micEnhanced() {
    static std::atomic<bool> enhanced{false};
    return enhanced;
}

// 1 for one consumer of a kind, 2 for more.
int32_t micConsumerTerm(size_t count) {
    return count == 0 ? 0 : count == 1 ? 1 : 2;
}

// The position in this table is the getter number minus 100, so "index" is 100 and "encodeQuality"
// is 111. The three codec names must stay last: older movies are given a shorter count that cuts
// them off.
constexpr const char* kMicLegacyAccessorNames[] = {
    "index", "activityLevel",      "name",  "silenceLevel", "silenceTimeout",  "rate",
    "gain",  "useEchoSuppression", "muted", "codec",        "framesPerPacket", "encodeQuality",
};

constexpr int32_t kMicStatusVersion = 12;
constexpr int32_t kLastPlainApiVersion = 54;
// About 1 / 32768, which maps 16-bit samples to -1 up to just under 1: 16384 becomes about 0.5.
constexpr double kMicSampleScale = 3.0517578e-5;

}  // namespace

// ----- device list

MicrophoneDeviceList::MicrophoneDeviceList() : platform(std::make_unique<MicrophoneService>()) {}

MicrophoneDeviceList& MicrophoneDeviceList::acquire() {
    std::lock_guard<std::mutex> hold(micListLock());
    if (!micListSlot()) micListSlot() = new MicrophoneDeviceList;
    ++micListUsers();
    return *micListSlot();
}

// The last user only takes the pointer out under the lock. The delete runs after the lock is
// dropped, since destroying devices joins their capture threads and other managers should not be
// blocked meanwhile.
void MicrophoneDeviceList::release() {
    MicrophoneDeviceList* gone = nullptr;
    {
        std::lock_guard<std::mutex> hold(micListLock());
        if (--micListUsers() == 0) std::swap(gone, micListSlot());
    }
    delete gone;
}

std::unique_ptr<MicrophoneDevice> MicrophoneDeviceList::makeDevice(int32_t index, const std::string& name,
                                                                   int32_t gainSetting, bool echoSetting) {
    MicrophoneOptions options;
    // Runs when a unit is asked for, not when the device is made, so a later switch of the
    // enhanced microphone or API version affects the next unit. With the switch on, version 54
    // still gives the queue unit and 55 the voice unit. It captures the list, which must therefore
    // outlive the device.
    options.makeUnit = [this]() -> std::unique_ptr<host::AudioCaptureUnit> {
        const int32_t version = apiVersion.load();
        if (AudioInputState::enhanced() && version > kLastPlainApiVersion)
            return std::make_unique<host::VoiceProcessingUnit>(version);
        return std::make_unique<host::QueueCaptureUnit>();
    };
    return std::make_unique<MicrophoneDevice>(index, name, gainSetting, echoSetting, std::move(options));
}

MicrophoneDevice* MicrophoneDeviceList::find(int32_t index) {
    std::lock_guard<std::mutex> hold(lock);
    for (const auto& device : devices)
        if (device->index() == index) return device.get();
    return nullptr;
}

// The two settings matter only for a device made here; one that already exists is returned as it
// is.
MicrophoneDevice* MicrophoneDeviceList::getOrCreate(int32_t index, int32_t gainSetting, bool echoSetting) {
    if (MicrophoneDevice* found = find(index)) return found;
    auto made = makeDevice(index, platform->name(index), gainSetting, echoSetting);
    // Taken only now because `find` locks the same non-recursive mutex itself.
    std::lock_guard<std::mutex> hold(lock);
    devices.insert(devices.begin(), std::move(made));
    return devices.front().get();
}

std::vector<std::unique_ptr<MicrophoneDevice>> MicrophoneDeviceList::rescan(int32_t gainSetting,
                                                                            bool echoSetting) {
    std::lock_guard<std::mutex> hold(lock);
    wasScanned = true;
    // The old devices are set aside whole, then claimed back one by one; whatever is left at the
    // end is what the platform no longer names.
    std::vector<std::unique_ptr<MicrophoneDevice>> old = std::move(devices);
    devices.clear();
    const int32_t count = platform->count();
    for (int32_t index = 0; index < count; ++index) {
        const std::string name = platform->name(index);
        // Devices are matched by name, since indexes may shift between scans: one called "A" that
        // moves from index 1 to 0 keeps its object and its clients. Orphans (index -1) are never
        // claimed, so they are handed back again on each rescan and the caller decides about them
        // anew.
        auto twin =
            std::find_if(old.begin(), old.end(), [&](const std::unique_ptr<MicrophoneDevice>& device) {
                return device && device->index() != -1 && device->name() == name;
            });
        if (twin != old.end()) {
            (*twin)->setIndex(index);
            devices.push_back(std::move(*twin));
            // Removing the claimed entry lets two devices with equal names each find a different
            // old one, and leaves no emptied pointer in the result.
            old.erase(twin);
        } else {
            devices.push_back(makeDevice(index, name, gainSetting, echoSetting));
        }
    }
    return old;
}

void MicrophoneDeviceList::appendOrphan(std::unique_ptr<MicrophoneDevice> device) {
    std::lock_guard<std::mutex> hold(lock);
    // No platform index is negative, so an orphan cannot be found by index, and `rescan` skips it
    // even if a device of the same name comes back.
    device->setIndex(-1);
    devices.push_back(std::move(device));
}

// ----- enhanced microphone

bool AudioInputState::enhanced() {
    return micEnhanced().load();
}

void AudioInputState::setEnhanced(bool value) {
    // `exchange` yields the former value, so setting the same value again disturbs nothing. The
    // flag changes before the instances and outputs are touched, so whatever they recreate already
    // reads the new choice.
    if (micEnhanced().exchange(value) == value) return;
    for (MicrophoneInstanceManager* manager : MicrophoneInstanceManager::liveManagers())
        manager->markAllUnavailable();
    LiveAudioOutputRegistry::suspendAll();
    LiveAudioOutputRegistry::resumeAll();
}

// ----- loopback target

MicrophoneLoopbackTarget::MicrophoneLoopbackTarget(CorePlayer& player, LiveAudioOptions options)
    : player(player), liveOutput(std::make_unique<LiveAudioOutput>(*this, std::move(options))) {}

SoundXform MicrophoneLoopbackTarget::globalTransform() {
    return player.globalSoundXform();
}

// ----- instance

MicrophoneInstance::MicrophoneInstance(MicrophoneInstanceManager& manager, MicrophoneDevice& device,
                                       bool isDefault)
    : GCRoot(manager.player().collector(), &refs, sizeof(refs)),
      manager(manager),
      micDevice(&device),
      wasDefault(isDefault) {
    // The legacy object must be stored in `refs` before its accessors are installed on it.
    // Registering with the device comes last, so that the capture thread meets only a finished
    // instance.
    CorePlayer& player = manager.player();
    avm1::ScriptObject* object = player.createObject(0);
    player.setObjectClass(object, "Microphone", false);
    object->kind = avm1::kMicrophoneObjectKind;
    refs.avm1Object = object;
    installLegacyAccessors();
    device.addClient(this);
}

MicrophoneInstance::~MicrophoneInstance() {
    // Leaving the client list comes first: after that the device's capture decision is made
    // without this instance, and only then are the consumers and script references dropped.
    micDevice->removeClient(this);
    micDevice->updateCapture(false);
    refs.scriptObject = nullptr;
    {
        std::lock_guard<std::mutex> hold(lock);
        netStreams.clear();
        loopbacks.clear();
    }
    refs.avm1Object = nullptr;
}

void MicrophoneInstance::installLegacyAccessors() {
    ScriptPlayer* root = manager.player().rootMovie;
    // From SWF 10, or when there is no root movie yet, all 12 getters are installed (111 + 1 -
    // 100). Older movies get 9 (109 - 100), without the codec ones.
    const bool codecAccessors = !root || root->swfVersion >= 10;
    const uint32_t count = (codecAccessors ? kLastGetter + 1 : kFirstCodecGetter) - kFirstGetter;
    avm1::ScriptObject::addNativeGetters(refs.avm1Object.get(), kMicLegacyAccessorNames, count,
                                         avm1::microphoneNativeHandler, kFirstGetter, kReadOnlySetter);
}

void MicrophoneInstance::setScriptObject(Quenvar::ScriptObject* object) {
    refs.scriptObject = object;
    // An atomic copy of "there is an object", so that `transformFor` can test it from the capture
    // thread without touching the collected reference.
    hasScriptObject = object != nullptr;
}

SoundXform MicrophoneInstance::soundTransform() {
    std::lock_guard<std::mutex> hold(lock);
    return xform;
}

void MicrophoneInstance::setSoundTransform(const SoundXform& value) {
    std::lock_guard<std::mutex> hold(lock);
    xform = value;
}

// The flag is already changed when the device is told, for turning on and off alike, so both pass
// `false`. An unchanged value causes no update.
void MicrophoneInstance::setSampleDataListener(bool listening) {
    if (listensToSamples.exchange(listening) == listening) return;
    updateCapture(false);
}

// Attaching the same stream twice keeps one entry, so it gets each message once. The lock is
// released before the device is updated, because `consumerCount` takes the same non-recursive
// mutex and would deadlock if asked during the update.
void MicrophoneInstance::attachNetStream(MicrophoneAudioSink* stream) {
    {
        std::lock_guard<std::mutex> hold(lock);
        if (std::find(netStreams.begin(), netStreams.end(), stream) != netStreams.end()) return;
        netStreams.push_back(stream);
    }
    updateCapture(false);
}

void MicrophoneInstance::detachNetStream(MicrophoneAudioSink* stream) {
    // Detaching tells the device first, with `leaving` set, while the stream is still in the list
    // and still counted. The erase then waits for a `take` in progress, so once this returns the
    // capture thread no longer uses the stream and its owner may destroy it.
    updateCapture(true);
    std::lock_guard<std::mutex> hold(lock);
    netStreams.erase(std::remove(netStreams.begin(), netStreams.end(), stream), netStreams.end());
}

void MicrophoneInstance::detachAllNetStreams() {
    updateCapture(true);
    std::lock_guard<std::mutex> hold(lock);
    netStreams.clear();
}

void MicrophoneInstance::attachLoopback(MicrophoneLoopbackTarget* target) {
    {
        std::lock_guard<std::mutex> hold(lock);
        if (std::find(loopbacks.begin(), loopbacks.end(), target) != loopbacks.end()) return;
        loopbacks.push_back(target);
    }
    updateCapture(false);
}

// Same order as for streams. The caller must keep the target alive until this returns, since
// `take` may be feeding it up to the erase.
void MicrophoneInstance::detachLoopback(MicrophoneLoopbackTarget* target) {
    updateCapture(true);
    std::lock_guard<std::mutex> hold(lock);
    loopbacks.erase(std::remove(loopbacks.begin(), loopbacks.end(), target), loopbacks.end());
}

void MicrophoneInstance::updateCapture(bool leaving) {
    micDevice->updateCapture(leaving);
}

// The player's permission service answers, or (a worker's) keeps still.
void MicrophoneInstance::requestPermission() {
    ComponentFactory* factory = manager.player().componentFactory();
    // A player without a component factory counts as granted. An empty answer sends no event at
    // all.
    const std::optional<uint32_t> answer =
        factory ? factory->permissionRequestAnswer() : std::optional<uint32_t>(kGrantedString);
    if (answer) onPermissionStatus(int32_t(*answer));
}

// `statusIndex` is an index into the core's constant strings, not a status code. Without a script
// object or a core the answer is dropped.
void MicrophoneInstance::onPermissionStatus(int32_t statusIndex) {
    auto* object = static_cast<Quenvar::MicrophoneObject*>(scriptObject());
    PlayerAvmCore* core = manager.player().avmCore();
    if (!object || !core) return;
    object->dispatchPermissionEvent(core->internStringLatin1("permissionStatus"), false, false,
                                    core->constantString(uint32_t(statusIndex)));
}

// Streams and loopbacks add at most 2 each and the sample listener 1, so the result runs from 0 to
// 5. Three streams, one loopback and a listener give 2 + 1 + 1 = 4. An unavailable instance counts
// 0 even while its lists are still filled.
int32_t MicrophoneInstance::consumerCount() {
    if (isUnavailable()) return 0;
    std::lock_guard<std::mutex> hold(lock);
    return micConsumerTerm(netStreams.size()) + micConsumerTerm(loopbacks.size()) +
           (listensToSamples.load() ? 1 : 0);
}

bool MicrophoneInstance::hasSampleDataListener() {
    return !isUnavailable() && listensToSamples.load();
}

bool MicrophoneInstance::takesMessages() {
    std::lock_guard<std::mutex> hold(lock);
    return !netStreams.empty() || !loopbacks.empty();
}

// On false, `out` is left untouched and the caller keeps its own transform.
bool MicrophoneInstance::transformFor(SoundXform& out) {
    if (!hasScriptObject.load()) return false;
    out = soundTransform();
    return true;
}

// The lock is held for the whole delivery, so sinks and targets must not attach or detach from
// inside their callbacks.
void MicrophoneInstance::take(const MicrophoneMessage& message) {
    std::lock_guard<std::mutex> hold(lock);
    if (isUnavailable()) return;
    for (MicrophoneAudioSink* stream : netStreams) {
        if (!stream->publishing()) continue;
        // Each stream needs its own copy because the stream id is written into the message. Only
        // the low 24 bits are kept: 0x1000001 is sent as 1.
        MicrophoneMessage copy = message;
        copy.streamId = stream->streamId() & 0xFFFFFF;
        stream->sendMessage(copy);
        stream->kick();
        stream->setLastAudioTimestamp(message.payloadSize == 0 ? -1 : int64_t(message.timestamp));
    }
    for (MicrophoneLoopbackTarget* target : loopbacks) target->feed(message);
}

void MicrophoneInstance::activityPass() {
    CorePlayer& player = manager.player();
    PlayerAvmCore* core = player.avmCore();
    auto* object = static_cast<Quenvar::MicrophoneObject*>(scriptObject());
    // The flag is cleared before the event goes out, so a change raised during the handler is
    // reported next frame. Several changes within a frame become one event with the state the
    // device has now.
    if (activityFlag.exchange(false)) {
        const bool activating = !micDevice->silent();
        if (object && core) {
            object->dispatchActivityEvent(core->internStringLatin1("activity"), false, false, activating);
        } else if (!object && avm1Object()) {
            avm1::ScriptAtom argument;
            argument.setBoolean(activating ? 1 : 0);
            player.scriptStack().push(argument);
            // The argument is popped whatever the call returns, which keeps the stack balanced for
            // movies that define no `onActivity`.
            if (player.callMethodByName(avm1Object()->atom(), nullptr, "onActivity", 1, nullptr))
                player.doActions(0);
            player.scriptStack().pop();
        }
    }
    // `processFrame` destroys unavailable instances after the passes, so this is the last chance
    // to tell the script. Movies below version 12 get no such event.
    if (isUnavailable() && object && core && player.getEffectiveSwfVersion() >= kMicStatusVersion)
        object->dispatchStatusEvent(core->internStringLatin1("status"), false, false,
                                    core->internStringLatin1("Microphone.Unavailable"),
                                    core->internStringLatin1("status"));
}

// Samples that arrived since the last frame become one "sampleData" event: floats of
// sample / 32768, whose position counts every captured sample, silent frames included.
void MicrophoneInstance::sampleDataPass() {
    if (!listensToSamples.load() || isUnavailable()) return;
    auto* object = static_cast<Quenvar::MicrophoneObject*>(scriptObject());
    PlayerAvmCore* core = manager.player().avmCore();
    if (!object || !core) return;
    // The position advances even when no bytes were drained, so gaps of silence still move later
    // events forward.
    samplePosition += micDevice->drainSampleData(drained);
    if (drained.empty()) return;
    // Two bytes per sample in, four per float out: 1024 drained bytes make 512 samples and a
    // 2048-byte buffer.
    const uint32_t n = uint32_t(drained.size() / 2);
    Quenvar::ByteArrayObject* bytes = object->getSampleBuffer();
    bytes->clear();
    bytes->set_length(4 * n);
    bytes->set_position(0);
    for (uint32_t i = 0; i < n; ++i) {
        int16_t sample;
        std::memcpy(&sample, drained.data() + 2 * i, 2);
        bytes->writeFloat(double(sample) * kMicSampleScale);
    }
    drained.clear();
    // Rewound so that the listener reads from the first float. The event carries the position of
    // its first sample: starting at 1000 with 512 drained, the total becomes 1512 and the event
    // says 1000.
    bytes->set_position(0);
    object->dispatchSampleDataEvent(core->internStringLatin1("sampleData"), false, false,
                                    double(samplePosition - int64_t(n)), bytes);
}

// ----- manager

MicrophoneInstanceManager::MicrophoneInstanceManager(CorePlayer& player)
    : owner(player), deviceList(MicrophoneDeviceList::acquire()) {
    std::lock_guard<std::mutex> hold(micListLock());
    micManagers().push_back(this);
}

MicrophoneInstanceManager::~MicrophoneInstanceManager() {
    // Instances go while the device list is certain to exist; `release` comes last because it may
    // delete the devices they point to.
    clear();
    {
        std::lock_guard<std::mutex> hold(micListLock());
        auto& managers = micManagers();
        managers.erase(std::remove(managers.begin(), managers.end(), this), managers.end());
    }
    MicrophoneDeviceList::release();
}

// Returns a copy, so callers can take each manager's own lock without holding the process-wide
// one.
std::vector<MicrophoneInstanceManager*> MicrophoneInstanceManager::liveManagers() {
    std::lock_guard<std::mutex> hold(micListLock());
    return micManagers();
}

MicrophoneInstance* MicrophoneInstanceManager::findMicrophone(const avm1::ScriptObject* object) {
    if (!object || object->kind != avm1::kMicrophoneObjectKind) return nullptr;
    std::lock_guard<std::recursive_mutex> hold(lock);
    for (const auto& instance : list)
        if (instance->avm1Object() == object) return instance.get();
    return nullptr;
}

int32_t MicrophoneInstanceManager::deviceCount() {
    // -1 means not asked yet; a count of 0 is a valid answer and is cached too.
    if (cachedCount < 0) cachedCount = deviceList.service().count();
    return cachedCount;
}

int32_t MicrophoneInstanceManager::defaultIndex() {
    // The setting is read on each call, so a new choice applies at once; only the platform's own
    // default is cached. A name that matches no device falls through to that default.
    const std::string wanted = owner.settings().getStringSetting("defaultmicrophone");
    if (!wanted.empty()) {
        const int32_t count = deviceCount();
        for (int32_t index = 0; index < count; ++index)
            if (deviceList.service().name(index) == wanted) return index;
    }
    if (cachedDefault < 0) cachedDefault = deviceList.service().defaultIndex();
    return cachedDefault;
}

std::string MicrophoneInstanceManager::nameOf(int32_t index) {
    if (index == -1) {
        if (cachedDefault < 0) cachedDefault = deviceList.service().defaultIndex();
        index = cachedDefault;
    }
    return deviceList.service().name(index);
}

MicrophoneInstance* MicrophoneInstanceManager::getMicrophone(int32_t index) {
    const bool wantsDefault = index == -1;
    if (wantsDefault) index = defaultIndex();
    deviceList.setApiVersion(owner.apiVersion);
    std::lock_guard<std::recursive_mutex> hold(lock);
    // Default state is part of the match: asking for -1 and then for 0, when 0 is the default,
    // gives two instances that share one device. Unavailable instances are passed over, so a
    // script gets a fresh one even before the next frame removes them.
    for (const auto& instance : list)
        if (instance->device()->index() == index && instance->isDefault() == wantsDefault &&
            !instance->isUnavailable())
            return instance.get();
    if (index < 0 || index >= deviceCount()) return nullptr;
    storage::SettingsManager& settings = owner.settings();
    MicrophoneDevice* device = deviceList.getOrCreate(index, settings.getIntSetting("gain"),
                                                      settings.getBoolSetting("echosuppression"));
    list.insert(list.begin(), std::make_unique<MicrophoneInstance>(*this, *device, wantsDefault));
    return list.front().get();
}

std::vector<std::string> MicrophoneInstanceManager::names() {
    // Rescans first, so that position in the result equals the index `getMicrophone` accepts.
    refresh();
    std::vector<std::string> out;
    const int32_t count = deviceCount();
    for (int32_t index = 0; index < count; ++index) out.push_back(deviceList.service().name(index));
    return out;
}

void MicrophoneInstanceManager::refresh() {
    storage::SettingsManager& settings = owner.settings();
    std::vector<std::unique_ptr<MicrophoneDevice>> vanished =
        deviceList.rescan(settings.getIntSetting("gain"), settings.getBoolSetting("echosuppression"));
    // Devices are shared by the whole process, so every manager's instances are checked, not just
    // this one's. A device still in use goes back as an orphan, since its instances hold a plain
    // pointer to it; the rest are destroyed with `vanished` on return.
    for (auto& device : vanished) {
        bool used = false;
        for (MicrophoneInstanceManager* manager : liveManagers()) {
            std::lock_guard<std::recursive_mutex> hold(manager->lock);
            for (const auto& instance : manager->list) used = used || instance->device() == device.get();
        }
        if (used) deviceList.appendOrphan(std::move(device));
    }
    cachedCount = deviceList.service().count();
}

void MicrophoneInstanceManager::markAllUnavailable() {
    std::lock_guard<std::recursive_mutex> hold(lock);
    for (const auto& instance : list) {
        // The empty message must go out before the mark, because `take` ignores everything once
        // the instance is unavailable.
        MicrophoneMessage empty;
        instance->take(empty);
        instance->markUnavailable();
        instance->updateCapture(false);
    }
}

void MicrophoneInstanceManager::processFrame() {
    // Handlers run from a copy of the list: a script that calls `getMicrophone` inserts at the
    // front, which would invalidate an iteration over the list itself.
    std::vector<MicrophoneInstance*> pass;
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        for (const auto& instance : list) pass.push_back(instance.get());
    }
    for (MicrophoneInstance* instance : pass) {
        instance->activityPass();
        instance->sampleDataPass();
    }
    std::lock_guard<std::recursive_mutex> hold(lock);
    // Walks backwards because `destroyInstance` erases from the list; removing entry 1 of 3 shifts
    // only entry 2, already visited. The decrement inside the test also handles an empty list.
    for (size_t i = list.size(); i-- > 0;)
        if (list[i]->isUnavailable()) destroyInstance(list[i].get());
}

// One instance may serve several movies, so the whole map is walked. The target is detached before
// its slot is erased, since erasing destroys it.
void MicrophoneInstanceManager::dropLoopbacksOf(MicrophoneInstance* instance) {
    for (auto slot = loopbackSlots.begin(); slot != loopbackSlots.end();) {
        if (slot->second.instance == instance) {
            instance->detachLoopback(slot->second.target.get());
            slot = loopbackSlots.erase(slot);
        } else {
            ++slot;
        }
    }
}

// Callers hold the manager's lock. Loopbacks go first because their slots point at the instance,
// and it leaves the list before its destructor runs, so no lookup can return it half destroyed.
void MicrophoneInstanceManager::destroyInstance(MicrophoneInstance* instance) {
    dropLoopbacksOf(instance);
    auto found = std::find_if(list.begin(), list.end(), [&](const std::unique_ptr<MicrophoneInstance>& held) {
        return held.get() == instance;
    });
    if (found == list.end()) return;
    std::unique_ptr<MicrophoneInstance> gone = std::move(*found);
    list.erase(found);
    gone.reset();
}

void MicrophoneInstanceManager::clear() {
    std::lock_guard<std::recursive_mutex> hold(lock);
    while (!list.empty()) destroyInstance(list.front().get());
    loopbackSlots.clear();
    cachedCount = -1;
}

void MicrophoneInstanceManager::setLoopBack(const void* movie, MicrophoneInstance* instance, bool on) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    auto slot = loopbackSlots.find(movie);
    // Turning off, or naming another instance, ends the present slot. Asking again for the same
    // instance keeps the slot and its output, so playback is not restarted. `on` with a null
    // instance only clears.
    if (slot != loopbackSlots.end() && (!on || slot->second.instance != instance)) {
        slot->second.instance->detachLoopback(slot->second.target.get());
        loopbackSlots.erase(slot);
        slot = loopbackSlots.end();
    }
    if (!on || !instance || slot != loopbackSlots.end()) return;
    LoopbackSlot& made = loopbackSlots[movie];
    made.instance = instance;
    made.target = std::make_unique<MicrophoneLoopbackTarget>(owner, loopbackOptions);
    instance->attachLoopback(made.target.get());
}

MicrophoneInstance* MicrophoneInstanceManager::loopbackSource(const void* movie) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    auto slot = loopbackSlots.find(movie);
    return slot == loopbackSlots.end() ? nullptr : slot->second.instance;
}

// The pointer lasts only until the slot is cleared or replaced or its instance is destroyed, so it
// should be fetched again rather than kept.
MicrophoneLoopbackTarget* MicrophoneInstanceManager::loopbackTarget(const void* movie) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    auto slot = loopbackSlots.find(movie);
    return slot == loopbackSlots.end() ? nullptr : slot->second.target.get();
}

}  // namespace coreplayer
