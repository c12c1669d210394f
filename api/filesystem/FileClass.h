#pragma once
// The class object of File: a plain class object whose prototype is a new empty Object,
// and the File's special directories and temporary items.
//
// The directories are the application container's: the home directory, its Documents,
// Desktop and Library/Caches folders (host/foundation/NSSearchPath.h), and the two roots
// of the installed application (storage/file/ApplicationFileRoots.h), whose Files carry
// their root's flags. A directory the platform does not give, or does not give as an
// absolute well-formed path, is IllegalOperationError 2014. The storage directory is
// made on the first read of each class object that succeeds.
//
// A temporary file or directory is a new entry of the container's temporary folder whose
// name comes from the secure random source (coreplayer::createTemporaryEntryIn); its
// File is a plain one. Making either needs "fileWrite"; failing to is 2014.

#include <string>

#include "storage/file/FilePath.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class FileObject;

class FileClass : public ClassClosure {
public:
    explicit FileClass(VTable* classVTable);

    // ----- natives
    FileObject* get_applicationDirectory();
    FileObject* get_applicationStorageDirectory();
    FileObject* get_documentsDirectory();
    FileObject* get_desktopDirectory();
    FileObject* get_userDirectory();
    FileObject* get_cacheDirectory();
    FileObject* createTempFile();
    FileObject* createTempDirectory();

private:
    // IllegalOperationError 2014 unless `path` is absolute and well-formed.
    FileObject* directoryFile(const std::string& path, storage::FileRoot root);
    FileObject* temporaryEntry(bool makeDirectory);

    bool m_storageDirectoryMade = false;
};

}  // namespace Quenvar
