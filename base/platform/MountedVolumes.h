#pragma once
// Whether a path lies on a removable volume: the volumes are the entries of the folder
// the system mounts them in, except those whose name starts with ".".

#include "base/platform/PlatformFileSystem.h"

namespace Zunder {

// Where removable volumes are mounted.
inline constexpr const char* kVolumesFolder = "/media/";

// True when `path` starts, ASCII case-insensitively, with `volumesFolder` followed by
// the name of a volume; false when the folder cannot be listed or nothing matches.
bool isOnMountedVolume(const char* path, PlatformFileSystem& fileSystem,
                       const char* volumesFolder = kVolumesFolder);
bool isOnMountedVolume(const char* path);

}  // namespace Zunder
