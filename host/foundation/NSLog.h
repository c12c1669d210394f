#pragma once
// The system log. Every message goes to standard error, ended by a line feed, and is
// also kept in one process-wide capture, in the order logged, so tests read what the
// engine logged; `takeCapturedLog` empties it.

#include <string>
#include <vector>

namespace host {

void NSLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::vector<std::string> takeCapturedLog();

}  // namespace host
