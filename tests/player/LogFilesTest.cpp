/*
 * Checks which log files appear in Documents/Logs, and with what text, for given configuration
 * files. The usual path is to build a process whose bundle holds mms.cfg or mm.cfg, take a player
 * reference or create a player so that the settings are applied, write through the globals, a
 * player or standard error, then read the file back from disk. Settings count only from that
 * reference on, so the order of these steps is part of what is tested. Standard error belongs to
 * the whole test process, so cases that may redirect it restore it before their checks report
 * anything.
 */
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/memory/GCHeap.h"
#include "base/text/VantorString.h"
#include "base/threads/LifeEventsLog.h"
#include "base/vmpi/ClockSource.h"
#include "player/core/PlayerEntry.h"
#include "player/globals/LogFiles.h"
#include "tests/player/ConfiguredProcess.h"
#include "tests/player/TestPlayer.h"

namespace coreplayer {
namespace {

using playertest::TestPlayer;

// A process whose bundle holds the given files, read as the debugging flavour so that
// mm.cfg counts.
struct LoggingProcess : ConfiguredProcess {
    explicit LoggingProcess(ContainerDescription description) : ConfiguredProcess(std::move(description)) {
        // Set once the base is built and before a test takes its first player reference, which is
        // when the configuration is applied.
        g.globals.isDebugger = true;
    }
    std::string logPath(const std::string& name) const { return container.documents() + "/Logs/" + name; }
    bool logExists(const std::string& name) const {
        struct stat status;
        return ::stat(logPath(name).c_str(), &status) == 0;
    }
    // A missing file gives "(none)" and an empty one gives "", so a test can tell a log that was
    // never made from one that was truncated.
    std::string logText(const std::string& name) const {
        size_t length = 0;
        PosixFileManager files(container.root(), container.bundle());
        SystemBytes text = files.readWholeFile(logPath(name).c_str(), &length);
        return text ? std::string(text.get(), length) : "(none)";
    }
};

TEST(LogFiles, TheLogDirectoryIsMadeInsideDocuments) {
    const ApplicationContainer container = ApplicationContainer::create({});
    PosixFileManager files(container.root(), container.bundle());
    Zunder::VantorFileString directory;
    ASSERT_TRUE(getLogDirectory(files, directory));
    EXPECT_EQ(std::string(directory.utf8()), container.documents() + "/Logs");
    struct stat status;
    EXPECT_EQ(::stat(directory.utf8(), &status), 0);
    PosixFileManager nowhere(container.root() + "/none", container.bundle());
    // `directory` still holds the path from the first call, so the emptiness check that follows
    // shows that a failed call clears its output.
    EXPECT_FALSE(getLogDirectory(nowhere, directory));
    EXPECT_TRUE(directory.isEmpty());
}

TEST(LogFiles, AnEmptyTextTruncatesButDoesNotAppend) {
    LoggingProcess process({});
    PosixFileManager files(process.container.root(), process.container.bundle());
    // Appending nothing returns false and does not even create the file, while truncating with
    // nothing succeeds and leaves a file of zero length.
    EXPECT_FALSE(writeLogFile(files, "a.txt", "", LogWrite::Append));
    EXPECT_FALSE(process.logExists("a.txt"));
    EXPECT_TRUE(writeLogFile(files, "a.txt", "", LogWrite::Truncate));
    EXPECT_EQ(process.logText("a.txt"), "");
    EXPECT_TRUE(writeLogFile(files, "a.txt", "x", LogWrite::Append));
    EXPECT_TRUE(writeLogFile(files, "a.txt", "y", LogWrite::Append));
    EXPECT_EQ(process.logText("a.txt"), "xy");
    EXPECT_TRUE(writeLogFile(files, "a.txt", "z", LogWrite::Truncate));
    EXPECT_EQ(process.logText("a.txt"), "z");
}

TEST(LogFiles, DiagnosticLogsAreWrittenOnlyForTheirBitOfTheMask) {
    // 257 is 256 + 1, so bits 0 and 8 are set. Only bit 0 survives the first player reference, and
    // it selects the log numbered 0, playerstats.txt.
    LoggingProcess process(withBundleFiles({{"mms.cfg", "EnableFileLogging=257"}}));
    CoreGlobals& globals = process.g.globals;
    if (!Zunder::GCHeap::instance()) Zunder::GCHeap::init(Zunder::GCHeapConfig());
    // No reference has been taken yet, so the mask is not in force and this text must be missing
    // from the file.
    globals.writeDiagnosticLog(DiagnosticLog::PlayerStats, "before %d", 1);
    globals.addPlayerRef();
    EXPECT_EQ(globals.enableFileLogging, 1u) << "bit 8 is cleared";
    for (uint32_t log = 0; log < kDiagnosticLogCount; ++log)
        globals.writeDiagnosticLog(DiagnosticLog(log), "record %u;", log);
    // One record is cut to 2047 characters: of the 3000 written here, 2047 are expected right
    // after "record 0;".
    globals.writeDiagnosticLog(DiagnosticLog::PlayerStats, "%s", std::string(3000, 'w').c_str());
    globals.releasePlayerRef();
    // The last reference is gone, so this record is dropped although its bit was set a moment ago.
    globals.writeDiagnosticLog(DiagnosticLog::PlayerStats, "after");

    EXPECT_EQ(process.logText("playerstats.txt"), "record 0;" + std::string(2047, 'w'));
    for (uint32_t log = 1; log < kDiagnosticLogCount; ++log)
        EXPECT_FALSE(process.logExists(diagnosticLogFileName(DiagnosticLog(log)))) << log;
}

// The thread layer and the movie loader write life events directly; they land in
// "playerlifeevents.txt" while the built state enables that log, and a player's own
// life-events line lands there once.
TEST(LogFiles, LifeEventsWrittenDirectlyReachTheLifeEventsLog) {
    // 4 is bit 2 alone, the bit of the life events log.
    LoggingProcess process(withBundleFiles({{"mms.cfg", "EnableFileLogging=4"}}));
    Zunder::VirtualClock clock;
    process.g.globals.playerFactory = TestPlayer::factory(clock);
    // The log is not enabled until createPlayer has applied the settings, so the expected text
    // does not start with this.
    Zunder::writeLifeEvent("before;");
    auto* player = static_cast<TestPlayer*>(process.g.globals.createPlayer(nullptr, nullptr));
    ASSERT_TRUE(player);
    Zunder::writeLifeEvent("Thread Start: id=%x, instance=%x\n", 0x2a, 0x10);
    player->writeDiagnosticLog(CorePlayer::kLifeEventsLog, "Player forced to pause [x]\r\n");
    player->requestShutdown();
    // The shutdown is requested first and the player is then entered with nothing to do. Once that
    // returns, the log takes no more text, which is why "after;" is not expected.
    enterPlayer(*player, [] {});
    Zunder::writeLifeEvent("after;");
    EXPECT_EQ(process.logText("playerlifeevents.txt"),
              "Thread Start: id=2a, instance=10\nPlayer forced to pause [x]\r\n");
}

// Standard error is put back after each case that may send it to the trace log, so
// the test's own output stays.
class StandardErrorKept {
public:
    // Duplicates the descriptor, so the original output stays reachable while descriptor 2 points
    // at a log file. The copy is owned here and closed by the destructor.
    StandardErrorKept() : m_saved(::dup(STDERR_FILENO)) {}
    ~StandardErrorKept() {
        // The flush must come before dup2: text still buffered would otherwise come out on the
        // restored output instead of in the log under test.
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
    }

private:
    int m_saved;
};

TEST(LogFiles, TraceLinesReachThePlatformOnlyWhenReportingOrTheTraceFileIsOn) {
    struct Case {
        std::string mm;
        std::vector<std::string> traces;
    };
    // Only the first element names Case; the list's element type is deduced from it, and the other
    // braces convert to it.
    for (const auto& [mm, traces] :
         {Case{"", {}}, {"ErrorReportingEnable=1", {"hello\n"}}, {"TraceOutputFileEnable=1", {"hello\n"}}}) {
        LoggingProcess process(withBundleFiles({{"mm.cfg", mm}}));
        Zunder::VirtualClock clock;
        process.g.globals.playerFactory = TestPlayer::factory(clock);
        TestPlayer* player = nullptr;
        {
            // Creating the player may redirect standard error, so the guard covers just that call
            // and is gone before the assertion can print a failure.
            StandardErrorKept kept;
            player = static_cast<TestPlayer*>(process.g.globals.createPlayer(nullptr, nullptr));
        }
        ASSERT_TRUE(player);
        // The line is passed without a newline, and the player is expected to receive "hello\n".
        writeTraceLine(*player, "hello");
        EXPECT_EQ(player->traces, traces) << mm;
        player->requestShutdown();
        enterPlayer(*player, [] {});
    }
    Zunder::VirtualClock clock;
    TestPlayer direct(clock);
    writeTraceLine(direct, "hello");
    EXPECT_TRUE(direct.traces.empty()) << "a player without the globals has no settings that ask for it";
}

TEST(LogFiles, MmCfgSendsStandardErrorToTheTraceLogAndStartsThePolicyLog) {
    struct Case {
        std::string mm;
        const char* traceLog;
        std::string policyLog;
    };
    // A file name that climbs out of the log directory is not used, and the default name takes its
    // place. PolicyFileLog=1 alone empties the policy log, while adding PolicyFileLogAppend=1
    // keeps its "old" text.
    for (const auto& [mm, traceLog, policyLog] : {
             Case{"TraceOutputFileEnable=1", "vantorlog.txt", "old"},
             {"ErrorReportingEnable=1\nTraceOutputFileName=mine.log", "mine.log", "old"},
             {"ErrorReportingEnable=1\nTraceOutputFileName=../../escape.log", "vantorlog.txt", "old"},
             {"PolicyFileLog=1", nullptr, ""},
             {"PolicyFileLog=1\nPolicyFileLogAppend=1", nullptr, "old"},
         }) {
        LoggingProcess process(withBundleFiles({{"mm.cfg", mm}}));
        PosixFileManager files(process.container.root(), process.container.bundle());
        // Seeded before the settings are applied, so that a truncated policy log ("") differs from
        // an untouched or appended one ("old").
        ASSERT_TRUE(writeLogFile(files, kPolicyFileLogName, "old", LogWrite::Truncate));
        {
            StandardErrorKept kept;
            process.g.globals.addPlayerRef();
            // Written only when a redirect is expected, since otherwise the text would land in the
            // test's own output.
            if (traceLog) std::fputs("to the log", stderr);
            std::fflush(stderr);
        }
        if (traceLog) {
            EXPECT_EQ(process.logText(traceLog), "to the log") << mm;
        } else {
            EXPECT_FALSE(process.logExists(kTraceLogName)) << mm;
        }
        EXPECT_FALSE(process.logExists("../../escape.log"));
        EXPECT_EQ(process.logText(kPolicyFileLogName), policyLog) << mm;
        process.g.globals.releasePlayerRef();
    }
}

TEST(LogFiles, TheHostTraceFlagSendsStandardErrorToTheHostLogPathAppended) {
    struct Case {
        const char* hostLog;  // under the container's root; null leaves the path empty
        const char* landsIn;  // the same, or a file of the log directory
        bool inLogDirectory;
    };
    for (auto [hostLog, landsIn, inLogDirectory] :
         {Case{"host/traces/trace.log", "host/traces/trace.log", false}, {nullptr, kTraceLogName, true}}) {
        LoggingProcess process(withBundleFiles({{"mm.cfg", "ErrorReportingEnable=1"}}));
        CoreGlobals& globals = process.g.globals;
        // Undoes what the LoggingProcess constructor set, so the redirect has to come from the
        // host flag and not from the debugging flavour.
        globals.isDebugger = false;
        globals.hostTraceFlag = 1;
        // With no host path set, the text is expected in the default trace log of the log
        // directory. The test does not make the host/traces folder itself.
        if (hostLog) globals.hostLogPath.assign((process.container.root() + "/" + hostLog).c_str());
        const std::string landing =
            inLogDirectory ? process.logPath(landsIn) : process.container.root() + "/" + landsIn;
        // Each round redirects and restores standard error anew. Finding "first;second;" at the
        // end therefore shows that the second opening appended instead of truncating.
        for (const char* text : {"first;", "second;"}) {
            StandardErrorKept kept;
            globals.addPlayerRef();
            std::fputs(text, stderr);
            std::fflush(stderr);
            globals.releasePlayerRef();
        }
        size_t length = 0;
        PosixFileManager files(process.container.root(), process.container.bundle());
        SystemBytes text = files.readWholeFile(landing.c_str(), &length);
        ASSERT_TRUE(text) << landing;
        EXPECT_EQ(std::string(text.get(), length), "first;second;") << landing;
    }
}

TEST(LogFiles, PrintedTextReachesTheTraceLogInTheOrderWritten) {
    LoggingProcess process(withBundleFiles({{"mm.cfg", "TraceOutputFileEnable=1"}}));
    CoreGlobals& globals = process.g.globals;
    {
        StandardErrorKept kept;
        globals.addPlayerRef();
        // Formatted prints and a direct write to stderr alternate, so output held back by either
        // route would show up as a wrong order in the file.
        globals.printToStderr("PreloadSwf paths did not exist: %s;", "/x.swf");
        std::fputs("direct;", stderr);
        globals.printToStderr("%d %b %x;", 12, true, 255);
        globals.releasePlayerRef();
        // Releasing the player does not undo the redirect. Standard error still points at the
        // trace log until the guard's scope ends, so this text lands there too.
        globals.printToStderr("after teardown;");
    }
    Zunder::VantorString formatted;
    // The expected text comes from the same formatter with the same arguments, so the test does
    // not fix how %b is rendered.
    formatted.format("%d %b %x;", 12, true, 255);
    EXPECT_EQ(process.logText(kTraceLogName), std::string("PreloadSwf paths did not exist: /x.swf;direct;") +
                                                  formatted.buffer() + "after teardown;");
}

// The heap goes at the final shutdown, so each case runs in a child process of its own.
TEST(LogFilesDeathTest, TheFinalShutdownReportsTheLeakedBytesWhenAsked) {
    struct Case {
        bool enableLeakFile, ownsHeap;
        bool reportWritten;
    };
    // With the setting on and the heap owned, the report holds the byte count. With the heap not
    // owned, the file exists but stays empty. With the setting off, there is no file, which
    // logText gives as "(none)".
    for (auto [enableLeakFile, ownsHeap, written] :
         {Case{true, true, true}, {true, false, false}, {false, true, false}}) {
        const std::string mm = enableLeakFile ? "EnableLeakFile=1" : "";
        LoggingProcess process(withBundleFiles({{"mm.cfg", mm}}));
        // Expectations that fail in the child would not reach the parent, so the child folds its
        // checks into its exit code. It gives 0 only if the heap is gone exactly when it was owned
        // and the report matches.
        EXPECT_EXIT(
            {
                if (!Zunder::GCHeap::instance()) Zunder::GCHeap::init(Zunder::GCHeapConfig());
                CoreGlobals& globals = process.g.globals;
                globals.ownsHeap = ownsHeap;
                globals.addPlayerRef();
                globals.releasePlayerRef();
                globals.shutdown();
                const bool gone = Zunder::GCHeap::instance() == nullptr;
                const std::string expected = "Leaked bytes: " + std::to_string(Zunder::GCHeap::leakedBytes());
                const std::string report = process.logText(kLeakReportName);
                const bool right = !written ? report == (enableLeakFile ? "" : "(none)") : report == expected;
                std::_Exit(gone == ownsHeap && right ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << enableLeakFile << ownsHeap;
    }
}

}  // namespace
}  // namespace coreplayer
