#pragma once
// A worker as the player runs it. `doRun`, on the worker's own thread, makes the
// worker's headless player (through the process's player creation, with a collector of
// its own) and its VM core, bound to this isolate; places the movie in its sandbox;
// loads the movie from the code bytes, whose first frame runs its top-level scripts;
// and keeps the player alive in the run loop until the worker is asked to end. Then it
// tears the player down on the same thread and the worker reaches its final state.
//
// Final states: a player that cannot be created, an error of the set-up or the load,
// and an error no script caught while the first frame ran end the worker in exception
// (9); a player with a pending shutdown, a termination and the end of the run loop in
// terminated (6).
//
// The mailbox: every worker's player (the main player for the primordial worker) has
// one asynchronous operation whose id `mailboxId` names it in the process's registry.
// Other threads post notices to it (state changes of watched workers, channel states
// and arrivals); they go through the receiving player's message queue and run on its
// thread, and a notice for a mailbox that is gone or cancelled is deleted unhandled.
// `mailboxId` is -1 until the mailbox exists. The listener table (descriptors of the
// workers listening for this worker's states) is guarded by the listener lock.
//
// The application: a child worker's core answers NativeApplication from a runtime of
// its own (id "[Worker]", the creator's runtime version), and its player makes its
// NativeApplication before the movie loads. The application directory's path travels down the workers:
// the main player records it on the primordial worker, each worker copies its
// creator's, and a worker running in the application sandbox gives its NativeApplication
// a File of it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "base/threads/PlatformCriticalSection.h"
#include "vm/workers/FixedHeapRef.h"
#include "vm/workers/Isolate.h"

namespace Zunder {
class ASyncManager;
class NetworkASyncMessageImpl;
}  // namespace Zunder

namespace coreplayer {

class ApplicationRuntime;
class CoreGlobals;
class CorePlayer;
class PlayerAvmCore;
class WorkerApplicationRuntime;
class WorkerRunLoop;
struct SecurityContext;

class WorkerIsolate : public Quenvar::Isolate {
public:
    static constexpr int32_t kApplicationSandbox = 5;
    static constexpr int64_t kNoMailbox = -1;

    // On the creating thread, inside Aggregate::newIsolate: the creator's URL, version,
    // sandbox and globals are taken now. The primordial worker's mailbox is made at once.
    WorkerIsolate(int32_t descriptor, int32_t parentDescriptor, Quenvar::Aggregate* aggregate,
                  CorePlayer* creatingPlayer, const WorkerIsolate* creatingIsolate = nullptr);
    ~WorkerIsolate() override;

    Quenvar::ScriptObject* makeWorkerObject(Quenvar::Toplevel* toplevel) override;
    // No player, or its shutdown has begun.
    bool isFinishing() override;
    void setRequestedSandbox(int32_t sandboxType) override { m_requestedSandbox = sandboxType; }
    // A MessageChannel or Worker travels as a reference to its channel or isolate, so it
    // arrives as that worker's handle of the same one; other values as every isolate sends them.
    Quenvar::CrossWorkerValue* makeCrossWorkerValue(Quenvar::Toplevel* toplevel,
                                                    Quenvar::Atom value) override;
    void postChannelState(Quenvar::SharedChannel* channel) override;
    void postChannelMessage(Quenvar::SharedChannel* channel) override;
    void addStateListener(int32_t listenerDescriptor) override;
    void removeStateListener(int32_t listenerDescriptor) override;

    int64_t mailboxId() const { return m_mailboxId.load(); }
    // The worker's own player while it runs; before, the player that created it.
    CorePlayer* player() const { return m_player.load(); }
    // The sandbox the worker's movie runs in once set up; -1 before.
    int32_t sandboxType() const { return m_sandboxType.load(); }
    // The stack limit the worker's core had when its movie started loading; 0 before.
    uintptr_t stackLimitAtLoad() const { return m_stackLimitAtLoad.load(); }
    // The application directory's path as the workers this one makes will copy it;
    // empty when none was recorded.
    std::string applicationDirectory() const;
    // The main player's record of the application directory, on its primordial worker.
    void recordApplicationDirectory(const std::string& path);
    // What a child worker's NativeApplication answers from.
    ApplicationRuntime* applicationRuntime() const;

protected:
    void onInterrupt() override;
    void doRun() override;
    void stateChanged(Quenvar::IsolateState newState) override;

private:
    // Steps of doRun, each inside the player's entry.
    void setUpPlayer(CorePlayer& player);
    void loadMovie(CorePlayer& player);
    void tearDown(CorePlayer& player);
    void deliverMessages();
    void setUpSecurity(CorePlayer& player);
    void createNativeApplication(CorePlayer& player);
    // Posts to the mailbox of `receiver`, then wakes its thread; deletes the message when
    // the mailbox is gone.
    static void post(Isolate& receiver, Zunder::NetworkASyncMessageImpl* message);
    void wakeToDeliver();
    void endWith(Quenvar::IsolateState state);

    Zunder::ASyncManager* m_asyncManager = nullptr;
    CoreGlobals* m_globals = nullptr;
    std::atomic<CorePlayer*> m_player{nullptr};
    std::atomic<int64_t> m_mailboxId{kNoMailbox};
    std::unique_ptr<WorkerRunLoop> m_runLoop;
    std::string m_url;
    int32_t m_swfVersion = 0;
    int32_t m_requestedSandbox = 0;
    int32_t m_creatorSandbox = kApplicationSandbox;
    std::atomic<int32_t> m_sandboxType{-1};
    std::atomic<uintptr_t> m_stackLimitAtLoad{0};
    SecurityContext* m_securityContext = nullptr;
    std::unique_ptr<WorkerApplicationRuntime> m_applicationRuntime;
    mutable std::mutex m_applicationDirectoryLock;
    std::string m_applicationDirectory;

    Zunder::PlatformCriticalSection m_listenerLock;
    std::set<int32_t> m_listeners;
};

// The application's main player as `core` sees it: the player of its aggregate's
// primordial worker, else the root of the core's own player.
CorePlayer* applicationMainPlayer(PlayerAvmCore& core);

// The runtime the NativeApplication of `core` answers from: a child worker's own, else
// the host of the core's player (null where none runs).
ApplicationRuntime* applicationRuntimeOf(PlayerAvmCore& core);

// In a background worker's core, asks the aggregate to terminate the calling worker;
// nothing elsewhere.
void terminateCallingWorker(Quenvar::AvmCore& core, Quenvar::Toplevel* toplevel);

// Ends the application as the shell's termination path does: the runtime `core` answers
// from (when one runs) stores the exit code, then the shared application's exit records
// it and stops the main run loop.
void exitApplication(PlayerAvmCore& core, int32_t exitCode);

// The main player's record of the application directory's path (as its File reports
// it), which the workers it makes copy; nothing for a worker's core.
void recordApplicationDirectoryForWorkers(PlayerAvmCore& core, const std::string& path);

// The main player's core: makes the aggregate whose factory makes WorkerIsolates,
// and the primordial worker, bound to the core and running.
void startPrimordialWorker(PlayerAvmCore& core, Quenvar::FixedHeapRef<Quenvar::Aggregate>& aggregate,
                           Quenvar::FixedHeapRef<Quenvar::Isolate>& primordial);

}  // namespace coreplayer
