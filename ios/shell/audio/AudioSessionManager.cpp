/*
 * Keeps one process-wide set of audio state and derives the session's category and speaker
 * override from it. The setters for playback mode and speakerphone only store a value; it takes
 * effect when the caller then sets the category and calls applySpeakerRoute. The capture count
 * steers both: while it is above zero the category stays put and media sound may be forced to the
 * speaker, and the endCapture that brings it to zero sets the category again from the stored mode.
 * System callbacks come in through forwardInterruption and routeChanged and work on the same
 * state.
 */
#include "ios/shell/audio/AudioSessionManager.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include "host/audiotoolbox/AudioSession.h"
#include "host/avfoundation/AVAudioSession.h"
#include "host/uikit/UIDevice.h"

namespace ios {

namespace {

using coreplayer::SoundPlaybackMode;

struct SessionRules {
    std::atomic<bool> sessionInitialized{false};
    std::atomic<bool> routeListenerAdded{false};
    std::atomic<bool> headphonesConnected{false};
    std::atomic<int32_t> activeCaptureCount{0};
    std::atomic<SoundPlaybackMode> playbackMode{SoundPlaybackMode::kMedia};
    std::atomic<bool> useSpeakerphoneForVoice{false};
    std::mutex listenersMutex;
    std::vector<std::pair<AudioSessionManager::InterruptionListener, void*>> listeners;
};

// Built on first use, which C++ makes thread-safe, so a callback and the main thread share one
// instance whichever comes first.
SessionRules& rules() {
    static SessionRules state;
    return state;
}

void forwardInterruption(void*, uint32_t interruptionState) {
    // The list is copied so that a listener may unregister while it is being called. Removal takes
    // listenersMutex, which is not recursive, and would shift the vector under the loop.
    // IosSoundOutput does this when its queue cannot be restarted and it stops itself.
    std::vector<std::pair<AudioSessionManager::InterruptionListener, void*>> listeners;
    {
        std::lock_guard<std::mutex> lock(rules().listenersMutex);
        listeners = rules().listeners;
    }
    for (const auto& [listener, clientData] : listeners) listener(clientData, interruptionState);
}

void routeChanged(void*, uint32_t, uint32_t, const void* data) {
    const auto& info = *static_cast<const host::AudioSessionRouteChangeInfo*>(data);
    auto reason = info.find(host::kAudioSession_RouteChangeKey_Reason);
    // Reasons other than a device coming or going leave the headphone flag as it is, but the
    // speaker rule is applied again for every route change.
    if (reason != info.end()) {
        if (reason->second == int32_t(host::kAudioSessionRouteChangeReason_OldDeviceUnavailable))
            rules().headphonesConnected = false;
        else if (reason->second == int32_t(host::kAudioSessionRouteChangeReason_NewDeviceAvailable))
            rules().headphonesConnected = true;
    }
    AudioSessionManager::applySpeakerRoute();
}

bool routeHasHeadphones() {
    const auto outputs = host::AVAudioSession::sharedInstance().currentRoute().outputs;
    return std::any_of(outputs.begin(), outputs.end(),
                       [](const auto& port) { return port.portType == host::AVAudioSessionPortHeadphones; });
}

}  // namespace

host::OSStatus AudioSessionManager::initializeAudioSession() {
    if (rules().sessionInitialized) return host::noErr;
    const host::OSStatus status =
        host::AudioSessionInitialize(nullptr, nullptr, forwardInterruption, nullptr);
    // A session that is already initialised counts as success. On other failures the flag stays
    // false, so a later call tries again.
    if (status != host::noErr && status != host::kAudioSessionAlreadyInitialized) return status;
    rules().sessionInitialized = true;
    rules().headphonesConnected = routeHasHeadphones();
    setAudioCategory(host::AVAudioSessionCategoryPlayAndRecord);
    setAudioCategory(host::AVAudioSessionCategoryPlayback);
    return host::noErr;
}

bool AudioSessionManager::sessionInitialized() {
    return rules().sessionInitialized;
}

int AudioSessionManager::setAudioCategory(const std::string& category) {
    // Changing the category would disturb the recording, so only the speaker route is brought up
    // to date. The category wanted by the stored mode is set later by endCapture.
    if (captureActive()) {
        applySpeakerRoute();
        return 0;
    }
    host::AVAudioSession& session = host::AVAudioSession::sharedInstance();
    if (!session.setCategory_error(category, nullptr)) return 1;
    if (category == host::AVAudioSessionCategoryPlayAndRecord ||
        category == host::AVAudioSessionCategoryPlayback) {
        const bool mixing = session.setCategory_withOptions_error(
            category, host::AVAudioSessionCategoryOptionMixWithOthers, nullptr);
        // Playback is finished once mixing with other sound is accepted. The Bluetooth options
        // below are reached by Playback only when mixing was refused, and by the other categories
        // in either case.
        if (mixing && category == host::AVAudioSessionCategoryPlayback) return 1;
    }
    bool last = session.setCategory_withOptions_error(
        category, host::AVAudioSessionCategoryOptionAllowBluetooth, nullptr);
    // strtod reads the leading number, so "10.3.1" gives 10.3 and passes, while "9.3" does not.
    // The A2DP option exists from iOS 10 on, and its result then replaces that of the plain
    // Bluetooth option.
    if (std::strtod(host::UIDevice::currentDevice().systemVersion().c_str(), nullptr) >= 10.0)
        last = session.setCategory_withOptions_error(
            category, host::AVAudioSessionCategoryOptionAllowBluetoothA2DP, nullptr);
    if (!last) {
        applySpeakerRoute();
        return 0;
    }
    return 1;
}

const std::string& AudioSessionManager::categoryForMode(SoundPlaybackMode mode) {
    switch (mode) {
        case SoundPlaybackMode::kVoice:
            return host::AVAudioSessionCategoryPlayAndRecord;
        case SoundPlaybackMode::kAmbient:
            return host::AVAudioSessionCategoryAmbient;
        case SoundPlaybackMode::kMedia:
            // Media shares the return below the switch, so a value outside the enum also gets
            // Playback.
            break;
    }
    return host::AVAudioSessionCategoryPlayback;
}

// Works out which output the current state calls for, then overrides the port only if the route
// differs. For example, in media mode with one microphone recording, no headphones and the
// earpiece as first output, it asks for the speaker. With headphones connected it asks for
// nothing.
void AudioSessionManager::applySpeakerRoute() {
    enum class Wanted { kNothing, kSpeaker, kNone };
    Wanted wanted = Wanted::kNothing;
    switch (playbackMode()) {
        case SoundPlaybackMode::kMedia:
        case SoundPlaybackMode::kAmbient:
            if (captureActive() && !headphonesConnected()) wanted = Wanted::kSpeaker;
            break;
        case SoundPlaybackMode::kVoice:
            // Voice mode always takes a side: with the switch off an earlier speaker override has
            // to be withdrawn, which kNothing would leave in place.
            wanted = useSpeakerphoneForVoice() ? Wanted::kSpeaker : Wanted::kNone;
            break;
    }
    if (wanted == Wanted::kNothing) return;
    host::AVAudioSession& session = host::AVAudioSession::sharedInstance();
    const auto outputs = session.currentRoute().outputs;
    // An override changes the route itself, which leads back here through routeChanged. Comparing
    // with the present output ends that round. An empty route counts as not on the speaker.
    const bool onSpeaker =
        !outputs.empty() && outputs.front().portType == host::AVAudioSessionPortBuiltInSpeaker;
    if (wanted == Wanted::kSpeaker && !onSpeaker)
        session.overrideOutputAudioPort_error(host::AVAudioSessionPortOverrideSpeaker, nullptr);
    else if (wanted == Wanted::kNone && onSpeaker && !useSpeakerphoneForVoice())
        session.overrideOutputAudioPort_error(host::AVAudioSessionPortOverrideNone, nullptr);
}

void AudioSessionManager::addRouteChangeListener() {
    // The exchange lets just one caller register even if two arrive together. If registration
    // fails the flag is cleared again, so the next call can retry.
    if (rules().routeListenerAdded.exchange(true)) return;
    if (host::AudioSessionAddPropertyListener(host::kAudioSessionProperty_AudioRouteChange, routeChanged,
                                              nullptr) != host::noErr)
        rules().routeListenerAdded = false;
}

void AudioSessionManager::addInterruptionListener(InterruptionListener listener, void* clientData) {
    std::lock_guard<std::mutex> lock(rules().listenersMutex);
    rules().listeners.emplace_back(listener, clientData);
}

void AudioSessionManager::removeInterruptionListener(InterruptionListener listener, void* clientData) {
    std::lock_guard<std::mutex> lock(rules().listenersMutex);
    auto& listeners = rules().listeners;
    // Both the function and its client data must match, since several outputs may register the
    // same function. A pair added twice needs two removals, and an unknown pair changes nothing.
    auto found = std::find(listeners.begin(), listeners.end(), std::make_pair(listener, clientData));
    if (found != listeners.end()) listeners.erase(found);
}

uint32_t AudioSessionManager::interruptionListenerCount() {
    std::lock_guard<std::mutex> lock(rules().listenersMutex);
    return uint32_t(rules().listeners.size());
}

void AudioSessionManager::setPlaybackMode(SoundPlaybackMode mode) {
    rules().playbackMode = mode;
}
SoundPlaybackMode AudioSessionManager::playbackMode() {
    return rules().playbackMode;
}
void AudioSessionManager::setUseSpeakerphoneForVoice(bool on) {
    rules().useSpeakerphoneForVoice = on;
}
bool AudioSessionManager::useSpeakerphoneForVoice() {
    return rules().useSpeakerphoneForVoice;
}
bool AudioSessionManager::headphonesConnected() {
    return rules().headphonesConnected;
}

void AudioSessionManager::beginCapture() {
    // Counted before the route is applied, because in media and ambient mode applySpeakerRoute
    // acts only while a capture is active.
    ++rules().activeCaptureCount;
    applySpeakerRoute();
}

void AudioSessionManager::endCapture() {
    int32_t before = rules().activeCaptureCount;
    // A failed exchange reloads `before`, so the loop retries with the current count and never
    // takes it below zero. From 2 it leaves 1 and `before` is 2; from 0 the loop is skipped.
    while (before > 0 && !rules().activeCaptureCount.compare_exchange_weak(before, before - 1)) {
    }
    // Only the call that went from 1 to 0 goes on. The count must already be zero here, or
    // setAudioCategory would still see a capture and leave the category alone.
    if (before != 1) return;
    // Voice mode keeps PlayAndRecord.
    const SoundPlaybackMode mode = playbackMode();
    if (mode != SoundPlaybackMode::kVoice) setAudioCategory(categoryForMode(mode));
}

bool AudioSessionManager::captureActive() {
    return rules().activeCaptureCount > 0;
}

void AudioSessionManager::resetForTesting() {
    SessionRules& state = rules();
    state.sessionInitialized = false;
    // With this flag cleared, the next addRouteChangeListener registers with the session again.
    state.routeListenerAdded = false;
    state.headphonesConnected = false;
    state.activeCaptureCount = 0;
    state.playbackMode = SoundPlaybackMode::kMedia;
    state.useSpeakerphoneForVoice = false;
    std::lock_guard<std::mutex> lock(state.listenersMutex);
    state.listeners.clear();
}

}  // namespace ios
