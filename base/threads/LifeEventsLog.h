#pragma once
// The thread layer's lines for the player's life-events log. The player installs the
// sink that writes them; without one they go nowhere.

namespace Zunder {

class LifeEventsLog {
public:
    virtual ~LifeEventsLog() = default;
    // One formatted line, with its own line end.
    virtual void writeLine(const char* line) = 0;
};

// Installs the sink (null: none). The caller keeps ownership and keeps it alive until
// it is replaced.
void setLifeEventsLog(LifeEventsLog* log);
LifeEventsLog* lifeEventsLog();

// Formats a line (at most 255 characters) for the installed sink, if any.
void writeLifeEvent(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace Zunder
