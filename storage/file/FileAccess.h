#pragma once
// Which privileges a File's reads and writes need, by the flags byte the file-info
// setter stores for it.
//
// The setter ORs kFileInfoForcedFlags into the flags it is given, so every File is
// programmatic (0x08) and its writes are always checked; the upload bit (0x01) is never
// forced: it is set only for a file the user picked, and only such a file is read
// without a check. A file under the application directory (0x40) is read freely by
// application content and written only with "fileWriteResource"; the storage directory
// (0x10) and temporary items (0x20) have privileges of their own.

#include <cstdint>
#include <vector>

namespace storage {

enum FilePermissionFlag : uint8_t {
    kFilePermissionUpload = 0x01,
    kFilePermissionProgrammatic = 0x08,
    kFilePermissionLocalStore = 0x10,
    kFilePermissionTemp = 0x20,
    kFilePermissionAppResource = 0x40,
};

inline constexpr uint8_t kFileInfoForcedFlags = 0x0E;

constexpr uint8_t fileInfoFlags(uint8_t given) {
    return uint8_t(given | kFileInfoForcedFlags);
}

inline constexpr const char* kPrivilegeFile = "file";
inline constexpr const char* kPrivilegeFileRead = "fileRead";
inline constexpr const char* kPrivilegeFileWrite = "fileWrite";
inline constexpr const char* kPrivilegeFileAppstore = "fileAppstore";
inline constexpr const char* kPrivilegeFileTemp = "fileTemp";
inline constexpr const char* kPrivilegeFileWriteResource = "fileWriteResource";

// The privilege a read needs; null when it passes at once.
const char* readCheckPrivilege(uint8_t flags, bool callerInApplicationSandbox);
// The privileges a write needs, in the order they are checked.
std::vector<const char*> writeCheckPrivileges(uint8_t flags);

}  // namespace storage
