#pragma once
// A player whose platform is the test, made directly or by `CoreGlobals::createPlayer`:
// its clock is a virtual clock, and the timers it is asked to start, the trace output,
// the alerts, the platform commands, the wakes of the main thread, the diagnostic log
// lines, the renders of its views and the stage resizes are recorded for the test to
// read. A test may give it localized strings by id, script the position of a streaming
// sound that the root movie's timeline plays, say whether the platform reports touch
// support, and run code once in every played frame.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/vmpi/ClockSource.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"

namespace playertest {

class TestPlayer : public coreplayer::CorePlayer {
public:
    struct Command {
        std::string command;
        std::string argument;
        bool operator==(const Command&) const = default;
    };

    explicit TestPlayer(Zunder::VirtualClock& clock, Zunder::GC* heap = nullptr,
                        coreplayer::CorePlayer* root = nullptr)
        : CorePlayer(heap, root), m_clock(clock) {}
    // The platform player `CoreGlobals::createPlayer` makes through `factory`.
    TestPlayer(Zunder::VirtualClock& clock, const coreplayer::PlayerCreation& creation)
        : CorePlayer(creation), m_clock(clock) {}
    static coreplayer::PlayerFactory factory(Zunder::VirtualClock& clock) {
        return
            [&clock](const coreplayer::PlayerCreation& creation) { return new TestPlayer(clock, creation); };
    }

    // Milliseconds of the virtual clock.
    int32_t getTimer() override { return int32_t(m_clock.monotonicNanos() / 1'000'000); }
    bool startTimer(int32_t interval, int32_t) override {
        timerIntervals.push_back(interval);
        timerRunning = true;
        return true;
    }
    void stopTimer() override { timerRunning = false; }
    void traceOutput(const char* text) override { traces.emplace_back(text); }
    void showAlert(const char* message) override { alerts.emplace_back(message); }
    void platformCommand(const char* command, const char* argument) override {
        commands.push_back({command, argument ? argument : ""});
    }
    void wakeMainThread() override { ++mainThreadWakes; }
    void writeDiagnosticLog(int index, const std::string& line) override {
        diagnosticLines.push_back({index, line});
        CorePlayer::writeDiagnosticLog(index, line);
    }
    coreplayer::ScriptThread* findStreamSyncTimeline(
        coreplayer::FrameClock::StreamPosition& position) override {
        if (!scriptedStream) return CorePlayer::findStreamSyncTimeline(position);
        position = *scriptedStream;
        return rootMovie;
    }
    void renderViews() override {
        ++viewRenders;
        CorePlayer::renderViews();
    }
    bool platformReportsTouchSupport() override { return touchSupport; }
    void stageResized(coreplayer::DisplayList& list) override {
        ++stageResizes;
        CorePlayer::stageResized(list);
    }
    std::string getLocalizedString(int32_t id) override {
        auto found = localizedStrings.find(id);
        return found == localizedStrings.end() ? std::string() : found->second;
    }
    void perFrameHook() override {
        if (onFrame) onFrame();
    }
    // Runs `beforeDestroy` (while the player is still whole) and sets `*destroyed`.
    void destroy() override {
        if (beforeDestroy) beforeDestroy();
        if (destroyed) *destroyed = true;
        CorePlayer::destroy();
    }

    std::vector<int32_t> timerIntervals;
    bool timerRunning = false;
    std::vector<std::string> traces;
    std::vector<std::string> alerts;
    std::vector<Command> commands;
    int mainThreadWakes = 0;
    struct DiagnosticLine {
        int index;
        std::string text;
        bool operator==(const DiagnosticLine&) const = default;
    };
    std::vector<DiagnosticLine> diagnosticLines;
    std::optional<coreplayer::FrameClock::StreamPosition> scriptedStream;
    int viewRenders = 0;
    int stageResizes = 0;
    std::map<int32_t, std::string> localizedStrings;
    bool touchSupport = false;
    std::function<void()> onFrame;
    std::function<void()> beforeDestroy;
    bool* destroyed = nullptr;

private:
    Zunder::VirtualClock& m_clock;
};

}  // namespace playertest
