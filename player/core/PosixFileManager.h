#pragma once
// The file manager over POSIX files in one folder laid out as an application container:
// the bundle (given, usually ROOT/NAME.app), ROOT/Documents, ROOT/Library and ROOT/tmp.
// Only regular files open, so a named pipe in the container never blocks a read.

#include <string>

#include "player/core/FileManager.h"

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
    bool fileExists(const char* path) override;
    bool isDirectory(const char* path) override;
    bool removeFile(const char* path) override;
    bool removeDirectory(const char* path) override;
    bool renameFile(const char* from, const char* to) override;
    bool syncDirectory(const char* path) override;
    bool listDirectory(const char* path, std::vector<DirectoryListEntry>& entries) override;
    bool createSymbolicLink(const char* target, const char* linkPath) override;

private:
    std::string m_root, m_bundle;
};

}  // namespace coreplayer
