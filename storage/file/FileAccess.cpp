/*
 * Turns a file's permission bits into the names of the privileges its caller must hold. For a read
 * the tests run in order and the first match decides; for a write the location's privilege may
 * come with a second one. Nothing is enforced here.
 */
#include "storage/file/FileAccess.h"

namespace storage {

const char* readCheckPrivilege(uint8_t flags, bool callerInApplicationSandbox) {
    if (flags & kFilePermissionUpload) return nullptr;
    if (flags & kFilePermissionTemp) return kPrivilegeFileTemp;
    if (flags & kFilePermissionLocalStore) return kPrivilegeFileAppstore;
    if ((flags & kFilePermissionAppResource) && callerInApplicationSandbox) return nullptr;
    return kPrivilegeFileRead;
}

std::vector<const char*> writeCheckPrivileges(uint8_t flags) {
    // 0x48 gives fileWriteResource, then fileWrite; 0x40 alone gives an empty list.
    if (!(flags & (kFilePermissionUpload | kFilePermissionProgrammatic))) return {};
    std::vector<const char*> privileges;
    if (flags & kFilePermissionAppResource) privileges.push_back(kPrivilegeFileWriteResource);
    if (flags & kFilePermissionTemp)
        privileges.push_back(kPrivilegeFileTemp);
    else if (flags & kFilePermissionLocalStore)
        privileges.push_back(kPrivilegeFileAppstore);
    else
        privileges.push_back(kPrivilegeFileWrite);
    return privileges;
}

}  // namespace storage
