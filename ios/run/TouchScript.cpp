#include "ios/run/TouchScript.h"

#include <sstream>

#include "host/uikit/UIApplication.h"
#include "host/uikit/UIWindow.h"

namespace ios {

namespace {

bool phaseNamed(const std::string& name, TouchScriptEvent::Phase& phase) {
    using Phase = TouchScriptEvent::Phase;
    static const std::pair<const char*, Phase> kPhases[] = {
        {"began", Phase::Began},           {"moved", Phase::Moved},   {"ended", Phase::Ended},
        {"cancelled", Phase::Cancelled},   {"resign", Phase::Resign}, {"background", Phase::Background},
        {"foreground", Phase::Foreground}, {"active", Phase::Active}, {"terminate", Phase::Terminate}};
    for (const auto& [text, value] : kPhases)
        if (name == text) {
            phase = value;
            return true;
        }
    return false;
}

}  // namespace

std::vector<TouchScriptEvent> parseTouchScript(const std::string& text) {
    std::vector<TouchScriptEvent> events;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        std::istringstream fields(line);
        TouchScriptEvent event;
        std::string phase, rest;
        const bool named = (fields >> event.time >> phase) && phaseNamed(phase, event.phase);
        const bool complete = named &&
                              (event.isLifecycleStep() || (fields >> event.id >> event.x >> event.y)) &&
                              !(fields >> rest);
        if (!complete || event.time < 0)
            throw std::runtime_error("touch script line " + std::to_string(number) +
                                     ": expected TIME PHASE ID X Y or TIME STEP, found \"" + line + "\"");
        events.push_back(event);
    }
    return events;
}

void TouchScriptPlayer::play(const TouchScriptEvent& event) {
    using Phase = TouchScriptEvent::Phase;
    if (event.isLifecycleStep()) return playLifecycleStep(event.phase);
    host::UITouchInjection& injection = m_window->touchInjection();
    const host::CGPoint point{event.x, event.y};
    if (event.phase == Phase::Began) {
        const host::UITouchSet began = injection.begin({point});
        if (!began.empty()) m_touches[event.id] = began.front();
        return;
    }
    const auto found = m_touches.find(event.id);
    if (found == m_touches.end()) return;
    const std::shared_ptr<host::UITouch> touch = found->second;
    switch (event.phase) {
        case Phase::Moved:
            injection.move({{touch, point}});
            break;
        case Phase::Ended:
            injection.end({{touch, point}});
            m_touches.erase(found);
            break;
        case Phase::Cancelled:
            injection.cancel({touch});
            m_touches.erase(found);
            break;
        default:
            break;
    }
}

void TouchScriptPlayer::playLifecycleStep(TouchScriptEvent::Phase step) {
    using Phase = TouchScriptEvent::Phase;
    host::UIApplication& application = host::UIApplication::sharedApplication();
    switch (step) {
        case Phase::Resign:
            return application.resignActive();
        case Phase::Background:
            return application.enterBackground();
        case Phase::Foreground:
            return application.enterForeground();
        case Phase::Active:
            return application.becomeActive();
        case Phase::Terminate:
            return application.terminate();
        default:
            return;
    }
}

}  // namespace ios
