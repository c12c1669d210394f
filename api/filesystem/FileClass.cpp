/*
 * Builds the File objects for the special folders and for temporary entries. The folder getters
 * take a path from the platform or from the installed roots and pass it to directoryFile, which
 * vets and normalizes it before FileObject::newFile wraps it. The storage directory getter adds a
 * step of its own, creating the folder until that has worked once. Both kinds of temporary item
 * share one helper, which asks for the write privilege before it touches the disk.
 */
#include "api/filesystem/FileClass.h"

#include <optional>
#include <string>
#include <vector>

#include "api/filesystem/FileObject.h"
#include "host/foundation/NSSearchPath.h"
#include "player/globals/FileManager.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PrivilegeCheck.h"
#include "storage/file/ApplicationFileRoots.h"
#include "storage/file/FileAccess.h"
#include "storage/file/FileManagers.h"
#include "vm/runtime/NativeInstance.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

using storage::FilePath;
using storage::FileRoot;

namespace {

std::optional<std::string> usableDirectory(const std::string& path) {
    // The emptiness test has to come first, since the next one reads path[0]. "Documents" is
    // refused for lacking the leading slash.
    if (path.empty() || path[0] != '/' || !FilePath::isWellFormedUtf8(path)) return std::nullopt;
    return FilePath::normalized(path);
}

std::string searchPathOf(host::NSSearchPathDirectory which) {
    const std::vector<std::string> paths =
        host::NSSearchPathForDirectoriesInDomains(which, host::NSSearchPathDomainMask::User, true);
    // An empty list becomes an empty string, which usableDirectory refuses, so a missing folder
    // ends in the same error as a malformed one.
    return paths.empty() ? std::string() : paths.front();
}

}  // namespace

FileClass::FileClass(VTable* classVTable) : ClassClosure(classVTable, &createNativeInstance<FileObject>) {
    createVanillaPrototype();
}

FileObject* FileClass::directoryFile(const std::string& path, FileRoot root) {
    const std::optional<std::string> folder = usableDirectory(path);
    // The throw leaves the method, so `folder` holds a value when it is dereferenced below.
    if (!folder) toplevel()->throwIllegalOperationError(coreplayer::PlayerErrorId::FeatureNotAvailableNow);
    return FileObject::newFile(toplevel(), *folder, root);
}

FileObject* FileClass::get_applicationDirectory() {
    return directoryFile(storage::ApplicationFileRoots::folderOf(FileRoot::Application),
                         FileRoot::Application);
}

FileObject* FileClass::get_applicationStorageDirectory() {
    const std::string folder = storage::ApplicationFileRoots::folderOf(FileRoot::ApplicationStorage);
    FileObject* directory = directoryFile(folder, FileRoot::ApplicationStorage);
    // Made through the file manager: a File of the root is checked against the root,
    // which has to exist for that.
    if (!m_storageDirectoryMade) {
        directory->requireWriteAccess();
        coreplayer::FileManager& files = storage::threadFileManager();
        // A file manager that fails without recording an error leaves lastError() at zero, and the
        // general I/O error stands in for it.
        if (!files.createDirectory(folder.c_str(), true))
            toplevel()->throwIOError(files.lastError() ? files.lastError()
                                                       : coreplayer::PlayerErrorId::FileIOError);
        // Set only after the folder was made: a failed attempt throws above, and the next read
        // tries again.
        m_storageDirectoryMade = true;
    }
    return directory;
}

FileObject* FileClass::get_documentsDirectory() {
    return directoryFile(searchPathOf(host::NSSearchPathDirectory::Documents), FileRoot::None);
}

FileObject* FileClass::get_desktopDirectory() {
    return directoryFile(searchPathOf(host::NSSearchPathDirectory::Desktop), FileRoot::None);
}

FileObject* FileClass::get_userDirectory() {
    return directoryFile(host::NSHomeDirectory(), FileRoot::None);
}

FileObject* FileClass::get_cacheDirectory() {
    return directoryFile(searchPathOf(host::NSSearchPathDirectory::Caches), FileRoot::None);
}

FileObject* FileClass::temporaryEntry(bool makeDirectory) {
    coreplayer::requirePrivilege(toplevel(), storage::kPrivilegeFileWrite);
    const std::optional<std::string> folder = usableDirectory(host::NSTemporaryDirectory());
    std::string path;
    // The order of the two conditions matters: `folder` is dereferenced only once it is known to
    // hold a value. On success `path` carries the new entry's path out.
    if (!folder || !storage::threadFileManager().createTemporaryEntry(folder->c_str(), makeDirectory, path))
        toplevel()->throwIllegalOperationError(coreplayer::PlayerErrorId::FeatureNotAvailableNow);
    return FileObject::newFile(toplevel(), path, FileRoot::None);
}

FileObject* FileClass::createTempFile() {
    return temporaryEntry(false);
}

FileObject* FileClass::createTempDirectory() {
    return temporaryEntry(true);
}

}  // namespace Quenvar
