/*
 * Keeps one status line up to date on a stream by rewriting it in place. `update` turns game time
 * into half-second steps, draws only when the step changes and remembers the widest line drawn,
 * which `clear` then uses to blank it.
 */
#include "ios/run/RunProgress.h"

#include <unistd.h>

#include <cmath>

namespace ios {

RunProgressLine::RunProgressLine(std::FILE* output, bool shown, int64_t frames, double scriptSeconds)
    : m_output(output), m_shown(shown), m_frames(frames), m_scriptSeconds(scriptSeconds) {}

bool RunProgressLine::isTerminal(std::FILE* output) {
    return ::isatty(::fileno(output)) == 1;
}

std::string RunProgressLine::text(int64_t presented, int64_t frames, double gameSeconds,
                                  double scriptSeconds) {
    char line[128];
    if (scriptSeconds > 0)
        std::snprintf(line, sizeof line, "frame %lld of %lld, %.1f s of the script's %.1f s",
                      static_cast<long long>(presented), static_cast<long long>(frames), gameSeconds,
                      scriptSeconds);
    else
        std::snprintf(line, sizeof line, "frame %lld of %lld, %.1f s", static_cast<long long>(presented),
                      static_cast<long long>(frames), gameSeconds);
    return line;
}

void RunProgressLine::update(int64_t presented, double gameSeconds) {
    if (!m_shown) return;
    // With steps of 0.5 s, 1.7 s falls in step 3 and nothing more is drawn until 2.0 s. The last
    // step starts at -1, so an update at time 0 draws at once.
    const int64_t step = int64_t(std::floor(gameSeconds / kUpdateSeconds));
    if (step == m_lastStep) return;
    m_lastStep = step;
    const std::string line = text(presented, m_frames, gameSeconds, m_scriptSeconds);
    // A shorter line than the last one blanks the rest of it.
    std::fprintf(m_output, "\r%s%*s", line.c_str(),
                 int(m_written > line.size() ? m_written - line.size() : 0), "");
    std::fflush(m_output);
    // Keeps the widest length, not the latest: after lines of 40 and 38 characters it stays 40.
    m_written = line.size() > m_written ? line.size() : m_written;
}

void RunProgressLine::clear() {
    if (!m_shown || m_written == 0) return;
    std::fprintf(m_output, "\r%*s\r", int(m_written), "");
    std::fflush(m_output);
    // Zero makes a second call, such as the destructor's, write nothing.
    m_written = 0;
}

}  // namespace ios
