#pragma once
// The file managers the file API works through: every thread that works on files has
// its own (the player's thread one, each job thread one per run of its loop, each
// asynchronous stream's thread one), so the last error a failure leaves is that
// thread's.

namespace coreplayer {
class FileManager;
}
namespace Zunder {
class AsyncJobContext;
}

namespace storage {

// The calling thread's file manager, made on first use.
coreplayer::FileManager& threadFileManager();
// The job thread's file manager of this run of its loop.
coreplayer::FileManager& jobFileManager(Zunder::AsyncJobContext& context);
// Lets job threads make their file managers; idempotent.
void installJobFileManagerMaker();

}  // namespace storage
