/*
 * Builds log paths through getLogDirectory, which creates the folder on the way, so a failure
 * there reaches the callers as null or false. Text is written through a stream that lives for one
 * writeLogFile call, whereas the trace log is set up by redirecting standard error. Trace lines
 * take a separate route, to the debugger and the player's traceOutput.
 */
#include "player/globals/LogFiles.h"

#include <cstring>
#include <string>

#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerDebugger.h"
#include "player/globals/CoreGlobals.h"

namespace coreplayer {

namespace {

// Indexed by DiagnosticLog, so the order must match the enum; the two reserved entries keep
// Instaback at index 8.
constexpr const char* kDiagnosticLogFileNames[kDiagnosticLogCount] = {
    "playerstats.txt",
    "extvideo.txt",
    "playerlifeevents.txt",
    "playerinstancemanagement.txt",
    "gpustats.txt",
    "memorystats.txt",
    "reserved",
    "reserved",
    "instaback.txt",
};

constexpr const char kLeakedBytesPrefix[] = "Leaked bytes: ";

bool logFilePath(FileManager& files, const char* name, Zunder::VantorFileString& path) {
    if (!getLogDirectory(files, path)) return false;
    path.appendComponent(name);
    return true;
}

}  // namespace

const char* diagnosticLogFileName(DiagnosticLog log) {
    return kDiagnosticLogFileNames[uint32_t(log)];
}

bool getLogDirectory(FileManager& files, Zunder::VantorFileString& directory) {
    // Emptied first, so the caller's earlier value is gone even when the call fails.
    directory.setEmpty();
    if (!files.getDocumentsDirectory(directory)) return false;
    directory.appendComponent("Logs");
    return files.createDirectory(directory.utf8(), true);
}

std::unique_ptr<FileStream> openLogFile(FileManager& files, const char* name, LogWrite mode) {
    Zunder::VantorFileString path;
    if (!logFilePath(files, name, path)) return nullptr;
    return files.open(path.utf8(),
                      mode == LogWrite::Truncate ? OpenMode::WriteTruncating : OpenMode::WriteAppending);
}

bool writeLogFile(FileManager& files, const char* name, const char* text, LogWrite mode) {
    const size_t length = std::strlen(text);
    // Checked before opening, so an empty append neither creates nor touches the file; an empty
    // truncating write goes on, because the opening is what empties it.
    if (mode == LogWrite::Append && length == 0) return false;
    std::unique_ptr<FileStream> file = openLogFile(files, name, mode);
    return file && file->write(text, length);
}

// Standard error is redirected only through the file manager: onto the host's trace log
// file, whose folder is made first, or onto a file of the log directory; when the log
// directory cannot be made nothing is redirected.
void openLogsNamedByMmCfg(CoreGlobals& globals, FileManager& files) {
    if (globals.errorReportingEnable || globals.traceOutputFileEnable) {
        Zunder::VantorFileString path;
        // With the flag set but no host path, the other branch runs and still appends, since it
        // passes the flag on as the second argument.
        if (globals.hostTraceFlag && !globals.hostLogPath.isEmpty()) {
            path = globals.hostLogPath;
            files.createParentDirectory(path.utf8());
            files.redirectStandardError(path.utf8(), true);
        } else {
            const char* name =
                globals.traceOutputFileName.empty() ? kTraceLogName : globals.traceOutputFileName.c_str();
            if (logFilePath(files, name, path))
                files.redirectStandardError(path.utf8(), globals.hostTraceFlag != 0);
        }
    }
    if (globals.policyFileLog && !globals.policyFileLogAppend)
        writeLogFile(files, kPolicyFileLogName, "", LogWrite::Truncate);
}

void writeTraceLine(CorePlayer& player, const char* line) {
    // Comes ahead of the settings check, so the debugger gets the line even when both settings are
    // off or globals is null.
    if (CorePlayerDebugger* debugging = player.existingDebugger()) debugging->debugger().trace(line);
    const CoreGlobals* globals = player.globals();
    if (!globals || !(globals->errorReportingEnable || globals->traceOutputFileEnable)) return;
    const std::string text = std::string(line) + "\n";
    player.traceOutput(text.c_str());
}

// A count of 2048 gives "Leaked bytes: 2048"; when writing the prefix fails, the digits are not
// attempted.
bool writeLeakedBytes(FileStream& file, uint64_t bytes) {
    const std::string digits = std::to_string(bytes);
    return file.write(kLeakedBytesPrefix, std::strlen(kLeakedBytesPrefix)) &&
           file.write(digits.data(), digits.size());
}

}  // namespace coreplayer
