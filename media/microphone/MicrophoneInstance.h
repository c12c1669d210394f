#pragma once
// A player's handles on the process's microphones.
//
// - `MicrophoneService` is the platform's answer about microphones: this device has one,
//   index 0, named "iOSMicrophone", and it is the default.
// - `MicrophoneDeviceList` holds one `MicrophoneDevice` per platform index for the whole
//   process. It exists while a player's microphone manager does: the first manager makes
//   it and the last one destroys it with its devices (each joining its capture thread).
//   A device that a rescan no longer finds but an instance still uses stays alive as an
//   orphan (index -1) until the list goes. While the enhanced microphone is on (and the
//   runtime's API version is above 54) a device that starts capturing records through
//   the voice-processing unit.
// - `AudioInputState` is the process's choice of the enhanced (echo-cancelling)
//   microphone; switching it makes every instance of every player unavailable and
//   recreates the live audio outputs.
// - `MicrophoneInstance` is one player's handle on a device: it owns the legacy
//   Microphone object (kind 13), holds the script Microphone object when there is one,
//   keeps the streams and loopback outputs that consume the sound and the transform of
//   the loopback, and turns the device's state changes into events once a frame.
// - `MicrophoneInstanceManager` (one per player) finds and creates instances, lists the
//   names and runs the per-frame pass.
//
// Threads: everything runs on the player's thread, except that the device's capture
// thread counts the instance's flags and hands it messages (`take`), which reads the
// consumer lists under the instance's lock. No script object is made or called off the
// player's thread: the capture thread only raises `activityChanged` and fills the
// device's sample-data buffer, and `processFrame` turns both into events.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/memory/GCMember.h"
#include "base/memory/GCRoot.h"
#include "media/sound/LiveAudioOutput.h"
#include "media/sound/MicrophoneDevice.h"
#include "media/sound/SoundRecord.h"

namespace avm1 {
class ScriptObject;
}

namespace Quenvar {
class ScriptObject;
}

namespace coreplayer {

class CorePlayer;
class MicrophoneInstanceManager;

class MicrophoneService {
public:
    virtual ~MicrophoneService() = default;
    virtual int32_t defaultIndex() { return 0; }
    virtual std::string name(int32_t /*index*/) { return "iOSMicrophone"; }
    virtual int32_t count() { return 1; }
};

class MicrophoneDeviceList {
public:
    // The process's list, made by the first caller and destroyed by the last release.
    static MicrophoneDeviceList& acquire();
    static void release();

    MicrophoneService& service() { return *platform; }
    MicrophoneDevice* find(int32_t index);
    MicrophoneDevice* getOrCreate(int32_t index, int32_t gainSetting, bool echoSetting);
    // Builds a device for every platform index; an old device of the same name takes the
    // new index instead. The old devices nobody matched are handed back.
    std::vector<std::unique_ptr<MicrophoneDevice>> rescan(int32_t gainSetting, bool echoSetting);
    // Index -1, kept at the tail.
    void appendOrphan(std::unique_ptr<MicrophoneDevice> device);
    bool scanned() const { return wasScanned; }
    // The runtime's API version, which the choice of capture unit reads: with the
    // enhanced microphone on and a version above 54 a device records through the
    // voice-processing unit, else through a queue-based unit of its own.
    void setApiVersion(int32_t version) { apiVersion = version; }

private:
    MicrophoneDeviceList();
    std::unique_ptr<MicrophoneDevice> makeDevice(int32_t index, const std::string& name, int32_t gainSetting,
                                                 bool echoSetting);
    std::atomic<int32_t> apiVersion{68};
    std::mutex lock;
    std::unique_ptr<MicrophoneService> platform;
    std::vector<std::unique_ptr<MicrophoneDevice>> devices;
    bool wasScanned = false;
};

class AudioInputState {
public:
    static bool enhanced();
    // A change marks every instance of every live manager unavailable and suspends and
    // resumes every live audio output, so that they move to or from the voice unit.
    static void setEnhanced(bool value);
};

// What a publishing stream offers the microphone (there is no stream playback in this
// player; tests attach a recording sink).
class MicrophoneAudioSink {
public:
    virtual ~MicrophoneAudioSink() = default;
    virtual bool publishing() = 0;
    virtual uint32_t streamId() = 0;
    virtual void sendMessage(const MicrophoneMessage& message) = 0;
    virtual void kick() {}
    // -1 for an empty message, else its timestamp.
    virtual void setLastAudioTimestamp(int64_t timestamp) = 0;
};

// A movie's loopback slot: the live output that plays a microphone back through it.
class MicrophoneLoopbackTarget final : public LiveAudioHost {
public:
    explicit MicrophoneLoopbackTarget(CorePlayer& player, LiveAudioOptions options = {});
    LiveAudioOutput& output() { return *liveOutput; }
    // Plays one message (the capture thread, under the instance's lock).
    void feed(const MicrophoneMessage& message) { loopback.take(message); }
    SoundXform globalTransform() override;

private:
    CorePlayer& player;
    std::unique_ptr<LiveAudioOutput> liveOutput;
    MicrophoneLoopback loopback{*liveOutput};
};

class MicrophoneInstance final : public MicrophoneClient, public Zunder::GCRoot {
public:
    // Legacy accessor indexes of the native class 2104 (getters; every setter is 1000).
    static constexpr uint32_t kFirstGetter = 100;
    static constexpr uint32_t kLastGetter = 111;
    static constexpr uint32_t kFirstCodecGetter = 109;  // from SWF 10
    static constexpr uint32_t kReadOnlySetter = 1000;

    MicrophoneInstance(MicrophoneInstanceManager& manager, MicrophoneDevice& device, bool isDefault);
    ~MicrophoneInstance() override;

    MicrophoneDevice* device() const { return micDevice; }
    bool isDefault() const { return wasDefault; }
    avm1::ScriptObject* avm1Object() const { return refs.avm1Object.get(); }
    Quenvar::ScriptObject* scriptObject() const { return refs.scriptObject.get(); }
    void setScriptObject(Quenvar::ScriptObject* object);

    SoundXform soundTransform();
    void setSoundTransform(const SoundXform& xform);

    // The script object listens to "sampleData" (or no longer does): capture follows.
    void setSampleDataListener(bool listening);
    bool sampleDataListener() const { return listensToSamples.load(); }
    bool isUnavailable() const { return markedUnavailable.load(); }
    void markUnavailable() { markedUnavailable = true; }

    void attachNetStream(MicrophoneAudioSink* stream);
    void detachNetStream(MicrophoneAudioSink* stream);
    void detachAllNetStreams();
    void attachLoopback(MicrophoneLoopbackTarget* target);
    void detachLoopback(MicrophoneLoopbackTarget* target);
    void updateCapture(bool leaving);
    // The permission service answers at once: "granted".
    void requestPermission();
    void onPermissionStatus(int32_t statusIndex);

    // The per-frame passes (player's thread).
    void activityPass();
    void sampleDataPass();

    // MicrophoneClient (the device, partly on its capture thread).
    int32_t consumerCount() override;
    bool hasSampleDataListener() override;
    bool takesMessages() override;
    bool unavailable() override { return isUnavailable(); }
    bool transformFor(SoundXform& out) override;
    void take(const MicrophoneMessage& message) override;
    void activityChanged() override { activityFlag = true; }

private:
    void installLegacyAccessors();

    MicrophoneInstanceManager& manager;
    MicrophoneDevice* micDevice;
    bool wasDefault;
    std::atomic<bool> activityFlag{false};
    std::atomic<bool> markedUnavailable{false};
    std::atomic<bool> listensToSamples{false};
    std::atomic<bool> hasScriptObject{false};
    // Guards the consumer lists and the transform.
    std::mutex lock;
    std::vector<MicrophoneAudioSink*> netStreams;
    std::vector<MicrophoneLoopbackTarget*> loopbacks;
    SoundXform xform;
    std::vector<uint8_t> drained;
    // Samples captured while someone listened, silent ones included.
    int64_t samplePosition = 0;
    // The root covers these two references.
    struct References {
        Zunder::RCMember<Quenvar::ScriptObject> scriptObject;
        Zunder::RCMember<avm1::ScriptObject> avm1Object;
    } refs;
};

class MicrophoneInstanceManager {
public:
    explicit MicrophoneInstanceManager(CorePlayer& player);
    ~MicrophoneInstanceManager();
    MicrophoneInstanceManager(const MicrophoneInstanceManager&) = delete;
    MicrophoneInstanceManager& operator=(const MicrophoneInstanceManager&) = delete;

    CorePlayer& player() const { return owner; }

    // The instance whose legacy object this is, or null.
    MicrophoneInstance* findMicrophone(const avm1::ScriptObject* object);
    // -1 is the default microphone. An instance of the same index and default state that
    // is still available is reused; an index outside the devices gives null.
    MicrophoneInstance* getMicrophone(int32_t index);
    std::vector<std::string> names();
    int32_t deviceCount();
    // "defaultmicrophone" of the settings when it names a device, else the platform's.
    int32_t defaultIndex();
    // -1 names the default microphone.
    std::string nameOf(int32_t index);
    bool isSupported() { return deviceCount() > 0; }
    void refresh();
    void markAllUnavailable();
    void processFrame();
    void clear();

    // The loopback slot of a movie (any key the caller's movie gives): `on` makes the
    // instance the movie's loopback source, replacing another one; off clears the slot.
    void setLoopBack(const void* movie, MicrophoneInstance* instance, bool on);
    MicrophoneInstance* loopbackSource(const void* movie);
    MicrophoneLoopbackTarget* loopbackTarget(const void* movie);
    // How loopback outputs are made (tests choose the platform output).
    LiveAudioOptions loopbackOptions;

    const std::vector<std::unique_ptr<MicrophoneInstance>>& instances() const { return list; }

    // Every live manager of the process (for the enhanced switch).
    static std::vector<MicrophoneInstanceManager*> liveManagers();

private:
    struct LoopbackSlot {
        MicrophoneInstance* instance = nullptr;
        std::unique_ptr<MicrophoneLoopbackTarget> target;
    };
    void destroyInstance(MicrophoneInstance* instance);
    void dropLoopbacksOf(MicrophoneInstance* instance);

    CorePlayer& owner;
    MicrophoneDeviceList& deviceList;
    std::recursive_mutex lock;
    // Newest first.
    std::vector<std::unique_ptr<MicrophoneInstance>> list;
    std::map<const void*, LoopbackSlot> loopbackSlots;
    int32_t cachedCount = -1;
    int32_t cachedDefault = -1;
};

}  // namespace coreplayer
