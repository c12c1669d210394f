/*
 * Lists the volumes folder afresh on each call and compares the path with the folder and then with
 * each entry's name.
 */
#include "base/platform/MountedVolumes.h"

#include <strings.h>

#include <cstring>

#include "base/platform/PosixFileSystem.h"

namespace Zunder {

bool isOnMountedVolume(const char* path, PlatformFileSystem& fileSystem, const char* volumesFolder) {
    if (!path || !volumesFolder) return false;
    std::vector<PlatformDirectoryEntry> entries;
    if (!fileSystem.listDirectory(volumesFolder, entries)) return false;
    const size_t folderLength = std::strlen(volumesFolder);
    if (::strncasecmp(path, volumesFolder, folderLength) != 0) return false;
    // For "/media/usb/a.txt" and the folder "/media/" this is "usb/a.txt", so the folder must be
    // passed with its final slash.
    const char* rest = path + folderLength;
    for (const PlatformDirectoryEntry& entry : entries) {
        const char* name = entry.name.buffer();
        // An empty name would match every path, as comparing zero characters gives equality.
        if (!name || !*name || name[0] == '.') continue;
        if (::strncasecmp(rest, name, std::strlen(name)) == 0) return true;
    }
    return false;
}

bool isOnMountedVolume(const char* path) {
    return isOnMountedVolume(path, PosixFileSystem::instance());
}

}  // namespace Zunder
