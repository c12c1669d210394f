#pragma once
// Errors the shell shows the user. A fatal one ends the process with status 1 a
// quarter millisecond after the alert, from a one-shot timer of the current run loop,
// so the alert is up before the process goes.

#include <string>

namespace ios {

void errorWithTitle_message_fatal(const std::string& title, const std::string& message, bool fatal);
// The fatal error's timer: ends the process with status 1.
[[noreturn]] void _delayedExit();
[[noreturn]] void exitApplication(int status);

}  // namespace ios
