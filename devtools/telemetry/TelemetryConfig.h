#pragma once
// Whether a player makes a telemetry session, where it connects, which captures the
// profiler may start and the password of detailed metrics. Telemetry is off unless an
// address is given: the defaults have no host.
//
// The settings come from ".telemetry.cfg" in the bundle, else "telemetry.cfg", else the
// process-wide defaults (which the application may fill at launch from the profiler's
// companion settings). A file that exists wins even when it sets nothing. File keys
// match as case-insensitive prefixes; `setKey` takes exact names.

#include <cstdint>
#include <string>

namespace coreplayer {

// Where the files come from: the player's bundle, or a test's table.
class TelemetryConfigFiles {
public:
    // False when the bundle has no such file (or it cannot be read); else its text.
    virtual bool readBundleFile(const char* name, std::string& text) = 0;

protected:
    ~TelemetryConfigFiles() = default;
};

struct TelemetryConfig {
    static constexpr uint32_t kDefaultPort = 7934;

    bool stage3DCaptureAllowed = false;
    bool displayObjectCapture = false;
    bool samplerAllowed = false;
    bool cpuCapture = false;
    bool scriptObjectAllocationTraces = false;
    bool allGCAllocationTraces = false;
    uint32_t gcAllocationTracesThreshold = 1024;
    std::string host;
    uint32_t port = kDefaultPort;
    std::string password;

    bool hasAddress() const { return !host.empty(); }

    // Applies one pair under its exact key name; unknown keys and null texts change
    // nothing.
    void setKey(const char* key, const char* value);
    // One line of a file, from its first letter to its end.
    void parseLine(const char* line, const char* end);
    // Every line of a file's text: keys start at a line's first letter, '#' before it
    // makes a comment.
    void parseText(const std::string& text);
    // Host, or host and port; false (nothing stored) for a value that is rejected.
    bool parseAddress(const char* value);

    // Fills the record from the bundle files, or else from the defaults.
    void load(TelemetryConfigFiles& files);

    // The process-wide defaults, made on first use.
    static TelemetryConfig& defaults();
    static void releaseDefaults();
};

// True for exactly "1", "true", "yes" and "on".
bool parseConfigBool(const char* value);
// "standby" allows a capture the profiler starts; otherwise as parseConfigBool.
bool parseStandbyFlag(const char* value);

}  // namespace coreplayer
