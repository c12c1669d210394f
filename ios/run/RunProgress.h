#pragma once
// The line that tells a person at a terminal how far a long headless run has come: the
// frames presented against the run's frames, and the game's time against the length of
// its touch script. It is written over itself in place (a carriage return before each
// update) at most every half second of the game's time, and cleared at the end, so the
// run's own lines follow on a clean line. When the output is no terminal (a file, a
// pipe) nothing at all is written.

#include <cstdint>
#include <cstdio>
#include <string>

namespace ios {

class RunProgressLine {
public:
    // `scriptSeconds` is the time of the touch script's last event; 0 without a script.
    RunProgressLine(std::FILE* output, bool shown, int64_t frames, double scriptSeconds);
    ~RunProgressLine() { clear(); }
    RunProgressLine(const RunProgressLine&) = delete;
    RunProgressLine& operator=(const RunProgressLine&) = delete;

    static bool isTerminal(std::FILE* output);

    void update(int64_t presented, double gameSeconds);
    // Blanks the line, once something was written on it.
    void clear();

    // The words of the line.
    static std::string text(int64_t presented, int64_t frames, double gameSeconds, double scriptSeconds);

private:
    static constexpr double kUpdateSeconds = 0.5;

    std::FILE* m_output;
    bool m_shown;
    int64_t m_frames;
    double m_scriptSeconds;
    int64_t m_lastStep = -1;
    size_t m_written = 0;  // the length of the line on the terminal
};

}  // namespace ios
