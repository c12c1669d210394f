/*
 * Checks how configuration text becomes global settings, from single key lines up to whole files
 * read when the first player is counted. The large table writes each text to a bundle file, reads
 * it through one of three line handlers into fresh globals, and compares one setting as text.
 * Other tests call the parser directly, or use a ConfiguredProcess, where the first addPlayerRef
 * reads the cfg files and the last releasePlayerRef tears the state down. What steers the reading,
 * such as the debugger flag or the files' contents, must therefore be in place before that first
 * reference.
 */
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "avm1/actions/ActionList.h"
#include "base/containers/HashTable.h"
#include "base/memory/GCHeapConfig.h"
#include "player/globals/ConfigFiles.h"
#include "player/globals/CoreGlobals.h"
#include "player/globals/PosixFileManager.h"
#include "tests/player/ConfiguredProcess.h"
#include "tests/player/ContainerFiles.h"
#include "vm/core/VerboseOptions.h"

namespace coreplayer {
namespace {

// The text as UTF-16 little-endian with its byte-order mark (ASCII only).
std::string utf16WithMark(const std::string& text) {
    std::string bytes = "\xFF\xFE";
    // Each character becomes two bytes, low byte first, so 'a' is written as 61 00. The braces
    // build a two-character string; a plain C string would lose the zero byte.
    for (char c : text) bytes += std::string{c, '\0'};
    return bytes;
}

// Joins the entries front first. The comma depends on the text so far being non-empty, so an empty
// entry shows when it follows another one: "x" and then "" gives "x,".
std::string joined(const SettingList& list) {
    std::string text;
    for (const std::string& entry : list) text += (text.empty() ? "" : ",") + entry;
    return text;
}

// Numbers, flags and enumerators all go through to_string, so a bool reads "1" or "0" and one
// table can hold the expected value of every setting as a string.
template <typename T>
std::string shown(T value) {
    return std::to_string(value);
}

enum class File { Mm, Mms, Oem };

// The handler decides which keys a file may set: AVHardwareDisable=1 takes effect through the mms
// handler, but leaves the setting at 0 when the mm handler reads it.
ConfigKeyHandler handlerOf(File file) {
    switch (file) {
        case File::Mm:
            return applyMmCfgLine;
        case File::Mms:
            return applyMmsCfgLine;
        case File::Oem:
            return applyOemCfgLine;
    }
    return nullptr;
}

TEST(ConfigFiles, EachKeyReadsItsValueThroughItsRangeRule) {
    using Read = std::function<std::string(const Globals&)>;
    struct Case {
        File file;
        std::string text;
        // Picks out the one setting a row is about, after its text has been read into globals of
        // its own.
        Read read;
        std::string expected;
    };
    // Keys match in any case but values do not: "true" gives 1 and "True" gives 0. A value needs
    // to begin with an accepted word, so "yesterday" counts as yes, while "2" counts as no. A
    // number before the key is passed over, a letter is not.
    const Read avHardware = [](const Globals& g) { return shown(g.globals.avHardwareDisable); };
    // Out-of-range numbers wrap to 32 bits instead of being refused: 4294967297 is 2^32 + 1 and
    // reads as 1. Text without digits reads as 0, which replaces the default of 100.
    const Read warnings = [](const Globals& g) { return shown(g.globals.maxWarnings); };
    // A value above the range is ignored and one below it is raised: 6 after 3 leaves 3, while -1
    // gives 0.
    const Read storageLimit = [](const Globals& g) { return shown(g.globals.localStorageLimit); };
    // The file gives seconds, held between 1 and 30, and the setting keeps milliseconds: 7 gives
    // 7000, 0 and -9 give 1000, and 45 gives 30000.
    const Read timeout = [](const Globals& g) { return shown(g.globals.networkRequestTimeout); };
    // The key's numbers are not the stored mode's numbers: 0 is stored as 2, 2 as 1, and 1 as 0.
    const Read executionMode = [](const Globals& g) {
        return shown(g.globals.avmCoreInitialSettings.executionMode);
    };
    // The bare domain and names below it are taken. A longer word that merely ends in the domain,
    // a name with more labels after it, or a host with '/' or ':' leaves the page as it was.
    const Read settingsPage = [](const Globals& g) { return g.globals.settingsPageUrl; };
    // A refused name keeps the earlier one, as "../up.txt" after "ok.txt" shows. Slashes, two dots
    // in a row and bytes outside ASCII are refused.
    const Read traceName = [](const Globals& g) { return g.globals.traceOutputFileName; };
    // Shows the global setting and the heap's own limit together, because the key must keep both
    // in step. For 4097 the low 12 bits are 1, and one megabyte is 1048576 / 4096 = 256 blocks,
    // hence "256/256".
    const Read softLimit = [](const Globals& g) {
        return shown(g.globals.heapSoftLimit) + "/" + shown(g.heap.softLimit);
    };
    // Read from untouched globals, so the rows for refused hosts compare with whatever the
    // built-in page is.
    const std::string defaultPage = CoreGlobals().settingsPageUrl;
    const std::string oneLine = "   avhardwaredisable = yes\n";
    // Some rows show a unit or a width through their numbers. HeapHardLimit=1 counts megabytes and
    // gives 256 blocks, while -memlimit=4096 is stored as it stands. CacheSizeBindings=65537 keeps
    // its low 16 bits and gives 1. Where two lines set the same key, the row shows whether the
    // later one replaces, is ignored or, as for ProductDownloadBaseUrl, is appended.
    const Case cases[] = {
        // The line syntax: leading blanks, any case, blanks around '='.
        {File::Mms, oneLine, avHardware, "1"},
        {File::Mms, utf16WithMark(oneLine), avHardware, "1"},
        {File::Mms, "\xEF\xBB\xBF" + oneLine, avHardware, "1"},
        {File::Mms, oneLine + "AVHardwareDisable=No\n", avHardware, "0"},
        {File::Mms, oneLine + "AVHardwareDisable=2\n", avHardware, "0"},
        {File::Mms, "AVHardwareDisable true", avHardware, "1"},
        {File::Mms, "AVHardwareDisable==yesterday", avHardware, "1"},
        {File::Mms, "AVHardwareDisable=True", avHardware, "0"},
        {File::Mms, "# AVHardwareDisable=1", avHardware, "0"},
        {File::Mms, "7 AVHardwareDisable=1", avHardware, "1"},
        {File::Mms, "x AVHardwareDisable=1", avHardware, "0"},
        {File::Mms, "\r\n\n  \tAVHardwareDisable=1\r", avHardware, "1"},
        {File::Mm, "AVHardwareDisable=1", avHardware, "0"},
        // Integers: blanks and sign, digits up to the first non-digit, 32-bit wrap.
        {File::Mm, "MaxWarnings==  42xyz", warnings, "42"},
        {File::Mm, "MaxWarnings=+7", warnings, "7"},
        {File::Mm, "MaxWarnings = \t-3", warnings, "-3"},
        {File::Mm, "MaxWarnings=abc", warnings, "0"},
        {File::Mm, "MaxWarnings=4294967297", warnings, "1"},
        {File::Mm, "MaxWarnings=", warnings, "0"},
        {File::Mm, "VTEShowFontFallbackColor=ff00",
         [](const Globals& g) { return shown(g.globals.vteShowFontFallbackColor); }, "65280"},
        {File::Mm, "VTEShowFontFallbackColor=zz",
         [](const Globals& g) { return shown(g.globals.vteShowFontFallbackColor); }, "0"},
        // A key that is a prefix of another.
        {File::Mm, "PolicyFileLogAppend=1",
         [](const Globals& g) {
             // Puts both flags side by side, log first, so "01" shows that the longer key is not
             // mistaken for the shorter one it starts with.
             return shown(g.globals.policyFileLog) + shown(g.globals.policyFileLogAppend);
         },
         "01"},
        {File::Mm, "PolicyFileLog=1",
         [](const Globals& g) {
             return shown(g.globals.policyFileLog) + shown(g.globals.policyFileLogAppend);
         },
         "10"},
        // Lists hold their lines in reverse order; an empty value is an entry.
        {File::Mms, "EnableSocketsTo=a\nEnableSocketsTo=b\nEnableSocketsTo=c\n",
         [](const Globals& g) { return joined(g.globals.enableSocketsTo); }, "c,b,a"},
        {File::Mms, "EnableSocketsTo=\nEnableSocketsTo=x",
         [](const Globals& g) { return joined(g.globals.enableSocketsTo); }, "x,"},
        {File::Mms, "PreloadRobotSwf=r.swf", [](const Globals& g) { return joined(g.globals.preloadSwfs); },
         "r.swf"},
        // Range rules.
        {File::Mms, "LocalStorageLimit=5", storageLimit, "5"},
        {File::Mms, "LocalStorageLimit=3\nLocalStorageLimit=6", storageLimit, "3"},
        {File::Mms, "LocalStorageLimit=-1", storageLimit, "0"},
        {File::Mms, "NetworkRequestTimeout=0", timeout, "1000"},
        {File::Mms, "NetworkRequestTimeout=45", timeout, "30000"},
        {File::Mms, "NetworkRequestTimeout=7", timeout, "7000"},
        {File::Mms, "NetworkRequestTimeout=-9", timeout, "1000"},
        {File::Mms, "AS3JIT=0", executionMode, "2"},
        {File::Mms, "AS3JIT=2", executionMode, "1"},
        {File::Mms, "AS3JIT=1", executionMode, "0"},
        {File::Mms, "LegacyDomainMatching=1",
         [](const Globals& g) { return shown(g.globals.legacyDomainMatching); }, "3"},
        {File::Mms, "LegacyDomainMatching=0",
         [](const Globals& g) { return shown(g.globals.legacyDomainMatching); }, "2"},
        {File::Mms, "LegacyDomainMatching=1\nLegacyDomainMatching=4",
         [](const Globals& g) { return shown(g.globals.legacyDomainMatching); }, "3"},
        {File::Mms, "ThirdPartyStorage=no",
         [](const Globals& g) { return shown(g.globals.thirdPartyStorage); }, "2"},
        {File::Mms, "DisableAVM1Loading=1",
         [](const Globals& g) { return shown(g.globals.disableAVM1Loading); }, "1"},
        {File::Mms, "LocalFileLegacyAction=0",
         [](const Globals& g) { return shown(g.globals.localFileLegacyAction); }, "2"},
        {File::Mms, "MuteAccelerometer=0",
         [](const Globals& g) { return shown(g.globals.muteAccelerometer); }, "0"},
        {File::Mms, "ScriptStuckTimeout=15",
         [](const Globals& g) { return shown(g.globals.scriptStuckTimeout); }, "15000"},
        {File::Mms, "EnableFileLogging=511",
         [](const Globals& g) { return shown(g.globals.enableFileLogging); }, "255"},
        {File::Mms, "CacheSizeBindings=65537",
         [](const Globals& g) { return shown(g.globals.avmCoreInitialSettings.cacheSizes.bindings); }, "1"},
        {File::Mms, "SilentAutoUpdateServerDomain",
         [](const Globals& g) { return shown(g.globals.silentAutoUpdateServerDomain); }, "1"},
        {File::Mms, "DisableIncrementalGC=1\nDisableDRC=true",
         [](const Globals& g) {
             // Both keys are negative while the settings are positive, so a true value in the file
             // stores 0 in each.
             return shown(g.globals.gcInitialSettings.incremental) +
                    shown(g.globals.gcInitialSettings.deferredReferenceCounting);
         },
         "00"},
        {File::Oem, "GPUMinSizePixels=-5", [](const Globals& g) { return shown(g.globals.gpuMinSizePixels); },
         "0"},
        {File::Oem, "ScreenDPI=326", [](const Globals& g) { return shown(g.globals.screenDPI); }, "326"},
        // Heap limits: the low 12 bits of megabytes, in 4096-byte blocks; 0 keeps the heap's.
        {File::Oem, "HeapSoftLimit=4097", softLimit, "256/256"},
        {File::Oem, "HeapSoftLimit=2\nHeapSoftLimit=0", softLimit, "512/512"},
        {File::Oem, "HeapSoftLimit=4096", softLimit, "0/0"},
        {File::Oem, "HeapHardLimit=1", [](const Globals& g) { return shown(g.heap.hardLimit); }, "256"},
        {File::Mms, "GCOption=-memlimit=4096", [](const Globals& g) { return shown(g.heap.hardLimit); },
         "4096"},
        {File::Mm, "GCStats=1", [](const Globals& g) { return shown(g.heap.collectionStats); }, "1"},
        // Verbose flags.
        {File::Mms, "AS3Verbose=parse,verify",
         [](const Globals& g) { return shown(g.globals.avmCoreInitialSettings.verboseFlags); },
         shown(Quenvar::kVerboseParse | Quenvar::kVerboseVerify)},
        {File::Mms, "AS3Verbose=1",
         [](const Globals& g) { return shown(g.globals.avmCoreInitialSettings.verboseFlags); },
         shown(0xFFFFFFFFu)},
        {File::Mms, "AS3Verbose=memstats,bogus,interp\n",
         [](const Globals& g) {
             // The word memstats switches on the heap's statistics and adds no verbose flag; the
             // unknown word is skipped and the one after it still counts.
             return shown(g.globals.avmCoreInitialSettings.verboseFlags) + "/" +
                    shown(g.heap.collectionStats);
         },
         shown(Quenvar::kVerboseInterp) + "/1"},
        // Strings lose trailing spaces only.
        {File::Mms, "RTMFPTURNProxy =  relay:3478  \r\n",
         [](const Globals& g) { return g.globals.rtmfpTurnProxy; }, "relay:3478"},
        {File::Mms, "ProductDownloadBaseUrl=http://a\nProductDownloadBaseUrl=[x]http://b",
         [](const Globals& g) { return g.globals.productDownloadBaseUrl; }, "[default]http://a[x]http://b"},
        // Settings hosts must lie under one of the maker's domains.
        {File::Mms, "SettingsHost=cfg.vantor.invalid", settingsPage,
         "https://cfg.vantor.invalid/vovudarozoda/"},
        {File::Mms, "SettingsHost=vantorsoft.invalid", settingsPage,
         "https://vantorsoft.invalid/vovudarozoda/"},
        {File::Mms, "SettingsHost=a/b.vantor.invalid", settingsPage, defaultPage},
        {File::Mms, "SettingsHost=a:1.vantor.invalid", settingsPage, defaultPage},
        {File::Mms, "SettingsHost=evilvantor.invalid", settingsPage, defaultPage},
        {File::Mms, "SettingsHost=vantor.invalid.example", settingsPage, defaultPage},
        // A trace log name stays a plain name inside the log directory.
        {File::Mm, "TraceOutputFileName=trace_1.log", traceName, "trace_1.log"},
        {File::Mm, "TraceOutputFileName=ok.txt\nTraceOutputFileName=../up.txt", traceName, "ok.txt"},
        {File::Mm, "TraceOutputFileName=a/b.txt", traceName, ""},
        {File::Mm, "TraceOutputFileName=/etc/x", traceName, ""},
        {File::Mm, "TraceOutputFileName=caf\xC3\xA9.txt", traceName, ""},
        {File::Mm, "TraceOutputFileName=a..b", traceName, ""},
        {File::Mm, "TraceOutputFileName=", traceName, ""},
    };
    ContainerDescription description;
    // All files are described before the container is created, and they are named by index because
    // the texts are no use as file names.
    for (size_t i = 0; i < std::size(cases); ++i)
        description.bundleFiles.push_back({"case" + std::to_string(i), bytesOf(cases[i].text)});
    const ApplicationContainer container = ApplicationContainer::create(description);
    PosixFileManager files(container.root(), container.bundle());
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Fresh globals for each row, so a setting that a row's text leaves alone shows its
        // default and not the previous row's value.
        Globals g;
        const std::string path = container.bundle() + "/case" + std::to_string(i);
        // The result tells that the file was read, not that its lines were accepted: rows with
        // refused values and unknown keys return true as well.
        ASSERT_TRUE(readConfigFile(files, path.c_str(), handlerOf(cases[i].file), g.globals));
        EXPECT_EQ(cases[i].read(g), cases[i].expected) << "case " << i << ": " << cases[i].text;
    }
}

TEST(ConfigFiles, HostTraceFlagsHideTheTraceKeys) {
    Globals g;
    // With both host flags set, the trace keys in the file change nothing and the settings stay at
    // their defaults.
    g.globals.hostTraceFlag = 1;
    g.globals.hostLogNameFlag = 1;
    const std::string text = "TraceOutputFileEnable=1\nTraceOutputFileName=t.txt\n";
    parseConfigLines(text.data(), text.size(), applyMmCfgLine, g.globals);
    EXPECT_EQ(g.globals.traceOutputFileEnable, 0);
    EXPECT_EQ(g.globals.traceOutputFileName, "");
    // The same text takes effect once the flags are cleared, which shows that the flags held the
    // keys back and not the text itself.
    g.globals.hostTraceFlag = g.globals.hostLogNameFlag = 0;
    parseConfigLines(text.data(), text.size(), applyMmCfgLine, g.globals);
    EXPECT_EQ(g.globals.traceOutputFileEnable, 1);
    EXPECT_EQ(g.globals.traceOutputFileName, "t.txt");
}

TEST(ConfigFiles, ReadingStopsAtTheLengthAndAtTheFirstNul) {
    struct Case {
        std::string text;
        size_t length;
        int32_t warnings;
    };
    // The key has 11 characters. Length 14 ends after "=12" and gives 12; length 11 leaves the key
    // without '=' and gives 0; length 10 cuts the key itself, so the default of 100 stays. The
    // literal with the zero byte is split in two because "\0345" would be read as the octal escape
    // \034 followed by 5.
    for (const auto& [text, length, warnings] :
         {Case{"MaxWarnings=12345", 14, 12}, Case{"MaxWarnings=12345", 11, 0},
          Case{"MaxWarnings=12345", 10, 100},
          Case{std::string("MaxWarnings=12\0"
                           "345",
                           17),
               17, 12},
          Case{std::string("\0MaxWarnings=5", 14), 14, 100}, Case{"#\nMaxWarnings=5", 15, 5}}) {
        Globals g;
        parseConfigLines(text.data(), length, applyMmCfgLine, g.globals);
        EXPECT_EQ(g.globals.maxWarnings, warnings) << text.c_str() << " " << length;
    }
}

TEST(ConfigFiles, StringReadersNeverPassTheEnd) {
    const std::string text = "abc  \ndef";
    // The range holds "abc" and one blank, so trimming has to work from the given end and not from
    // the line break further on.
    EXPECT_EQ(readConfigString(text.data(), text.data() + 4), "abc");
    // Two blanks and nothing else: trimming has to stop at the start of the range and not run back
    // into "abc".
    EXPECT_EQ(readConfigString(text.data() + 3, text.data() + 5), "");
    EXPECT_FALSE(readConfigBool(text.data(), text.data()));
    EXPECT_FALSE(readConfigBool("tru", std::strchr("tru", 0)));
    EXPECT_EQ(readConfigInt("  ", std::strchr("  ", 0)), 0);
}

TEST(ConfigFiles, LaterFilesOverrideEarlierOnesAndOemKeepsTheSmallerCache) {
    struct Case {
        bool debugger;
        std::string mm, mms, oem;
        // True when counting is on, so it is the opposite of the DisableDRC value that took
        // effect.
        bool deferredReferenceCounting;
        int32_t assetCacheSize;
    };
    for (const auto& [debugger, mm, mms, oem, drc, cache] : {
             // mm.cfg is read first, then mms.cfg, then oem.cfg. In this row mms.cfg turns
             // counting back on, and oem.cfg lowers the cache from 100 to 50. In the next row
             // oem.cfg asks for 100 and the smaller 50 stays.
             Case{true, "DisableDRC=1", "DisableDRC=0\nAssetCacheSize=100", "AssetCacheSize=50", true, 50},
             Case{true, "DisableDRC=0", "DisableDRC=1\nAssetCacheSize=50", "AssetCacheSize=100", false, 50},
             Case{true, "DisableDRC=1", "AssetCacheSize=70\nAssetCacheSize=90", "", false, 90},
             Case{true, "", "", "AssetCacheSize=100\nAssetCacheSize=120", true, 100},
             // Without the debugging flavour mm.cfg is not read.
             Case{false, "DisableDRC=1", "", "", true, 0},
         }) {
        ConfiguredProcess process(withBundleFiles({{"mm.cfg", mm}, {"mms.cfg", mms}, {"oem.cfg", oem}}));
        // Has to be set before the reference is added, since that call reads the files and looks
        // at the flag to decide on mm.cfg.
        process.g.globals.isDebugger = debugger;
        process.g.globals.addPlayerRef();
        EXPECT_EQ(process.g.globals.gcInitialSettings.deferredReferenceCounting, drc) << mm << " | " << mms;
        EXPECT_EQ(process.g.globals.assetCacheSize, cache) << mms << " | " << oem;
        EXPECT_EQ(std::string(process.g.globals.configDirectory.utf8()), process.container.bundle());
        process.g.globals.releasePlayerRef();
    }
}

TEST(ConfigFiles, MissingFilesLeaveTheDefaults) {
    // Just oem.cfg exists here; its value must still be read although the other two files are
    // absent.
    ConfiguredProcess process(withBundleFiles({{"oem.cfg", "ScreenDPI=200"}}));
    process.g.globals.addPlayerRef();
    EXPECT_EQ(process.g.globals.screenDPI, 200u);
    EXPECT_EQ(process.g.globals.maxWarnings, 100);
    EXPECT_TRUE(process.g.globals.limitFramerate);
    process.g.globals.releasePlayerRef();
}

TEST(CoreGlobals, TheLastReleaseTearsDownAndARebuiltStateRereadsTheFiles) {
    ConfiguredProcess process(
        withBundleFiles({{"mms.cfg", "FileUploadEnabledDomain=a.example\nMaxWarnings=1"}}));
    CoreGlobals& globals = process.g.globals;
    EXPECT_FALSE(globals.isBuilt());
    globals.addPlayerRef();
    globals.addPlayerRef();
    // Two references and one release leave one holder, so the state must still be built
    // afterwards.
    globals.releasePlayerRef();
    ASSERT_TRUE(globals.isBuilt());
    EXPECT_TRUE(globals.asyncManager && globals.playerList && globals.backgroundThreadManager &&
                globals.outputLock);
    // The file lists the domain in lower case, and the lookup ignores case.
    EXPECT_TRUE(globals.isFileUploadDomainEnabled("A.Example"));
    // The second reference found the state built and did not make another file manager or read the
    // files again.
    EXPECT_EQ(process.fileManagersMade, 1);

    globals.releasePlayerRef();
    EXPECT_FALSE(globals.isBuilt());
    EXPECT_FALSE(globals.asyncManager || globals.playerList || globals.backgroundThreadManager ||
                 globals.outputLock);
    // The question may still be asked after the teardown; with the list gone the answer is no.
    EXPECT_FALSE(globals.isFileUploadDomainEnabled("a.example"));
    EXPECT_TRUE(globals.configDirectory.isEmpty());

    // Replaces the whole file between two builds, so the old upload domain can appear again only
    // if it survived the teardown.
    process.writeBundleFile("mms.cfg", "FileDownloadEnabledDomain=b.example\n");
    globals.addPlayerRef();
    EXPECT_EQ(process.fileManagersMade, 2);
    EXPECT_FALSE(globals.isFileUploadDomainEnabled("a.example"));
    EXPECT_TRUE(globals.isFileDownloadDomainEnabled("b.example"));
    // A null domain is a valid argument and is not enabled, even while the list has an entry.
    EXPECT_FALSE(globals.isFileDownloadDomainEnabled(nullptr));
    EXPECT_EQ(std::string(globals.gpuLogName.utf8()), "gpu.txt");
    globals.releasePlayerRef();
}

TEST(CoreGlobals, TheOutOfMemoryAbortMarksTheGlobals) {
    Globals g;
    g.globals.addPlayerRef();
    EXPECT_FALSE(g.globals.memoryAbort);
    // Reaching the soft limit is a warning state and leaves the mark alone; the change to the
    // abort state sets it.
    g.globals.oomListener->memoryStatusChange(Zunder::MemoryStatus::kNormal,
                                              Zunder::MemoryStatus::kSoftLimit);
    EXPECT_FALSE(g.globals.memoryAbort);
    g.globals.oomListener->memoryStatusChange(Zunder::MemoryStatus::kNormal, Zunder::MemoryStatus::kAbort);
    EXPECT_TRUE(g.globals.memoryAbort);
    g.globals.releasePlayerRef();
    // Shows that init clears the mark, so an earlier abort does not carry over into globals that
    // are set up again.
    g.globals.init();
    EXPECT_FALSE(g.globals.memoryAbort);
}

TEST(CoreGlobals, TrustedPathsCoverThemselvesAndWhatLiesBelow) {
    struct Case {
        const char* path;
        bool userTrustAllowed;
        // In these rows 3 is the answer for a covered path and 0 for one that is not.
        int32_t trust;
    };
    CoreGlobals globals;
    // The lists are filled by hand, so this test needs neither files nor a player reference.
    globals.userTrustedPaths.push_front("/x/y");
    globals.adminTrustedPaths.push_front("/admin");
    // A match must end at a path boundary: "/x/y" covers "/x/y/z" but not "/x/yz", nor its parent
    // "/x". Entries of the user list count while user trust is allowed; the admin entry counts
    // even when it is not.
    for (auto [path, allowed, trust] : {Case{"/x/y", true, 3},
                                        {"/x/y/z", true, 3},
                                        {"/x/yz", true, 0},
                                        {"/x", true, 0},
                                        {"/x/y", false, 0},
                                        {"/admin/a", false, 3}}) {
        // The same globals serve all rows, so the flag has to take effect on the next query,
        // without anything being rebuilt.
        globals.allowUserLocalTrust = allowed;
        EXPECT_EQ(globals.getLocalPathTrust(path), trust) << path << " " << allowed;
    }
}

}  // namespace
TEST(CoreGlobals, ApplicationAndRuntimeContentIsNeverHeldToTheDisablingSettings) {
    ConfiguredProcess process(withBundleFiles(
        {{"mms.cfg",
          "AVHardwareDisable=1\nLocalFileReadDisable=1\nFileUploadDisable=1\nFileDownloadDisable=1\n"
          "FullScreenDisable=1\nFullScreenInteractiveDisable=1\nDisableDeviceFontEnumeration=1"}}));
    CoreGlobals& globals = process.g.globals;
    using Accessor = bool (CoreGlobals::*)(const SecurityContext*) const;
    // The settings keys above and these accessors match one to one, so a single loop can ask each
    // of them the same question.
    const Accessor accessors[] = {
        &CoreGlobals::isAVHardwareDisabled,
        &CoreGlobals::isLocalFileReadDisabled,
        &CoreGlobals::isFileUploadDisabled,
        &CoreGlobals::isFileDownloadDisabled,
        &CoreGlobals::isFullScreenDisabled,
        &CoreGlobals::isFullScreenInteractiveDisabled,
        &CoreGlobals::isDeviceFontEnumerationDisabled,
    };
    struct Case {
        int32_t sandbox;  // -1: no context
        bool disabled;
    };
    // The first pass asks before any player reference, when the file has not been read and nothing
    // is disabled; the second pass asks after the build. Hence the expected value is built &&
    // disabled.
    for (bool built : {false, true}) {
        if (built) globals.addPlayerRef();
        // A missing context is held to the settings like remote content, and so is locally trusted
        // content; the runtime and application sandboxes are exempt.
        for (auto [sandbox, disabled] : {Case{-1, true},
                                         {SecurityContext::kRemote, true},
                                         {SecurityContext::kLocalTrusted, true},
                                         {SecurityContext::kRuntime, false},
                                         {SecurityContext::kApplication, false}}) {
            SecurityContext context;
            context.sandboxType = sandbox;
            for (size_t i = 0; i < std::size(accessors); ++i)
                EXPECT_EQ((globals.*accessors[i])(sandbox < 0 ? nullptr : &context), built && disabled)
                    << "accessor " << i << " sandbox " << sandbox << " built " << built;
        }
    }
    EXPECT_EQ(globals.getSoundMix(), nullptr);
    // The trust lists are not read by the build but by the first question about them. The flag
    // changes to loaded even though the answer is false.
    EXPECT_FALSE(globals.trustListsLoaded);
    EXPECT_FALSE(globals.getTrustSettingsFlag());
    EXPECT_TRUE(globals.trustListsLoaded);
    // Matches the single reference added in the second pass of the loop.
    globals.releasePlayerRef();
}

TEST(CoreGlobals, ExtensionTablesAreInstalledOnceAndTornDownWithTheState) {
    ConfiguredProcess process({});
    CoreGlobals& globals = process.g.globals;
    globals.addPlayerRef();
    Zunder::HashTable* table = nullptr;
    Zunder::PlatformCriticalSection* extensionLock = nullptr;
    // The globals fill both slots and clear them at teardown, so the variables behind these
    // addresses must outlive the last release.
    globals.installExtensionTables(&table, &extensionLock);
    ASSERT_TRUE(table && extensionLock);
    EXPECT_EQ(table->bucketCount(), 127);
    EXPECT_TRUE(extensionLock->created());
    Zunder::HashTable* otherTable = nullptr;
    Zunder::PlatformCriticalSection* otherLock = nullptr;
    // The second caller's slots stay null, so a caller has to check its own pointers after
    // installing.
    globals.installExtensionTables(&otherTable, &otherLock);
    EXPECT_FALSE(otherTable || otherLock) << "a second install is ignored";
    // The test neither keeps nor deletes this table; it is handed over to the globals.
    globals.setExtensionContextTable(new Zunder::HashTable(8));
    globals.setExtensionContextTable(nullptr);  // the first table stays
    globals.releasePlayerRef();
    EXPECT_FALSE(table || extensionLock) << "the caller's slots are cleared";

    globals.addPlayerRef();
    // The slots that were ignored before are accepted now, because the teardown ended the first
    // installation. They are then the ones cleared by the next release.
    globals.installExtensionTables(&otherTable, &otherLock);
    EXPECT_TRUE(otherTable && otherLock) << "a rebuilt state installs again";
    globals.releasePlayerRef();
    EXPECT_FALSE(otherTable || otherLock);
}

}  // namespace coreplayer
