#pragma once
// The files the player writes as logs, all directly inside the log directory (the
// container's Documents folder followed by "Logs", made when missing): the trace log,
// the policy-file log, the leak report and the diagnostic logs. Every name is the
// player's own or a configured trace-log name that `isPlainLogFileName` accepted, so no
// log is written outside the log directory, except the trace log a host names by its
// own path (`CoreGlobals::hostLogPath`).
//
// Diagnostic logs are selected by a `DiagnosticLog` index and enabled by the bit of
// that index in the settings' `enableFileLogging` mask (`CoreGlobals::writeDiagnosticLog`).

#include <cstdint>

#include "base/text/VantorFileString.h"
#include "player/globals/FileManager.h"

namespace coreplayer {

class CoreGlobals;
class CorePlayer;

constexpr const char kTraceLogName[] = "vantorlog.txt";
constexpr const char kPolicyFileLogName[] = "policyfiles.txt";
constexpr const char kLeakReportName[] = "leaks.txt";

enum class DiagnosticLog : uint32_t {
    PlayerStats,
    ExtVideo,
    PlayerLifeEvents,
    PlayerInstanceManagement,
    GpuStats,
    MemoryStats,
    Reserved6,
    Reserved7,
    Instaback,
};
constexpr uint32_t kDiagnosticLogCount = 9;
// Bit 8 of the mask is never set from the configuration.
constexpr uint32_t diagnosticLogBit(DiagnosticLog log) {
    return 1u << uint32_t(log);
}
const char* diagnosticLogFileName(DiagnosticLog log);

// How `writeLogFile` opens its file.
enum class LogWrite { Append, Truncate };

// Documents + "Logs", created with its parents; false when the container has no
// Documents folder or the directory cannot be made.
bool getLogDirectory(FileManager& files, Zunder::VantorFileString& directory);
// Writes the text into the named file of the log directory. Truncating, an empty text
// leaves an empty file; appending, an empty text writes nothing and answers false.
bool writeLogFile(FileManager& files, const char* name, const char* text, LogWrite mode);
// Opens the named file of the log directory for writing; null when it cannot be opened.
std::unique_ptr<FileStream> openLogFile(FileManager& files, const char* name, LogWrite mode);

// After mm.cfg is read: with ErrorReportingEnable or TraceOutputFileEnable, standard
// error goes to the trace log: while the host trace flag is set, the host log path
// when it is not empty; else the log directory's file of the configured name, else
// kTraceLogName. It is appended while the host trace flag is set and truncated
// otherwise; with PolicyFileLog and
// without PolicyFileLogAppend, the policy-file log starts empty.
void openLogsNamedByMmCfg(CoreGlobals& globals, FileManager& files);

// One complete trace line, without its newline: it reaches the platform's `traceOutput`
// with a newline when ErrorReportingEnable or TraceOutputFileEnable is set, and to the
// player's debugger in every case (sent when a client is connected). There is no
// telemetry to send it to.
void writeTraceLine(CorePlayer& player, const char* line);

// "Leaked bytes: " and the count in decimal, no newline; false when a write is short.
bool writeLeakedBytes(FileStream& file, uint64_t bytes);

}  // namespace coreplayer
