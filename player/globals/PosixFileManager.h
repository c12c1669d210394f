#pragma once
// The file manager over POSIX files in one folder laid out as an application container:
// the bundle (given, usually ROOT/NAME.app), ROOT/Documents, ROOT/Library and ROOT/tmp.
// Only regular files open, so a named pipe in the container never blocks a read.

#include <string>

#include "player/globals/FileManager.h"

namespace coreplayer {

class PosixFileManager final : public FileManager {
public:
    PosixFileManager(std::string containerRoot, std::string bundleDirectory);

    std::unique_ptr<FileStream> open(const char* path, OpenMode mode) override;
    bool createDirectory(const char* path, bool intermediates) override;

    bool getBundleDirectory(Zunder::VantorFileString& directory) override;
    bool getDocumentsDirectory(Zunder::VantorFileString& directory) override;
    bool getLibraryDirectory(Zunder::VantorFileString& directory) override;
    bool getTemporaryDirectory(Zunder::VantorFileString& directory) override;
    bool redirectStandardError(const char* path, bool append) override;
    // The real path: links followed, "." and ".." taken out.
    bool resolvePathOnce(Zunder::VantorFileString& path) override;
    // The blocks available to unprivileged writers.
    bool getFreeSpace(const char* path, uint64_t* bytes) override;
    bool renameFile(const char* from, const char* to) override;
    bool syncDirectory(const char* path) override;
    bool createSymbolicLink(const char* target, const char* linkPath) override;

    std::unique_ptr<FileHandle> openHandle(const char* path, uint32_t openFlags) override;
    bool entryExists(const char* path) override;
    bool entryIsDirectory(const char* path) override;
    bool entryIsHidden(const char* path) override;
    bool entryIsSymbolicLink(const char* path) override;
    bool removeFile(const char* path) override;
    bool removeDirectory(const char* path, bool recursive) override;
    bool removeToTrash(const char* path) override;
    bool copyEntry(const char* source, const char* destination, bool overwrite) override;
    bool moveEntry(const char* source, const char* destination, bool overwrite) override;
    bool listDirectory(const char* path, std::vector<DirectoryEntry>& entries) override;
    bool createTemporaryEntry(const char* directory, bool makeDirectory, std::string& path) override;
    // Over the stand-in's resource value of the item (host/foundation/NSURL.h).
    bool setExcludedFromBackup(const char* path, bool excluded) override;
    bool isExcludedFromBackup(const char* path) override;

private:
    // The common steps of copy and move before the entry goes.
    bool prepareDestination(const char* source, const char* destination, bool overwrite);

    std::string m_root, m_bundle;
};

}  // namespace coreplayer
