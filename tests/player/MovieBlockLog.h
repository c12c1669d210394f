#pragma once
// What the movie blocks' compiled bodies recorded, in order, on the calling thread.

#include <cstdint>
#include <string>
#include <vector>

namespace movietest {

std::vector<std::string>& movieBlockLog();

// What an "uncaughtError" listener saw: the event's phase, its error as a string, and
// its target and current target by address.
struct SeenUncaughtError {
    uint32_t phase;
    std::string error;
    uintptr_t target;
    uintptr_t currentTarget;
};
std::vector<SeenUncaughtError>& seenUncaughtErrors();

}  // namespace movietest
