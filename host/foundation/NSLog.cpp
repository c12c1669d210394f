/*
 * Formats each message before taking the lock, then echoes and stores it under one lock, so
 * concurrent messages keep the same order in both places. A fault goes into two lists, which are
 * emptied independently.
 */
#include "host/foundation/NSLog.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <utility>

namespace host {

namespace {

std::mutex capturedLogLock;
bool logEchoed = true;  // under the lock
// The list is built at first use, so a message logged during static initialisation finds it ready.
std::vector<std::string>& capturedLog() {
    static std::vector<std::string> messages;
    return messages;
}
std::vector<std::string>& loggedFaults() {  // under the lock
    static std::vector<std::string> faults;
    return faults;
}

std::string formatted(const char* format, va_list arguments) {
    va_list measuring;
    // Measuring consumes an argument list, so it works on a copy and leaves the original for the
    // second pass.
    va_copy(measuring, arguments);
    int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    std::string message(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    // For "abc" the length is 3 and the size passed is 4: the terminator lands on the string's own
    // final zero. A formatting error leaves the message empty.
    if (length > 0) std::vsnprintf(message.data(), message.size() + 1, format, arguments);
    return message;
}

void log(std::string message, bool fault) {
    std::lock_guard lock(capturedLogLock);
    if (logEchoed) std::fprintf(stderr, "%s\n", message.c_str());
    // This copy must precede the move below, which empties the message.
    if (fault) loggedFaults().push_back(message);
    capturedLog().push_back(std::move(message));
}

}  // namespace

void NSLog(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string message = formatted(format, arguments);
    va_end(arguments);
    log(std::move(message), false);
}

void NSLogFault(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string message = formatted(format, arguments);
    va_end(arguments);
    log(std::move(message), true);
}

std::vector<std::string> takeLoggedFaults() {
    std::lock_guard lock(capturedLogLock);
    // The exchange hands over the list and leaves an empty one in a single locked step, so no
    // fault is lost or returned twice.
    return std::exchange(loggedFaults(), {});
}

std::vector<std::string> takeCapturedLog() {
    std::lock_guard lock(capturedLogLock);
    return std::exchange(capturedLog(), {});
}

void setLogEchoedToStandardError(bool echoed) {
    std::lock_guard lock(capturedLogLock);
    logEchoed = echoed;
}

}  // namespace host
