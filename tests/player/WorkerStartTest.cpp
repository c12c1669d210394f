#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ApiConstants.h"
#include "ChannelEchoBlockCode.h"
#include "FirstBlockCode.h"
#include "PlayerMovieBlocksRecords.h"
#include "ThrowingBlockCode.h"
#include "api/ApiClassLookup.h"
#include "api/filesystem/FileObject.h"
#include "api/system/ApplicationClass.h"
#include "api/system/ApplicationObject.h"
#include "api/system/MessageChannelObject.h"
#include "api/system/WorkerClass.h"
#include "api/system/WorkerDomainClass.h"
#include "api/system/WorkerDomainObject.h"
#include "api/system/WorkerObject.h"
#include "base/vmpi/ClockSource.h"
#include "base/vmpi/VMThread.h"
#include "player/core/PlayerEntry.h"
#include "player/script/ApplicationRuntime.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerConstantStrings.h"
#include "player/script/PlayerToplevel.h"
#include "player/workers/WorkerIsolate.h"
#include "storage/file/ApplicationFileRoots.h"
#include "tests/player/ConfiguredProcess.h"
#include "tests/player/MovieTestPlayer.h"
#include "tests/player/TestPlayer.h"
#include "vm/core/Multiname.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/workers/Aggregate.h"

namespace {

using namespace movietest;
using Quenvar::FixedHeapRef;
using Quenvar::Isolate;
using Quenvar::IsolateState;

Bytes workerStubOf(const Quenvar::CompiledBlockRecord& record) {
    Bytes stub(4, 0);
    stub.insert(stub.end(), record.identifier,
                record.identifier + Quenvar::CompiledBlockRecord::kIdentifierLength);
    return stub;
}

// A movie whose first frame's top-level code is the block's entry script.
Bytes movieRunning(const Quenvar::CompiledBlockRecord& record) {
    MovieOptions options;
    options.version = 13;
    return movieFile(concat({fileAttributesTag(0x08), tag(72, workerStubOf(record)), showFrame(), endTag()}),
                     options);
}

// A movie running the block whose root is the block's class `documentClass`.
Bytes movieWithDocumentClass(const Quenvar::CompiledBlockRecord& record, const char* documentClass) {
    MovieOptions options;
    options.version = 13;
    return movieFile(concat({fileAttributesTag(0x08), tag(72, workerStubOf(record)),
                             tag(76, concat({u16(1), u16(0), str(documentClass)})), showFrame(), endTag()}),
                     options);
}

// A worker's NativeApplication as its player saw it when its script traced.
struct ApplicationSeen {
    std::string id;
    std::string runtimeVersion;
    // Its application directory's native path, "<none>" without one.
    std::string directory;
};

// What the workers' players trace, with the thread each line came from.
struct WorkerTraces {
    std::mutex lock;
    std::vector<std::pair<std::string, std::thread::id>> lines;
    std::vector<ApplicationSeen> applications;
};

std::string text(Quenvar::String* string) {
    const Quenvar::Utf8StringHolder utf8(string);
    return {utf8.data, size_t(utf8.length)};
}

// The runtime the main player runs under.
class MainRuntime final : public coreplayer::ApplicationRuntime {
public:
    std::string applicationID() override { return "test.application"; }
    std::string publisherID() override { return "publisher"; }
    std::string applicationDescriptor() override { return "<application/>"; }
    std::string runtimeVersion() override { return "28.0.0.125"; }
    uint32_t runtimePatchLevel() override { return 125; }
    std::string applicationPath() override { return "/Applications/Test.app"; }
    void exit(int32_t) override {}
};

// The platform players of the process: the first is the main player, those after it
// are the workers' (none when `refuseWorkers`). Wakes may come from any thread.
class WorkerProcessPlayer : public playertest::TestPlayer {
public:
    using TestPlayer::TestPlayer;
    void wakeMainThread() override { ++wakes; }
    void traceOutput(const char* line) override {
        if (!workerTraces) return TestPlayer::traceOutput(line);
        const ApplicationSeen application = seeApplication();
        std::lock_guard<std::mutex> locked(workerTraces->lock);
        workerTraces->lines.emplace_back(line, std::this_thread::get_id());
        workerTraces->applications.push_back(application);
    }
    coreplayer::ApplicationRuntime* applicationRuntime() override {
        return workerTraces ? TestPlayer::applicationRuntime() : &mainRuntime;
    }
    std::atomic<int> wakes{0};
    // Set for a worker's player.
    WorkerTraces* workerTraces = nullptr;
    MainRuntime mainRuntime;

private:
    // On the worker's thread, inside its script.
    ApplicationSeen seeApplication() {
        auto* applicationClass = static_cast<Quenvar::ApplicationClass*>(
            Quenvar::apiClass(avmCore()->playerToplevelForMovie(rootMovie),
                              abcblock::Api::vantor_desktop_NativeApplication::classIndex));
        Quenvar::ApplicationObject* application = applicationClass->singleton();
        if (!application) return {"<no application>", "", ""};
        auto* directory = static_cast<Quenvar::FileObject*>(application->getApplicationDirectory());
        return {text(application->get_applicationID()), text(application->get_runtimeVersion()),
                directory ? text(directory->get_nativePath()) : "<none>"};
    }
};

struct WorkerProcess : ConfiguredProcess {
    explicit WorkerProcess(const Quenvar::CompiledBlockRecord& mainBlock = abcblock::FirstBlock::record)
        : ConfiguredProcess({}) {
        abcblocks::PlayerMovieBlocks::registerRecords();
        g.globals.playerFactory = [this](const PlayerCreation& creation) -> CorePlayer* {
            const bool forWorker = playersMade++ > 0;
            if (forWorker && refuseWorkers) return nullptr;
            auto* made = new WorkerProcessPlayer(clock, creation);
            if (forWorker) made->workerTraces = &shared->workerTraces;
            return made;
        };
        main = static_cast<WorkerProcessPlayer*>(g.globals.createPlayer(nullptr, nullptr));
        enterPlayer(*main, [this, &mainBlock] {
            const Bytes movie = movieRunning(mainBlock);
            main->rootMovie->url = "app:/main.swf";
            main->rootMovie->onStreamData(movie.data(), int32_t(movie.size()));
            main->rootMovie->onStreamComplete();
        });
    }
    ~WorkerProcess() { endMain(); }
    void endMain() {
        if (!main) return;
        main->requestShutdown();
        enterPlayer(*main, [] {});
        main = nullptr;
    }
    Quenvar::Aggregate& aggregate() { return *main->avmCore()->aggregate(); }
    FixedHeapRef<Isolate> primordial() {
        return aggregate().lookupIsolate(aggregate().primordialDescriptor());
    }
    // A child of the main worker, not started yet, that will run `movie` in the sandbox
    // asked for.
    FixedHeapRef<Isolate> unstarted(const Bytes& movie, int32_t sandbox = 2) {
        FixedHeapRef<Isolate> worker = aggregate().newIsolate(primordial().get());
        worker->setRequestedSandbox(sandbox);
        worker->setCode(movie.data(), int32_t(movie.size()));
        return worker;
    }
    // The same, started.
    FixedHeapRef<Isolate> start(const Bytes& movie, int32_t sandbox = 2) {
        FixedHeapRef<Isolate> worker = unstarted(movie, sandbox);
        EXPECT_TRUE(aggregate().startIsolate(*worker));
        return worker;
    }
    // Waits (at most five minutes of real time: the thread checker under the stress
    // collector on a loaded machine takes minutes) until the isolate is in `state`,
    // delivering the main player's messages meanwhile.
    bool waitFor(Isolate& isolate, IsolateState state) {
        return waitUntil([&] { return aggregate().getState(isolate) == state; });
    }
    template <typename Condition>
    bool waitUntil(Condition done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (std::chrono::steady_clock::now() < deadline) {
            deliver();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
    }
    // The toplevel of the main player's root movie.
    coreplayer::PlayerToplevel* mainToplevel() {
        return main->avmCore()->playerToplevelForMovie(main->rootMovie);
    }
    // The definition `name` ("package::Name") as the main movie's domain sees it, inside
    // the main player's entry.
    Quenvar::Atom definitionInMain(const char* name) {
        coreplayer::PlayerToplevel* toplevel = mainToplevel();
        return toplevel->getDefinitionInDomain(main->avmCore()->domainEnvForMovie(main->rootMovie),
                                               toplevel->core()->internStringLatin1(name));
    }
    // A new instance of the main movie's class `name` made with `args`; the arguments sit
    // on the stack, which the main player's collector scans.
    Quenvar::Atom constructInMain(const char* name, std::initializer_list<Quenvar::Atom> args) {
        const Quenvar::Atom definition = definitionInMain(name);
        Quenvar::Atom argv[4] = {definition};
        EXPECT_LT(args.size(), std::size(argv));
        std::copy(args.begin(), args.begin() + std::min(args.size(), std::size(argv) - 1), argv + 1);
        return Quenvar::atomObject(definition)->construct(int32_t(args.size()), argv);
    }
    // The public property `name` of `object` in the main movie's toplevel.
    Quenvar::Atom getInMain(Quenvar::Atom object, const char* name) {
        coreplayer::PlayerToplevel* toplevel = mainToplevel();
        Quenvar::AvmCore* core = toplevel->core();
        const Quenvar::Multiname multiname(core->publicNamespaces, core->internStringLatin1(name));
        return toplevel->getproperty(object, &multiname, toplevel->toVTable(object));
    }
    void deliver() {
        enterPlayer(*main, [this] { main->pumpAsyncMessagesIfIdle(50); });
    }

    std::vector<std::pair<std::string, std::thread::id>> workerTraceLines() {
        std::lock_guard<std::mutex> locked(shared->workerTraces.lock);
        return shared->workerTraces.lines;
    }
    std::vector<ApplicationSeen> workerApplications() {
        std::lock_guard<std::mutex> locked(shared->workerTraces.lock);
        return shared->workerTraces.applications;
    }

    // What the worker threads touch lives off this thread's stack, which its collector
    // scans without taking the clock's lock.
    struct Shared {
        Zunder::VirtualClock clock;
        std::atomic<int> playersMade{0};
        WorkerTraces workerTraces;
    };
    std::unique_ptr<Shared> shared = std::make_unique<Shared>();
    Zunder::VirtualClock& clock = shared->clock;
    std::atomic<int>& playersMade = shared->playersMade;
    Zunder::ScopedClockSource installed{clock};
    bool refuseWorkers = false;
    WorkerProcessPlayer* main = nullptr;
};

TEST(WorkerThreads, TwoThreadsMadeInARowHaveConsecutiveNumbers) {
    struct Idle : Zunder::Runnable {
        void run() override {}
    } idle;
    Zunder::VMThread first(&idle);
    Zunder::VMThread second(&idle);
    const int number = std::stoi(first.name().substr(7));
    EXPECT_EQ(first.name().substr(0, 7), "Thread-");
    EXPECT_EQ(second.name(), "Thread-" + std::to_string(number + 1));
}

TEST(WorkerStart, TheMainPlayersCoreRunsThePrimordialWorker) {
    WorkerProcess process;
    FixedHeapRef<Isolate> primordial = process.primordial();
    ASSERT_TRUE(primordial);
    EXPECT_EQ(process.aggregate().getState(*primordial), IsolateState::kRunning);
    EXPECT_EQ(process.main->avmCore()->boundIsolate(), primordial.get());
}

TEST(WorkerStart, AWorkerRunsItsMovieInTheSandboxItsCreatorAsksFor) {
    for (int32_t sandbox : {2, 5}) {
        WorkerProcess process;
        FixedHeapRef<Isolate> worker = process.start(movieRunning(abcblock::FirstBlock::record), sandbox);
        ASSERT_TRUE(process.waitFor(*worker, IsolateState::kRunning)) << sandbox;
        auto& running = static_cast<coreplayer::WorkerIsolate&>(*worker);
        EXPECT_EQ(running.sandboxType(), sandbox);
        EXPECT_GT(running.stackLimitAtLoad(), 0u) << "set on the worker's thread before its scripts";
        EXPECT_TRUE(process.aggregate().requestIsolateExit(worker->descriptor(), nullptr));
        EXPECT_TRUE(process.waitFor(*worker, IsolateState::kTerminated)) << sandbox;
    }
}

// A worker's player has no windows or devices of its own: its factory makes no platform
// window and its permission service denies, where the main player's grants.
TEST(WorkerStart, AWorkersPlayerGetsTheWorkersComponentFactory) {
    WorkerProcess process;
    FixedHeapRef<Isolate> worker = process.start(movieRunning(abcblock::FirstBlock::record));
    ASSERT_TRUE(process.waitFor(*worker, IsolateState::kRunning));
    coreplayer::CorePlayer* workerPlayer = static_cast<coreplayer::WorkerIsolate&>(*worker).player();
    ASSERT_NE(workerPlayer, nullptr);
    ASSERT_NE(workerPlayer, process.main);
    EXPECT_EQ(workerPlayer->componentFactory()->permissionStatusString(), coreplayer::kDeniedString);
    EXPECT_EQ(workerPlayer->componentFactory()->createPlatformWindow(nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(process.main->componentFactory()->permissionStatusString(), coreplayer::kGrantedString);
    EXPECT_TRUE(process.aggregate().requestIsolateExit(worker->descriptor(), nullptr));
    EXPECT_TRUE(process.waitFor(*worker, IsolateState::kTerminated));
}

// The application directory of the tests below: a folder made for them, installed as
// the process's application root while they run.
class InstalledApplicationDirectory {
public:
    InstalledApplicationDirectory() : m_before(storage::ApplicationFileRoots::installed()) {
        char pattern[] = "/tmp/worker-application-XXXXXX";
        if (const char* made = mkdtemp(pattern)) path = made;
        storage::ApplicationFileRoots::install({path, m_before.applicationStorageDirectory});
    }
    ~InstalledApplicationDirectory() {
        storage::ApplicationFileRoots::install(m_before);
        if (!path.empty()) rmdir(path.c_str());
    }
    std::string path;

private:
    storage::ApplicationFileRoots::Folders m_before;
};

// A worker's NativeApplication is made before its movie runs. It is not the
// application's: its id is "[Worker]", its runtime version the main player's runtime's.
// The application directory the main player recorded travels to every worker; only one
// running in the application sandbox gets a File of it.
TEST(WorkerStart, AWorkersNativeApplicationIsItsOwnAndHoldsTheDirectoryInTheApplicationSandbox) {
    InstalledApplicationDirectory installed;
    ASSERT_FALSE(installed.path.empty());
    struct Case {
        int32_t sandbox;
        bool holdsDirectory;
    };
    for (auto [sandbox, holdsDirectory] : {Case{5, true}, {2, false}}) {
        WorkerProcess process(abcblock::ChannelEchoBlock::record);
        enterPlayer(*process.main, [&] {
            coreplayer::recordApplicationDirectoryForWorkers(*process.main->avmCore(), installed.path);
        });
        FixedHeapRef<Isolate> worker = process.start(
            movieWithDocumentClass(abcblock::ChannelEchoBlock::record, "test.blocks.Tracer"), sandbox);
        EXPECT_EQ(static_cast<coreplayer::WorkerIsolate&>(*worker).applicationDirectory(), installed.path)
            << "copied from its creator when it was made";
        ASSERT_TRUE(process.waitUntil([&] {
            return !process.workerApplications().empty() ||
                   process.aggregate().getState(*worker) == IsolateState::kException;
        })) << sandbox;
        ASSERT_FALSE(process.workerApplications().empty()) << sandbox;
        const ApplicationSeen seen = process.workerApplications().front();
        EXPECT_EQ(seen.id, "[Worker]") << sandbox;
        EXPECT_EQ(seen.runtimeVersion, "28.0.0.125") << sandbox;
        EXPECT_EQ(seen.directory, holdsDirectory ? installed.path : "<none>") << sandbox;
        EXPECT_TRUE(process.aggregate().requestIsolateExit(worker->descriptor(), nullptr));
        EXPECT_TRUE(process.waitFor(*worker, IsolateState::kTerminated)) << sandbox;
    }
}

TEST(WorkerStart, AMovieThrowingInItsFirstFrameEndsInExceptionAndItsListenerIsPostedTo) {
    WorkerProcess process;
    FixedHeapRef<Isolate> primordial = process.primordial();
    FixedHeapRef<Isolate> worker = process.aggregate().newIsolate(primordial.get());
    worker->addStateListener(primordial->descriptor());
    worker->setRequestedSandbox(2);
    const Bytes movie = movieRunning(abcblock::ThrowingBlock::record);
    worker->setCode(movie.data(), int32_t(movie.size()));
    ASSERT_TRUE(process.aggregate().startIsolate(*worker));
    EXPECT_TRUE(process.waitFor(*worker, IsolateState::kException));
    EXPECT_GE(process.main->wakes.load(), 1) << "the state notices reach the main player's queue";
    process.endMain();
    EXPECT_EQ(worker->state(), IsolateState::kException);
}

TEST(WorkerStart, AWorkerWhosePlayerCannotBeMadeEndsInException) {
    WorkerProcess process;
    process.refuseWorkers = true;
    FixedHeapRef<Isolate> worker = process.start(movieRunning(abcblock::FirstBlock::record));
    EXPECT_TRUE(process.waitFor(*worker, IsolateState::kException));
}

TEST(WorkerStart, TerminatingASleepingWorkerStopsItsLoopAndItEndsTerminated) {
    WorkerProcess process;
    FixedHeapRef<Isolate> worker = process.start(movieRunning(abcblock::FirstBlock::record));
    ASSERT_TRUE(process.waitFor(*worker, IsolateState::kRunning));
    process.clock.waitForSleepers(1);
    EXPECT_TRUE(process.aggregate().requestIsolateExit(worker->descriptor(), nullptr));
    EXPECT_TRUE(process.waitFor(*worker, IsolateState::kTerminated));
}

TEST(WorkerStart, TheMainPlayersTeardownJoinsItsRunningWorkers) {
    WorkerProcess process;
    FixedHeapRef<Isolate> worker = process.start(movieRunning(abcblock::FirstBlock::record));
    ASSERT_TRUE(process.waitFor(*worker, IsolateState::kRunning));
    process.endMain();
    EXPECT_EQ(worker->state(), IsolateState::kTerminated);
    EXPECT_EQ(worker->core(), nullptr);
    EXPECT_EQ(process.playersMade.load(), 2);
    EXPECT_EQ(process.g.globals.playerRefCount(), 0) << "the worker's player is gone too";
}

// The main player hands its worker two channels through the worker's shared properties;
// the worker's script answers what arrives on one on the other. Each arrival is a
// notice to the receiver's mailbox, whose listener runs on the receiver's thread: the
// main side's listener traces the answer into the main player.
TEST(WorkerMessages, AMessageTravelsToTheWorkerAndItsAnswerBackOverTwoChannels) {
    WorkerProcess process(abcblock::ChannelEchoBlock::record);
    FixedHeapRef<Isolate> worker = process.unstarted(movieRunning(abcblock::ChannelEchoBlock::record));
    Quenvar::MessageChannelObject* toWorker = nullptr;
    enterPlayer(*process.main, [&] {
        coreplayer::PlayerToplevel* toplevel = process.mainToplevel();
        Quenvar::AvmCore* core = toplevel->core();
        Quenvar::WorkerObject* self = Quenvar::WorkerClass::of(toplevel)->current();
        Quenvar::WorkerObject* child = Quenvar::WorkerClass::objectFor(toplevel, worker.get());
        toWorker = self->createMessageChannel(child);
        Quenvar::MessageChannelObject* toMain = child->createMessageChannel(self);
        child->internalSetSharedProperty(core->internStringLatin1("inbox"), toWorker->toAtom());
        child->internalSetSharedProperty(core->internStringLatin1("outbox"), toMain->toAtom());
        process.constructInMain("test.blocks::Replies", {toMain->toAtom(), toWorker->toAtom()});
    });
    ASSERT_TRUE(process.aggregate().startIsolate(*worker));
    ASSERT_TRUE(process.waitFor(*worker, IsolateState::kRunning));
    process.main->traces.clear();
    enterPlayer(*process.main,
                [&] { toWorker->send(process.main->avmCore()->internStringLatin1("ping")->toAtom(), -1); });
    EXPECT_TRUE(process.waitUntil([&] { return !process.main->traces.empty(); }));
    EXPECT_EQ(process.main->traces, std::vector<std::string>{"ping back"});
    EXPECT_EQ(process.aggregate().getState(*worker), IsolateState::kRunning);
}

// The worker's document class is constructed at its first frame's queued step, on the
// worker's thread and player: it traces there, and what it sends on the channel its
// worker's shared properties name reaches the main player's listener.
TEST(WorkerMessages, AWorkersDocumentClassRunsOnItsOwnThreadAndTellsTheMainPlayer) {
    WorkerProcess process(abcblock::ChannelEchoBlock::record);
    FixedHeapRef<Isolate> worker =
        process.unstarted(movieWithDocumentClass(abcblock::ChannelEchoBlock::record, "test.blocks.Document"));
    enterPlayer(*process.main, [&] {
        coreplayer::PlayerToplevel* toplevel = process.mainToplevel();
        Quenvar::WorkerObject* self = Quenvar::WorkerClass::of(toplevel)->current();
        Quenvar::WorkerObject* child = Quenvar::WorkerClass::objectFor(toplevel, worker.get());
        Quenvar::MessageChannelObject* toMain = child->createMessageChannel(self);
        child->internalSetSharedProperty(toplevel->core()->internStringLatin1("outbox"), toMain->toAtom());
        process.constructInMain("test.blocks::Replies", {toMain->toAtom(), Quenvar::kNullObjectAtom});
    });
    process.main->traces.clear();
    ASSERT_TRUE(process.aggregate().startIsolate(*worker));
    EXPECT_TRUE(process.waitUntil([&] { return !process.main->traces.empty(); }));
    EXPECT_EQ(process.main->traces, std::vector<std::string>{"document here"});
    const auto workerLines = process.workerTraceLines();
    ASSERT_EQ(workerLines.size(), 1u);
    EXPECT_EQ(workerLines[0].first, "document constructed on [object Stage]");
    EXPECT_NE(workerLines[0].second, std::this_thread::get_id());
    EXPECT_EQ(process.aggregate().getState(*worker), IsolateState::kRunning);
}

// The "workerState" listeners of a worker whose first frame throws (its entry script or
// its document class's constructor) hear two events, one when it runs and one when it
// ends in exception; by the last, the Worker reads "terminated". The first reads
// "running" only when the main player delivered it before the worker ended.
TEST(WorkerMessages, ScriptListenersOfAWorkerThrowingInItsFirstFrameHearItRunAndEnd) {
    struct Case {
        const char* name;
        Bytes movie;
    };
    const Case cases[] = {
        {"entry script", movieRunning(abcblock::ThrowingBlock::record)},
        {"document class",
         movieWithDocumentClass(abcblock::ChannelEchoBlock::record, "test.blocks.ThrowingDocument")},
    };
    for (const Case& c : cases) {
        WorkerProcess process(abcblock::ChannelEchoBlock::record);
        FixedHeapRef<Isolate> worker = process.unstarted(c.movie);
        enterPlayer(*process.main, [&] {
            Quenvar::WorkerObject* child =
                Quenvar::WorkerClass::objectFor(process.mainToplevel(), worker.get());
            process.constructInMain("test.blocks::StateWatch", {child->toAtom()});
        });
        process.main->traces.clear();
        ASSERT_TRUE(process.aggregate().startIsolate(*worker)) << c.name;
        EXPECT_TRUE(process.waitFor(*worker, IsolateState::kException)) << c.name;
        EXPECT_TRUE(process.waitUntil([&] { return process.main->traces.size() >= 2; })) << c.name;
        process.deliver();
        ASSERT_EQ(process.main->traces.size(), 2u) << c.name;
        EXPECT_TRUE(process.main->traces[0] == "workerState running" ||
                    process.main->traces[0] == "workerState terminated")
            << c.name << ": " << process.main->traces[0];
        EXPECT_EQ(process.main->traces[1], "workerState terminated") << c.name;
    }
}

// A worker whose script calls System.exit ends terminated, not the process: the call
// does not return into its script, and the main player's listeners hear it end.
TEST(WorkerMessages, AWorkerCallingSystemExitEndsItselfAndNotTheProcess) {
    WorkerProcess process(abcblock::ChannelEchoBlock::record);
    FixedHeapRef<Isolate> worker = process.unstarted(
        movieWithDocumentClass(abcblock::ChannelEchoBlock::record, "test.blocks.ExitingDocument"));
    enterPlayer(*process.main, [&] {
        Quenvar::WorkerObject* child = Quenvar::WorkerClass::objectFor(process.mainToplevel(), worker.get());
        process.constructInMain("test.blocks::StateWatch", {child->toAtom()});
    });
    process.main->traces.clear();
    ASSERT_TRUE(process.aggregate().startIsolate(*worker));
    EXPECT_TRUE(process.waitFor(*worker, IsolateState::kTerminated));
    EXPECT_TRUE(process.waitUntil([&] {
        return !process.main->traces.empty() && process.main->traces.back() == "workerState terminated";
    }));
    process.deliver();
    EXPECT_EQ(process.main->traces.back(), "workerState terminated");
    for (const auto& line : process.workerTraceLines()) EXPECT_NE(line.first, "exit returned");
}

// Worker and WorkerDomain support workers while the application's SWF version level is
// above 48, and createWorker makes no Worker otherwise.
TEST(WorkerSupport, WorkersNeedAnApplicationLevelAbove48) {
    struct Case {
        int32_t level;
        bool supported;
    };
    for (auto [level, supported] : {Case{68, true}, {49, true}, {48, false}, {10, false}}) {
        WorkerProcess process;
        process.main->swfVersionLevel = level;
        enterPlayer(*process.main, [&, level = level, supported = supported] {
            for (const char* name : {"vantor.system::Worker", "vantor.system::WorkerDomain"})
                EXPECT_EQ(process.getInMain(process.definitionInMain(name), "isSupported"),
                          supported ? Quenvar::kTrueAtom : Quenvar::kFalseAtom)
                    << name << " " << level;
            auto* domainClass = static_cast<Quenvar::WorkerDomainClass*>(
                Quenvar::atomObject(process.definitionInMain("vantor.system::WorkerDomain")));
            const Quenvar::Atom swf = process.constructInMain("vantor.utils::ByteArray", {});
            Quenvar::WorkerObject* made =
                domainClass->current()->createWorker(Quenvar::atomObject(swf), false);
            EXPECT_EQ(made != nullptr, supported) << level;
        });
    }
}

}  // namespace
