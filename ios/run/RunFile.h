#pragma once
// The files a run writes (its frames, its sound, its trace) are whole under their names
// or absent: each is written under a temporary name beside its own and takes its name
// only once every byte is written and the file closed, so a full disk or a failed write
// leaves no half a file where a reader looks for one. A failure removes the temporary
// file and says, in one line, which file could not be written and why.

#include <cstdio>
#include <functional>
#include <string>

namespace ios {

// Writes the file at `path` through `write`, which fills the open file and may throw a
// std::runtime_error whose text is its reason. Empty when the file is written, else
// "cannot write PATH: REASON".
std::string writeRunFile(const std::string& path, const std::function<void(std::FILE*)>& write);

// The same for a file of the bytes of `text`.
std::string writeRunTextFile(const std::string& path, const std::string& text);

// The temporary name a file is written under before it takes `path`.
std::string runFileTemporaryPath(const std::string& path);

}  // namespace ios
