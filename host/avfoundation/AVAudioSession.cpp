#include "host/avfoundation/AVAudioSession.h"

#include <algorithm>
#include <utility>

namespace host {

AVAudioSession& AVAudioSession::sharedInstance() {
    static AVAudioSession session;
    return session;
}

bool AVAudioSession::answer(const std::string& selector, const std::string& category, uint32_t value,
                            NSError* error) {
    m_calls.push_back({selector, category, value});
    auto failing = std::find(m_failing.begin(), m_failing.end(), selector);
    if (failing == m_failing.end()) return true;
    m_failing.erase(failing);
    if (error) *error = NSError{NSError::Domain::Other, -50};
    return false;
}

bool AVAudioSession::setCategory_error(const std::string& category, NSError* error) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!answer("setCategory:error:", category, 0, error)) return false;
    m_category = category;
    m_options = 0;
    return true;
}

bool AVAudioSession::setCategory_withOptions_error(const std::string& category, uint32_t options,
                                                   NSError* error) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!answer("setCategory:withOptions:error:", category, options, error)) return false;
    m_category = category;
    m_options = options;
    return true;
}

bool AVAudioSession::setActive_error(bool active, NSError* error) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!answer("setActive:error:", "", active, error)) return false;
    m_active = active;
    return true;
}

bool AVAudioSession::setActive_withOptions_error(bool active, uint32_t options, NSError* error) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!answer("setActive:withOptions:error:", "", active | (options << 1), error)) return false;
    m_active = active;
    return true;
}

bool AVAudioSession::overrideOutputAudioPort_error(AVAudioSessionPortOverride port, NSError* error) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!answer("overrideOutputAudioPort:error:", "", port, error)) return false;
    m_override = port;
    return true;
}

std::string AVAudioSession::category() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_category;
}

uint32_t AVAudioSession::categoryOptions() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_options;
}

bool AVAudioSession::isActive() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_active;
}

AVAudioSessionPortOverride AVAudioSession::portOverride() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_override;
}

AVAudioSessionRouteDescription AVAudioSession::currentRoute() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    AVAudioSessionRouteDescription route = m_route;
    if (m_override == AVAudioSessionPortOverrideSpeaker) route.outputs = {{AVAudioSessionPortBuiltInSpeaker}};
    return route;
}

void AVAudioSession::setCurrentRoute(AVAudioSessionRouteDescription route) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_route = std::move(route);
}

void AVAudioSession::failNext(const std::string& selector) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failing.push_back(selector);
}

std::vector<AVAudioSession::Call> AVAudioSession::calls() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

void AVAudioSession::reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_category = AVAudioSessionCategorySoloAmbient;
    m_options = 0;
    m_active = false;
    m_override = AVAudioSessionPortOverrideNone;
    m_route = {{{AVAudioSessionPortBuiltInMic}}, {{AVAudioSessionPortBuiltInSpeaker}}};
    m_failing.clear();
    m_calls.clear();
}

}  // namespace host
