/*
 * Carries one file operation from run, which leaves an error or a list of names, to complete,
 * which turns them into one call on the target. The target pointer is swapped out atomically
 * before that call, in complete and in the destructor alike, so whichever takes it first is the
 * one that reports. An error of zero stands for success.
 */
#include "storage/file/FileAsyncJob.h"

#include <utility>

#include "player/globals/FileManager.h"
#include "player/script/PlayerErrorId.h"
#include "storage/file/FileManagers.h"

namespace storage {

bool destinationContainsSource(coreplayer::FileManager& files, std::string source, std::string destination) {
    // A path that cannot be resolved is compared as given, which is usual for a destination not
    // yet made.
    for (std::string* path : {&source, &destination}) {
        Zunder::VantorFileString resolved(path->c_str());
        if (files.resolvePathOnce(resolved)) *path = resolved.utf8();
    }
    // The test for the slash keeps siblings apart: "/a/bc" is not inside "/a/b", but "/a/b/c" is.
    if (destination.size() > source.size() && destination.compare(0, source.size(), source) == 0 &&
        destination[source.size()] == '/')
        return true;
    // Cuts the source back to its ancestors until it is no longer than the destination. Source
    // "/a/b/c" with destination "/a/b" is cut to "/a/b" and matches, since overwriting that
    // directory would take the source with it.
    while (source.size() > destination.size()) {
        const size_t slash = source.rfind('/');
        if (slash == std::string::npos) break;
        source.resize(slash);
    }
    return source == destination;
}

FileAsyncJob::FileAsyncJob(Kind kind, FileJobTarget& target, std::string path, std::string destination,
                           bool overwrite)
    : m_kind(kind),
      m_target(&target),
      m_path(std::move(path)),
      m_destination(std::move(destination)),
      m_overwrite(overwrite) {}

FileAsyncJob::~FileAsyncJob() {
    if (FileJobTarget* target = m_target.exchange(nullptr, std::memory_order_acq_rel))
        target->fileJobDropped();
}

void FileAsyncJob::run(Zunder::AsyncJobContext& context) {
    if (!isAttached()) return;
    coreplayer::FileManager& files = jobFileManager(context);
    // An error that work has set itself is kept; the manager's last error is read only when work
    // failed without naming one.
    if (!work(files) && !m_error) m_error = files.lastError();
}

bool FileAsyncJob::work(coreplayer::FileManager& files) {
    const char* path = m_path.c_str();
    switch (m_kind) {
        case Kind::DeleteFile:
            return files.removeFile(path);
        case Kind::DeleteDirectory:
            return files.removeDirectory(path, false);
        case Kind::DeleteDirectoryTree:
            return files.removeDirectory(path, true);
        case Kind::MoveToTrash:
            return files.removeToTrash(path);
        case Kind::Copy:
        case Kind::Move:
            if (destinationContainsSource(files, m_path, m_destination)) {
                m_error = coreplayer::PlayerErrorId::DestinationContainsSource;
                return false;
            }
            return m_kind == Kind::Copy ? files.copyEntry(path, m_destination.c_str(), m_overwrite)
                                        : files.moveEntry(path, m_destination.c_str(), m_overwrite);
        case Kind::Listing: {
            // The result of listDirectory is ignored below, so a missing path has to be told apart
            // here.
            if (!files.entryExists(path)) {
                m_error = coreplayer::PlayerErrorId::FileDoesNotExist;
                return false;
            }
            // A listing that cannot be opened (a plain file) is empty, not an error.
            std::vector<coreplayer::DirectoryEntry> entries;
            files.listDirectory(path, entries);
            for (coreplayer::DirectoryEntry& entry : entries) m_names.push_back(std::move(entry.name));
            return true;
        }
    }
    return true;
}

void FileAsyncJob::complete(Zunder::NetworkASyncPlayer*) {
    FileJobTarget* target = m_target.exchange(nullptr, std::memory_order_acq_rel);
    if (!target) return;
    if (m_error)
        target->fileJobFailed(m_error);
    else if (m_kind == Kind::Listing)
        target->fileJobListed(m_names);
    else
        target->fileJobCompleted();
}

}  // namespace storage
