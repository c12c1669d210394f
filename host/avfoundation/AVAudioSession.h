#pragma once
// The shared audio session object as far as the shell uses it: the category with its
// options, activation, the current route's ports and the speaker override. It records
// every call it answers, in order, and a test can set the route (as the system would
// when headphones come or go) and make the next call of a selector fail.
//
// Invariant: the route reported is the route set, except that while the speaker
// override is on its outputs are the built-in speaker alone.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "host/foundation/NSError.h"

namespace host {

inline const std::string AVAudioSessionCategoryAmbient = "AVAudioSessionCategoryAmbient";
inline const std::string AVAudioSessionCategorySoloAmbient = "AVAudioSessionCategorySoloAmbient";
inline const std::string AVAudioSessionCategoryPlayback = "AVAudioSessionCategoryPlayback";
inline const std::string AVAudioSessionCategoryPlayAndRecord = "AVAudioSessionCategoryPlayAndRecord";

inline const std::string AVAudioSessionPortHeadphones = "Headphones";
inline const std::string AVAudioSessionPortBuiltInSpeaker = "Speaker";
inline const std::string AVAudioSessionPortBuiltInReceiver = "Receiver";
inline const std::string AVAudioSessionPortBuiltInMic = "MicrophoneBuiltIn";

enum AVAudioSessionCategoryOptions : uint32_t {
    AVAudioSessionCategoryOptionMixWithOthers = 0x1,
    AVAudioSessionCategoryOptionDuckOthers = 0x2,
    AVAudioSessionCategoryOptionAllowBluetooth = 0x4,
    AVAudioSessionCategoryOptionDefaultToSpeaker = 0x8,
    AVAudioSessionCategoryOptionAllowBluetoothA2DP = 0x20,
};

enum AVAudioSessionPortOverride : uint32_t {
    AVAudioSessionPortOverrideNone = 0,
    AVAudioSessionPortOverrideSpeaker = 0x73706b72,  // 'spkr'
};

struct AVAudioSessionPortDescription {
    std::string portType;
};

struct AVAudioSessionRouteDescription {
    std::vector<AVAudioSessionPortDescription> inputs;
    std::vector<AVAudioSessionPortDescription> outputs;
};

class AVAudioSession {
public:
    struct Call {
        std::string selector;
        std::string category;  // the category passed, or empty
        uint32_t value;        // the options, the active flag or the override
    };

    static AVAudioSession& sharedInstance();

    bool setCategory_error(const std::string& category, NSError* error);
    bool setCategory_withOptions_error(const std::string& category, uint32_t options, NSError* error);
    bool setActive_error(bool active, NSError* error);
    bool setActive_withOptions_error(bool active, uint32_t options, NSError* error);
    bool overrideOutputAudioPort_error(AVAudioSessionPortOverride port, NSError* error);

    std::string category() const;
    uint32_t categoryOptions() const;
    bool isActive() const;
    AVAudioSessionPortOverride portOverride() const;
    AVAudioSessionRouteDescription currentRoute() const;

    // The system's side, for tests.
    void setCurrentRoute(AVAudioSessionRouteDescription route);
    void failNext(const std::string& selector);
    std::vector<Call> calls() const;
    // Back to the state of a new process: Solo Ambient, inactive, the speaker as route.
    void reset();

private:
    AVAudioSession() { reset(); }
    // Records the call; false (with `error` set) when the selector was told to fail.
    bool answer(const std::string& selector, const std::string& category, uint32_t value, NSError* error);

    mutable std::mutex m_mutex;
    std::string m_category;
    uint32_t m_options = 0;
    bool m_active = false;
    AVAudioSessionPortOverride m_override = AVAudioSessionPortOverrideNone;
    AVAudioSessionRouteDescription m_route;
    std::vector<std::string> m_failing;
    std::vector<Call> m_calls;
};

}  // namespace host
