#pragma once
// The system log. Every message is kept in one process-wide capture, in the order
// logged, so tests and runs read what the engine logged; `takeCapturedLog` empties it.
// Each also goes to standard error, ended by a line feed, unless a run that keeps the log
// in a file of its own turned that off.

#include <string>
#include <vector>

namespace host {

void NSLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::vector<std::string> takeCapturedLog();

// A fault the user must hear of (data that could not be saved, say): logged as NSLog
// logs, and kept as well for the run that reports its faults; `takeLoggedFaults` empties
// that list.
void NSLogFault(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::vector<std::string> takeLoggedFaults();

// Whether messages go to standard error as well as to the capture; on until turned off.
void setLogEchoedToStandardError(bool echoed);

}  // namespace host
