#include "host/foundation/NSSearchPath.h"

#include <cstdlib>
#include <mutex>

namespace host {

namespace {

std::mutex homeLock;
std::string& runHome() {
    static std::string home;
    return home;
}

const char* relativePathOf(NSSearchPathDirectory directory) {
    switch (directory) {
        case NSSearchPathDirectory::Documents:
            return "Documents";
        case NSSearchPathDirectory::Library:
            return "Library";
        case NSSearchPathDirectory::Caches:
            return "Library/Caches";
        case NSSearchPathDirectory::ApplicationSupport:
            return "Library/Application Support";
        case NSSearchPathDirectory::Desktop:
            return "Desktop";
    }
    return "";
}

}  // namespace

void setHomeDirectoryForRun(const std::string& root) {
    std::lock_guard<std::mutex> hold(homeLock);
    runHome() = root;
}

std::string NSHomeDirectory() {
    {
        std::lock_guard<std::mutex> hold(homeLock);
        if (!runHome().empty()) return runHome();
    }
    const char* home = std::getenv("HOME");
    return home && *home ? home : "/";
}

std::string NSTemporaryDirectory() {
    std::string home = NSHomeDirectory();
    if (home.back() != '/') home += '/';
    return home + "tmp/";
}

std::vector<std::string> NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory directory,
                                                             NSSearchPathDomainMask domains,
                                                             bool expandTilde) {
    if (domains != NSSearchPathDomainMask::User && domains != NSSearchPathDomainMask::All) return {};
    const std::string home = expandTilde ? NSHomeDirectory() : "~";
    return {home + (home.back() == '/' ? "" : "/") + relativePathOf(directory)};
}

}  // namespace host
