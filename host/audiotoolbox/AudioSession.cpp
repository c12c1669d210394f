#include "host/audiotoolbox/AudioSession.h"

#include <mutex>
#include <utility>
#include <vector>

namespace host {

namespace {

struct SessionState {
    std::mutex mutex;
    bool initialized = false;
    AudioSessionInterruptionListener interruption = nullptr;
    void* interruptionData = nullptr;
    std::vector<std::pair<AudioSessionPropertyListener, void*>> routeListeners;
};

SessionState& session() {
    static SessionState state;
    return state;
}

}  // namespace

OSStatus AudioSessionInitialize(void*, void*, AudioSessionInterruptionListener listener, void* clientData) {
    SessionState& state = session();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.initialized) return kAudioSessionAlreadyInitialized;
    state.initialized = true;
    state.interruption = listener;
    state.interruptionData = clientData;
    return noErr;
}

OSStatus AudioSessionAddPropertyListener(uint32_t property, AudioSessionPropertyListener listener,
                                         void* clientData) {
    SessionState& state = session();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.initialized) return kAudioSessionNotInitialized;
    if (property != kAudioSessionProperty_AudioRouteChange || !listener)
        return kAudioQueueErr_InvalidProperty;
    state.routeListeners.emplace_back(listener, clientData);
    return noErr;
}

void postAudioSessionInterruption(uint32_t interruptionState) {
    AudioSessionInterruptionListener listener;
    void* data;
    {
        std::lock_guard<std::mutex> lock(session().mutex);
        listener = session().interruption;
        data = session().interruptionData;
    }
    if (listener) listener(data, interruptionState);
}

void postAudioSessionRouteChange(int32_t reason) {
    std::vector<std::pair<AudioSessionPropertyListener, void*>> listeners;
    {
        std::lock_guard<std::mutex> lock(session().mutex);
        listeners = session().routeListeners;
    }
    const AudioSessionRouteChangeInfo info{{kAudioSession_RouteChangeKey_Reason, reason}};
    for (const auto& [listener, data] : listeners)
        listener(data, kAudioSessionProperty_AudioRouteChange, sizeof info, &info);
}

void resetAudioSession() {
    std::lock_guard<std::mutex> lock(session().mutex);
    session().initialized = false;
    session().interruption = nullptr;
    session().interruptionData = nullptr;
    session().routeListeners.clear();
}

}  // namespace host
