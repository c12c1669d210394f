#pragma once
// The process's audio session of the C interface, as far as the shell uses it: one
// initialisation with the interruption listener, and property listeners for route
// changes. A test plays the system's part with `postAudioSessionInterruption` and
// `postAudioSessionRouteChange`; `resetAudioSession` forgets everything.

#include <cstdint>
#include <map>
#include <string>

#include "host/audiotoolbox/AudioQueue.h"

namespace host {

constexpr OSStatus kAudioSessionAlreadyInitialized = 0x696e6974;         // 'init'
constexpr OSStatus kAudioSessionNotInitialized = 0x3f696e69;             // '?ini'
constexpr uint32_t kAudioSessionProperty_AudioRouteChange = 0x726f6368;  // 'roch'
constexpr uint32_t kAudioSessionBeginInterruption = 1;
constexpr uint32_t kAudioSessionEndInterruption = 0;
constexpr uint32_t kAudioSessionRouteChangeReason_NewDeviceAvailable = 1;
constexpr uint32_t kAudioSessionRouteChangeReason_OldDeviceUnavailable = 2;
// The key of the route-change reason in the listener's dictionary.
constexpr const char* kAudioSession_RouteChangeKey_Reason = "OutputDeviceDidChange_Reason";

// The dictionary a route-change listener receives: 32-bit numbers by key.
using AudioSessionRouteChangeInfo = std::map<std::string, int32_t>;

using AudioSessionInterruptionListener = void (*)(void* clientData, uint32_t interruptionState);
using AudioSessionPropertyListener = void (*)(void* clientData, uint32_t property, uint32_t dataSize,
                                              const void* data);

OSStatus AudioSessionInitialize(void* runLoop, void* runLoopMode, AudioSessionInterruptionListener listener,
                                void* clientData);
OSStatus AudioSessionAddPropertyListener(uint32_t property, AudioSessionPropertyListener listener,
                                         void* clientData);

void postAudioSessionInterruption(uint32_t interruptionState);
// Calls the route-change listeners with a dictionary holding `reason`.
void postAudioSessionRouteChange(int32_t reason);
void resetAudioSession();

}  // namespace host
