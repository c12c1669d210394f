#pragma once
// What the movie blocks' compiled bodies recorded, in order, on the calling thread.

#include <string>
#include <vector>

namespace movietest {

std::vector<std::string>& movieBlockLog();

}  // namespace movietest
