// The asynchronous File operations on a player's job thread: each does its file work on
// the job thread with that thread's file manager and reports on the player's thread,
// in the order queued; a detached job reports nothing.

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/jobs/AsyncJobThread.h"
#include "player/script/PlayerErrorId.h"
#include "storage/file/FileAsyncJob.h"
#include "storage/file/FileManagers.h"
#include "tests/base/FakeAsyncPlayer.h"
#include "tests/base/HeapTestSupport.h"

namespace storage {
namespace {

using Kind = FileAsyncJob::Kind;

// What the jobs reported, in order, and whether each report came on the player's thread.
class ReportLog final : public FileJobTarget {
public:
    // The targets of a test share one vector, so the order across jobs can be seen; the name tells
    // their lines apart. The vector is held by reference and must outlive the target.
    explicit ReportLog(std::vector<std::string>& log, std::string name)
        : m_log(log), m_name(std::move(name)) {}
    void fileJobFailed(int32_t errorId) override { add("ioError " + std::to_string(errorId)); }
    void fileJobCompleted() override { add("complete"); }
    void fileJobDropped() override { add("dropped"); }
    void fileJobListed(const std::vector<std::string>& names) override {
        // A directory is listed in no fixed order, so the names are sorted to give one expected
        // text. An empty listing leaves just "directoryListing".
        const std::set<std::string> sorted(names.begin(), names.end());
        std::string text;
        for (const std::string& name : sorted) text += " " + name;
        add("directoryListing" + text);
    }

private:
    void add(const std::string& event) {
        m_log.push_back(m_name + ": " + event +
                        (std::this_thread::get_id() == kMain ? "" : " off the main thread"));
    }
    // Set during static initialisation, on the thread that goes on to run the tests, so it does
    // not depend on where a target is built.
    static inline const std::thread::id kMain = std::this_thread::get_id();
    std::vector<std::string>& m_log;
    std::string m_name;
};

class FileAsyncJobTest : public Zunder::HeapTest {
protected:
    void SetUp() override {
        HeapTest::SetUp();
        initHeap();
        char pattern[] = "/tmp/file-jobs-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base = std::filesystem::canonical(pattern).string();
    }
    void TearDown() override {
        // The job threads stop before the directory is removed, so no job is still working on its
        // files. The heap set up first in SetUp is taken down last.
        Zunder::stopListedJobThreads(registry);
        registry.removeFinished(nullptr);
        std::filesystem::remove_all(base);
        HeapTest::TearDown();
    }
    void write(const std::string& name, const std::string& text) { std::ofstream(base + "/" + name) << text; }
    FileAsyncJob* queue(Kind kind, ReportLog& target, const std::string& path,
                        const std::string& destination = {}, bool overwrite = false) {
        // A missing destination stays empty; with the base added it would name the test directory
        // itself.
        auto* job = new FileAsyncJob(kind, target, base + "/" + path,
                                     destination.empty() ? "" : base + "/" + destination, overwrite);
        Zunder::AsyncJobThread::enqueueForPlayer(job, &player);
        // The pointer is returned so that a test can detach the job; the tests do not delete it.
        return job;
    }

    std::string base;
    std::vector<std::string> log;
    Zunder::ASyncManager registry;
    Zunder::FakeAsyncPlayer player{registry};
};

TEST_F(FileAsyncJobTest, JobsReportTheirResultsInQueueOrderOnThePlayersThread) {
    write("a.txt", "a");
    write("b.txt", "b");
    std::filesystem::create_directories(base + "/dir/sub");
    ReportLog copy(log, "copy"), copyAgain(log, "copy again"), self(log, "copy onto itself"),
        move(log, "move"), missing(log, "listing of nothing"), file(log, "listing of a file"),
        listing(log, "listing"), removal(log, "delete"), gone(log, "delete again"), tree(log, "delete tree");
    // Each job works on what the earlier ones left. The second copy fails because dir/a.txt now
    // exists and overwrite is false, the listing of dir shows the copied and the moved file beside
    // sub, and the second delete finds a.txt gone.
    queue(Kind::Copy, copy, "a.txt", "dir/a.txt");
    queue(Kind::Copy, copyAgain, "a.txt", "dir/a.txt");
    queue(Kind::Copy, self, "a.txt", "a.txt");
    queue(Kind::Move, move, "b.txt", "dir/b.txt", true);
    queue(Kind::Listing, missing, "none");
    queue(Kind::Listing, file, "a.txt");
    queue(Kind::Listing, listing, "dir");
    queue(Kind::DeleteFile, removal, "a.txt");
    queue(Kind::DeleteFile, gone, "a.txt");
    queue(Kind::DeleteDirectoryTree, tree, "dir");
    ASSERT_TRUE(player.waitForMessages(10));
    // All ten jobs have posted their messages, yet nothing is logged: reports wait until this
    // thread delivers them, one message for each job.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(player.deliverMessages(), 10);
    using coreplayer::PlayerErrorId::CannotDeleteFile;
    using coreplayer::PlayerErrorId::DestinationContainsSource;
    using coreplayer::PlayerErrorId::FileDoesNotExist;
    EXPECT_EQ(log, (std::vector<std::string>{
                       "copy: complete",
                       "copy again: ioError " + std::to_string(CannotDeleteFile),
                       "copy onto itself: ioError " + std::to_string(DestinationContainsSource),
                       "move: complete",
                       "listing of nothing: ioError " + std::to_string(FileDoesNotExist),
                       "listing of a file: directoryListing",
                       "listing: directoryListing a.txt b.txt sub",
                       "delete: complete",
                       "delete again: ioError " + std::to_string(FileDoesNotExist),
                       "delete tree: complete",
                   }));
    EXPECT_FALSE(std::filesystem::exists(base + "/dir"));
}

// Detached before it runs, a job touches no file; detached after, it still reports
// nothing.
TEST_F(FileAsyncJobTest, ADetachedJobReportsNothing) {
    write("kept.txt", "k");
    write("removed.txt", "r");
    ReportLog before(log, "before"), after(log, "after");
    Zunder::AsyncJobThread* thread = player.getBackgroundWorkManager();
    FileAsyncJob* early = new FileAsyncJob(Kind::DeleteFile, before, base + "/kept.txt");
    // Detached before the job thread can see it, which is why this job is queued by hand; the
    // queue helper would hand it over at once.
    early->detach();
    thread->enqueue(early);
    FileAsyncJob* late = queue(Kind::DeleteFile, after, "removed.txt");
    // A detached job still posts its message, so two are expected. Waiting for both also makes
    // sure that the second file is deleted before its job is detached.
    ASSERT_TRUE(player.waitForMessages(2));
    // The job has run but its message is undelivered, so the object must still exist here.
    // Detaching now stops the report and does not undo the deletion.
    late->detach();
    EXPECT_EQ(player.deliverMessages(), 2);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(std::filesystem::exists(base + "/kept.txt"));
    EXPECT_FALSE(std::filesystem::exists(base + "/removed.txt"));
}

}  // namespace
}  // namespace storage
