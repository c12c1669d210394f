#include "ios/run/RunFile.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace ios {

namespace {

std::string cannotWrite(const std::string& path, const std::string& reason) {
    return "cannot write " + path + ": " + reason;
}

}  // namespace

std::string runFileTemporaryPath(const std::string& path) {
    return path + ".partial";
}

// A failure of the file itself (the disk full, the file too large) is read from the
// file's error indicator and errno at once, before the close or the removal can change
// errno; the writer's own reason stands only when the file had no error.
std::string writeRunFile(const std::string& path, const std::function<void(std::FILE*)>& write) {
    const std::string temporary = runFileTemporaryPath(path);
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) return cannotWrite(path, std::strerror(errno));
    std::string reason;
    try {
        write(file);
    } catch (const std::runtime_error& failure) {
        reason = failure.what();
    }
    if (std::fflush(file) != 0 || std::ferror(file)) reason = std::strerror(errno);
    if (std::fclose(file) != 0 && reason.empty()) reason = std::strerror(errno);
    if (reason.empty() && std::rename(temporary.c_str(), path.c_str()) != 0) reason = std::strerror(errno);
    if (reason.empty()) return std::string();
    std::remove(temporary.c_str());
    return cannotWrite(path, reason);
}

std::string writeRunTextFile(const std::string& path, const std::string& text) {
    return writeRunFile(path, [&](std::FILE* file) { std::fwrite(text.data(), 1, text.size(), file); });
}

}  // namespace ios
