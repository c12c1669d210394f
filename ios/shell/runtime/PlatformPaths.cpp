/*
 * Asks the platform for the bundle, support and current directories. The functions returning UTF-8
 * text do the asking, and the VM variants wrap their results through `vmString`. A place that
 * cannot be found is empty text in both forms.
 */
#include "ios/shell/runtime/PlatformPaths.h"

#include "base/text/VantorFileString.h"
#include "host/foundation/NSBundle.h"
#include "host/foundation/NSSearchPath.h"
#include "ios/shell/runtime/CTFileManager.h"
#include "vm/core/AvmCore.h"

namespace ios {

namespace {

Quenvar::String* vmString(Quenvar::AvmCore* core, const std::string& text) {
    // The length is the count of UTF-8 bytes, not of characters.
    return core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()),
                               static_cast<int32_t>(text.size()));
}

}  // namespace

std::string bundlePath() {
    std::shared_ptr<host::NSBundle> bundle = host::NSBundle::mainBundle();
    return bundle ? bundle->bundlePath() : std::string();
}

std::string applicationSupportDirectory() {
    // The search may return several directories or none; only the first is used, and the list is
    // tested before `front()`.
    std::vector<std::string> found = host::NSSearchPathForDirectoriesInDomains(
        host::NSSearchPathDirectory::ApplicationSupport, host::NSSearchPathDomainMask::User, true);
    return found.empty() ? std::string() : found.front();
}

std::string currentDirectory(iosshell::CTFileManager& fileManager) {
    Zunder::VantorFileString directory;
    // The output string is read only after the file manager reports success.
    if (!fileManager.getCurrentDirectory(directory)) return std::string();
    return directory.utf8();
}

Quenvar::String* getBundlePath(Quenvar::AvmCore* core) {
    return vmString(core, bundlePath());
}

Quenvar::String* getApplicationSupportDirectory(Quenvar::AvmCore* core) {
    return vmString(core, applicationSupportDirectory());
}

Quenvar::String* getCurrentDirectory(Quenvar::AvmCore* core, iosshell::CTFileManager& fileManager) {
    return vmString(core, currentDirectory(fileManager));
}

}  // namespace ios
