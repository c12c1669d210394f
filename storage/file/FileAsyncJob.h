#pragma once
// The asynchronous operations of a File: deleting, trashing, copying, moving and
// listing on the player's job thread, each finished on the player's thread by a call of
// the File's job target.
//
// A job is attached to its target until it completes, or until the target detaches it
// (a cancel, or the File going away); a detached job still runs, completes and is
// deleted, but does no file work that has not started and reports nothing. The job
// thread reads only the job's own copies of the paths, and the attachment through an
// atomic; the error and the listed names are written on the job thread before its done
// message is posted and read on the player's thread once that message is delivered,
// which the job thread's queue lock orders.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "base/jobs/AsyncJob.h"

namespace coreplayer {
class FileManager;
}

namespace storage {

// Where a File's job reports; called on the player's thread, at most once per job.
class FileJobTarget {
public:
    virtual ~FileJobTarget() = default;
    virtual void fileJobFailed(int32_t errorId) = 0;
    virtual void fileJobCompleted() = 0;
    // The names of the listed directory's entries, in the order the file system gave.
    virtual void fileJobListed(const std::vector<std::string>& names) = 0;
    // The job is deleted attached, without completing: its thread stopped or could not
    // be made.
    virtual void fileJobDropped() = 0;
};

// Whether copying or moving `source` to `destination` would overwrite the source or a
// directory that holds it, or put a directory inside itself; both are compared as
// `files` resolves them where they exist.
bool destinationContainsSource(coreplayer::FileManager& files, std::string source, std::string destination);

class FileAsyncJob final : public Zunder::AsyncJob {
public:
    enum class Kind { DeleteFile, DeleteDirectory, DeleteDirectoryTree, MoveToTrash, Copy, Move, Listing };

    FileAsyncJob(Kind kind, FileJobTarget& target, std::string path, std::string destination = {},
                 bool overwrite = false);
    // Player's thread; tells a target still attached that the job is dropped.
    ~FileAsyncJob() override;

    void run(Zunder::AsyncJobContext& context) override;
    // Detaches, then reports to the target it had.
    void complete(Zunder::NetworkASyncPlayer* player) override;
    // The thread's stop: the job is deleted without completing, which detaches it.
    void cancel() override {}
    // Player's thread.
    void detach() { m_target.store(nullptr, std::memory_order_release); }
    bool isAttached() const { return m_target.load(std::memory_order_acquire) != nullptr; }
    const std::string& path() const { return m_path; }

private:
    // The step of the job's kind; false with the error set when it fails.
    bool work(coreplayer::FileManager& files);

    const Kind m_kind;
    std::atomic<FileJobTarget*> m_target;
    const std::string m_path, m_destination;
    const bool m_overwrite;
    int32_t m_error = 0;
    std::vector<std::string> m_names;
};

}  // namespace storage
