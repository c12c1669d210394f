#include "base/threads/LifeEventsLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace Zunder {

namespace {
std::atomic<LifeEventsLog*> s_log{nullptr};
}

void setLifeEventsLog(LifeEventsLog* log) {
    s_log.store(log, std::memory_order_release);
}

LifeEventsLog* lifeEventsLog() {
    return s_log.load(std::memory_order_acquire);
}

void writeLifeEvent(const char* format, ...) {
    LifeEventsLog* log = lifeEventsLog();
    if (!log) return;
    char line[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    log->writeLine(line);
}

}  // namespace Zunder
