/*
 * Keeps one process-wide pair of root folders behind a single mutex. Readers get copies, so a
 * later install never changes a string they already hold.
 */
#include "storage/file/ApplicationFileRoots.h"

namespace storage {

std::mutex ApplicationFileRoots::s_lock;
ApplicationFileRoots::Folders ApplicationFileRoots::s_folders;

namespace {

// A relative path becomes an empty string, which counts as a root that is not given.
std::string normalFolder(const std::string& folder) {
    return folder.empty() || folder[0] != '/' ? std::string() : FilePath::normalized(folder);
}

}  // namespace

void ApplicationFileRoots::install(const Folders& folders) {
    // Both folders are normalized before the lock is taken, so the lock covers only the swap of
    // the pair.
    Folders normal{normalFolder(folders.applicationDirectory),
                   normalFolder(folders.applicationStorageDirectory)};
    std::lock_guard<std::mutex> guard(s_lock);
    s_folders = std::move(normal);
}

ApplicationFileRoots::Folders ApplicationFileRoots::installed() {
    std::lock_guard<std::mutex> guard(s_lock);
    return s_folders;
}

std::string ApplicationFileRoots::folderOf(FileRoot root) {
    std::lock_guard<std::mutex> guard(s_lock);
    switch (root) {
        case FileRoot::Application:
            return s_folders.applicationDirectory;
        case FileRoot::ApplicationStorage:
            return s_folders.applicationStorageDirectory;
        case FileRoot::None:
            break;
    }
    return {};
}

}  // namespace storage
