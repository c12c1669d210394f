/*
 * Supplies file managers per thread: a job takes the one its context holds, and other callers get
 * a thread-local one built on first use.
 */
#include "storage/file/FileManagers.h"

#include <memory>

#include "base/jobs/AsyncJobContext.h"
#include "player/globals/PosixFileManager.h"

namespace storage {

namespace {

// The file API's operations name whole paths: the container's folders are not used.
std::unique_ptr<coreplayer::FileManager> newFileManager() {
    return std::make_unique<coreplayer::PosixFileManager>("", "");
}

}  // namespace

coreplayer::FileManager& threadFileManager() {
    thread_local std::unique_ptr<coreplayer::FileManager> files = newFileManager();
    return *files;
}

coreplayer::FileManager& jobFileManager(Zunder::AsyncJobContext& context) {
    installJobFileManagerMaker();
    Zunder::PlatformFileManager* files = context.getFileManager();
    // The downcast rests on the maker installed above, which makes only coreplayer::FileManager
    // objects; a null falls back to the calling thread's own.
    return files ? static_cast<coreplayer::FileManager&>(*files) : threadFileManager();
}

void installJobFileManagerMaker() {
    Zunder::AsyncJobContext::installFileManagerMaker(
        []() -> std::unique_ptr<Zunder::PlatformFileManager> { return newFileManager(); });
}

}  // namespace storage
