/*
 * Turns configuration text into a settings record. load() takes the first bundle file it can read
 * and passes it to parseText, which splits it into lines; parseLine finds the key and trims the
 * value, and setKey converts and stores it. Later lines overwrite earlier ones. Without a readable
 * file, the process-wide record is copied, if one has been made.
 */
#include "devtools/telemetry/TelemetryConfig.h"

#include <cstring>
#include <memory>

namespace coreplayer {

namespace {

// The file keys in the order a line is tested against them; the threshold is not one.
const char* const kFileKeys[] = {"TelemetryAddress",
                                 "TelemetryPassword",
                                 "SamplerEnabled",
                                 "Stage3DCapture",
                                 "DisplayObjectCapture",
                                 "CPUCapture",
                                 "ScriptObjectAllocationTraces",
                                 "AllGCAllocationTraces"};

// Optional '-', then digits up to the first non-digit; no digit gives 0.
int64_t parseConfigNumber(const char* text) {
    bool negative = false;
    if (*text == '-') {
        negative = true;
        ++text;
    }
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // Pins large numbers just above 32 bits, so that a long run of digits cannot overflow the
        // accumulator and still fails the port's range check.
        if (value > 0xFFFFFFFFLL) value = 0x100000000LL;
    }
    return negative ? -value : value;
}

bool startsWithIgnoringCase(const char* line, const char* end, const char* key) {
    for (; *key; ++key, ++line) {
        // The line ends at `end`, not at a null character, so the bound is tested before each
        // read.
        if (line >= end) return false;
        char c = *line;
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        char k = *key;
        if (k >= 'a' && k <= 'z') k = char(k - 'a' + 'A');
        if (c != k) return false;
    }
    return true;
}

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Stays null until defaults() is first called, which lets load() tell whether a process-wide
// record exists.
std::unique_ptr<TelemetryConfig>& defaultRecord() {
    static std::unique_ptr<TelemetryConfig> record;
    return record;
}

}  // namespace

bool parseConfigBool(const char* value) {
    if (!value) return false;
    for (const char* word : {"1", "true", "yes", "on"})
        if (std::strcmp(value, word) == 0) return true;
    return false;
}

bool parseStandbyFlag(const char* value) {
    return value && (std::strcmp(value, "standby") == 0 || parseConfigBool(value));
}

// "localhost:8000" sets both parts, while "localhost" alone leaves the port as it was.
bool TelemetryConfig::parseAddress(const char* value) {
    if (!value || !*value) return false;
    const char* colon = std::strchr(value, ':');
    if (!colon) {
        host = value;
        return true;
    }
    // A second colon is refused, which rules out IPv6 literals, and so is an empty host as in
    // ":80".
    if (std::strchr(colon + 1, ':') || colon == value) return false;
    const int64_t number = parseConfigNumber(colon + 1);
    // Both fields are assigned only after this check, so a rejected value leaves the previous
    // address whole. A colon with no digits after it parses as 0 and is refused here.
    if (number <= 0 || number > 65535) return false;
    port = uint32_t(number);
    host.assign(value, colon);
    return true;
}

// Key names are case-sensitive here. A rejected address is ignored silently and the earlier one
// stays.
void TelemetryConfig::setKey(const char* key, const char* value) {
    if (!key || !value) return;
    if (std::strcmp(key, "TelemetryAddress") == 0)
        parseAddress(value);
    else if (std::strcmp(key, "TelemetryPassword") == 0)
        password = value;
    else if (std::strcmp(key, "SamplerEnabled") == 0)
        samplerAllowed = parseStandbyFlag(value);
    else if (std::strcmp(key, "Stage3DCapture") == 0)
        stage3DCaptureAllowed = parseStandbyFlag(value);
    else if (std::strcmp(key, "DisplayObjectCapture") == 0)
        displayObjectCapture = parseConfigBool(value);
    else if (std::strcmp(key, "CPUCapture") == 0)
        cpuCapture = parseConfigBool(value);
    else if (std::strcmp(key, "ScriptObjectAllocationTraces") == 0)
        scriptObjectAllocationTraces = parseConfigBool(value);
    else if (std::strcmp(key, "AllGCAllocationTraces") == 0)
        allGCAllocationTraces = parseConfigBool(value);
    else if (std::strcmp(key, "GCAllocationTracesThreshold") == 0)
        gcAllocationTracesThreshold = uint32_t(parseConfigNumber(value));
}

void TelemetryConfig::parseLine(const char* line, const char* end) {
    for (const char* key : kFileKeys) {
        if (!startsWithIgnoringCase(line, end, key)) continue;
        // Any mix of spaces and '=' separates key and value, and trailing spaces are cut:
        // "cpucapture = on " yields "on".
        const char* value = line + std::strlen(key);
        while (value < end && (*value == ' ' || *value == '=')) ++value;
        const char* valueEnd = value;
        while (valueEnd < end && *valueEnd != '\r' && *valueEnd != '\n') ++valueEnd;
        while (valueEnd > value && valueEnd[-1] == ' ') --valueEnd;
        // Passes the table's spelling of the key, not the line's, because setKey compares exactly.
        // The copy supplies the terminating null.
        setKey(key, std::string(value, valueEnd).c_str());
        return;
    }
}

void TelemetryConfig::parseText(const std::string& text) {
    const char* cursor = text.data();
    const char* end = cursor + text.size();
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) cursor += 3;
    while (cursor < end) {
        const char* lineEnd = cursor;
        while (lineEnd < end && *lineEnd != '\r' && *lineEnd != '\n') ++lineEnd;
        const char* start = cursor;
        while (start < lineEnd && !isAsciiLetter(*start) && *start != '#') ++start;
        // Only a '#' ahead of the first letter makes a comment. In "CPUCapture=on # x" it belongs
        // to the value, "on # x", which reads as false.
        if (start < lineEnd && *start != '#') parseLine(start, lineEnd);
        // Steps over one line-end character; "\r\n" therefore yields an extra empty line, which is
        // ignored.
        cursor = lineEnd < end ? lineEnd + 1 : end;
    }
}

// A file changes only the keys it names, and the other fields keep their current values; the
// fallback replaces the whole record.
void TelemetryConfig::load(TelemetryConfigFiles& files) {
    std::string text;
    for (const char* name : {".telemetry.cfg", "telemetry.cfg"})
        if (files.readBundleFile(name, text)) {
            parseText(text);
            return;
        }
    if (defaultRecord()) *this = *defaultRecord();
}

// The reference is valid until releaseDefaults(); a later call makes a new record with the initial
// values.
TelemetryConfig& TelemetryConfig::defaults() {
    std::unique_ptr<TelemetryConfig>& record = defaultRecord();
    if (!record) record = std::make_unique<TelemetryConfig>();
    return *record;
}

void TelemetryConfig::releaseDefaults() {
    defaultRecord().reset();
}

}  // namespace coreplayer
