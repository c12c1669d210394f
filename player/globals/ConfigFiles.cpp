/*
 * Loads the settings files mm.cfg, mms.cfg and oem.cfg into the process globals. A reader builds
 * the file's path, `readConfigFile` fetches the text, and the line parser hands lines to that
 * file's handler, which searches one or two tables of key rules. The matching rule converts the
 * value and stores it, or drops it when it is out of bounds. Some results depend on order: lists
 * grow at the front, the download address grows at the end, and the asset cache size depends on
 * which file is read first.
 */
#include "player/globals/ConfigFiles.h"

#include <algorithm>
#include <new>

#include "base/memory/GCHeapConfig.h"
#include "player/globals/CoreGlobals.h"
#include "player/globals/LogFiles.h"

namespace coreplayer {

namespace {

// The maker's current and former domains; every settings host lies under one of them.
constexpr const char* kMakerDomains[] = {"vantor.invalid", "vantorsoft.invalid"};

using ApplyValue = void (*)(CoreGlobals& globals, const char* value, const char* end);

// One key and the function that stores its value. The functions capture nothing, so they convert
// to plain pointers and the tables can be constants.
struct KeyRule {
    const char* key;
    ApplyValue apply;
};

// A key of the file, in matching order: the first key the line starts with takes it.
// Where one key is a prefix of another, the longer one comes first.
bool applyFirstMatchingKey(const KeyRule* rules, size_t count, CoreGlobals& globals, const char* line,
                           const char* end) {
    for (const KeyRule* rule = rules; rule < rules + count; ++rule) {
        const char* value = nullptr;
        if (!lineStartsWithKey(line, end, rule->key, &value)) continue;
        try {
            rule->apply(globals, value, end);
        } catch (const std::bad_alloc&) {
            // A value that cannot be stored is dropped; the field keeps what it had.
        }
        // True means the line is claimed, even if its value was dropped; callers then try no
        // further table.
        return true;
    }
    return false;
}

// Heap limits are megabytes, of which only the low 12 bits count, given in 4096-byte
// blocks; 0 keeps the heap's own limit.
uint64_t heapLimitBlocks(int32_t megabytes) {
    // One megabyte is 256 blocks of 4096 bytes, so 64 gives 16384. The mask makes 4097 count as 1,
    // and 4096 as 0, which callers take as no limit given.
    return uint64_t(uint32_t(megabytes) & 0xFFF) * 256;
}

int32_t networkRequestTimeoutMillis(int32_t seconds) {
    if (seconds < 1) return 1000;
    // Capped before the multiplication, so a huge value cannot overflow: 45 gives 30000, while 0
    // and negative values were already turned into 1000.
    return std::min(seconds, 30) * 1000;
}

// The setting and the stored mode use different numbers, so the value cannot be copied: 0 becomes
// 2, 2 becomes 1, and 1 or any unknown number becomes 0.
int32_t executionModeFor(int32_t jitSetting) {
    if (jitSetting == 0) return 2;
    if (jitSetting == 2) return 1;
    return 0;
}

void storeAssetCacheSize(CoreGlobals& globals, int32_t size, bool keepSmaller) {
    // The smaller size wins only if one was set before; otherwise the field's starting value would
    // take part in the comparison. After 20 from mms.cfg, 50 from oem.cfg leaves 20. In the other
    // order, 80 from mms.cfg replaces 50 from oem.cfg, because that file does not ask to keep the
    // smaller.
    globals.assetCacheSize =
        keepSmaller && globals.assetCacheSizeSet ? std::min(globals.assetCacheSize, size) : size;
    globals.assetCacheSizeSet = true;
}

// The shorthands below make a rule that stores the converted value unconditionally. `field` is
// pasted behind `g.`, so a nested member such as `gcInitialSettings.incrementalValidation` works
// too. A key with a range, a condition or another scale needs its own function.
#define BOOL_KEY(Key, field)                                                                      \
    {                                                                                             \
        Key, [](CoreGlobals& g, const char* v, const char* e) { g.field = readConfigBool(v, e); } \
    }
#define INT_KEY(Key, field)                                                                      \
    {                                                                                            \
        Key, [](CoreGlobals& g, const char* v, const char* e) { g.field = readConfigInt(v, e); } \
    }
#define STRING_KEY(Key, field)                                                                      \
    {                                                                                               \
        Key, [](CoreGlobals& g, const char* v, const char* e) { g.field = readConfigString(v, e); } \
    }
// Each line adds an entry instead of replacing one, and the newest comes first: lines with a and
// then b give the list b, a.
#define LIST_KEY(Key, list)                                                                                  \
    {                                                                                                        \
        Key, [](CoreGlobals& g, const char* v, const char* e) { g.list.push_front(readConfigString(v, e)); } \
    }

// Keys that mm.cfg and mms.cfg share: the collector's starting settings.
constexpr KeyRule kCollectorKeys[] = {
    BOOL_KEY("EnableIncrementalValidation", gcInitialSettings.incrementalValidation),
    {"DisableIncrementalGC", [](CoreGlobals& g, const char* v,
                                const char* e) { g.gcInitialSettings.incremental = !readConfigBool(v, e); }},
    {"DisableDRC",
     [](CoreGlobals& g, const char* v, const char* e) {
         // The key speaks of disabling and the field of enabling, so the value is inverted.
         g.gcInitialSettings.deferredReferenceCounting = !readConfigBool(v, e);
     }},
};

// Rules for mm.cfg. `PolicyFileLogAppend` has to stay ahead of `PolicyFileLog`, which is its
// prefix and would otherwise take its lines.
constexpr KeyRule kMmCfgKeys[] = {
    BOOL_KEY("PolicyFileLogAppend", policyFileLogAppend),
    BOOL_KEY("PolicyFileLog", policyFileLog),
    BOOL_KEY("ErrorReportingEnable", errorReportingEnable),
    BOOL_KEY("SecurityDialogReportingEnable", securityDialogReportingEnable),
    {"TraceOutputFileEnable",
     [](CoreGlobals& g, const char* v, const char* e) {
         // When the host flag is set the line is still claimed, but the value already in the field
         // stays.
         if (!g.hostTraceFlag) g.traceOutputFileEnable = readConfigBool(v, e);
     }},
    {"TraceOutputFileName",
     [](CoreGlobals& g, const char* v, const char* e) {
         std::string name = readConfigString(v, e);
         // A refused name leaves the former one in place, so the log still has the name it had
         // before this line.
         if (!g.hostLogNameFlag && isPlainLogFileName(name)) g.traceOutputFileName = std::move(name);
     }},
    BOOL_KEY("TraceOutputBuffered", traceOutputBuffered),
    INT_KEY("MaxWarnings", maxWarnings),
    INT_KEY("AS3Trace", avmCoreInitialSettings.traceLevel),
    {"GCStats",
     [](CoreGlobals& g, const char* v, const char* e) {
         // The heap configuration is optional; without it the value has nowhere to go and is
         // dropped.
         if (g.heapConfiguration) g.heapConfiguration->collectionStats = readConfigBool(v, e);
     }},
    BOOL_KEY("AS3Sampling", as3Sampling),
    BOOL_KEY("AS3AutoStartSampling", as3AutoStartSampling),
    BOOL_KEY("AS3AllocationTracking", avmCoreInitialSettings.allocationTracking),
    BOOL_KEY("EnableLeakFile", enableLeakFile),
    INT_KEY("UseBrokerProcess", useBrokerProcess),
    BOOL_KEY("DisableMulticoreRenderer", disableMulticoreRenderer),
    LIST_KEY("PreloadSwf", preloadSwfs),
    BOOL_KEY("SuppressDebuggerExceptionDialogs", suppressDebuggerExceptionDialogs),
    BOOL_KEY("VTEShowFontFallbackEnable", vteShowFontFallbackEnable),
    {"VTEShowFontFallbackColor",
     [](CoreGlobals& g, const char* v, const char* e) { g.vteShowFontFallbackColor = readConfigHex(v, e); }},
};

// Rules for mms.cfg. Several of them turn a yes or no into a small number, so the field can also
// hold a value that means the file said nothing.
constexpr KeyRule kMmsCfgKeys[] = {
    {"SettingsHost",
     [](CoreGlobals& g, const char* v, const char* e) {
         const std::string host = readConfigString(v, e);
         // Checked before either address is built, so a refused host leaves both as they were and
         // the two change together.
         if (!isMakerSettingsHost(host)) return;
         g.settingsPageUrl = "https://" + host + "/vovudarozoda/";
         g.settingsSiteUrl = "https://" + host;
     }},
    BOOL_KEY("AVHardwareDisable", avHardwareDisable),
    BOOL_KEY("LocalFileReadDisable", localFileReadDisable),
    LIST_KEY("AVHardwareEnabledDomain", avHardwareEnabledDomains),
    BOOL_KEY("RTMFPP2PDisable", rtmfpP2PDisable),
    STRING_KEY("RTMFPTURNProxy", rtmfpTurnProxy),
    BOOL_KEY("RTMFPGroupsDisable", rtmfpGroupsDisable),
    BOOL_KEY("HLSSecurityRestrictionDisable", hlsSecurityRestrictionDisable),
    {"MuteAccelerometer", [](CoreGlobals& g, const char* v,
                             const char* e) { g.muteAccelerometer = readConfigBool(v, e) ? 1 : 0; }},
    BOOL_KEY("DisableSockets", disableSockets),
    LIST_KEY("EnableSocketsTo", enableSocketsTo),
    BOOL_KEY("FileUploadDisable", fileUploadDisable),
    BOOL_KEY("FileDownloadDisable", fileDownloadDisable),
    LIST_KEY("FileUploadEnabledDomain", fileUploadEnabledDomains),
    LIST_KEY("FileDownloadEnabledDomain", fileDownloadEnabledDomains),
    BOOL_KEY("AutoUpdateDisable", autoUpdateDisable),
    BOOL_KEY("AutoUpdateEnableForPreRelease", autoUpdateEnableForPreRelease),
    BOOL_KEY("AutoUpdateEnableForInternalSAU", autoUpdateEnableForInternalSAU),
    {"SilentAutoUpdateServerDomain",
     [](CoreGlobals& g, const char*, const char*) { g.silentAutoUpdateServerDomain = true; }},
    INT_KEY("AutoUpdateInterval", autoUpdateInterval),
    STRING_KEY("AutoUpdateVersionUrl", autoUpdateVersionUrl),
    {"ProductDownloadBaseUrl",
     [](CoreGlobals& g, const char* v, const char* e) {
         const std::string url = readConfigString(v, e);
         // Lines are appended to one string, in which a bracketed label stands before an address.
         // An address without a bracket gets the default label: the values a and then [x]b give
         // [default]a[x]b.
         g.productDownloadBaseUrl += url.find('[') == std::string::npos ? "[default]" + url : url;
     }},
    {"LocalStorageLimit",
     [](CoreGlobals& g, const char* v, const char* e) {
         const int32_t limit = readConfigInt(v, e);
         // Compared as unsigned, so one test covers both ends: -1 becomes 4294967295 and is
         // refused, while 0 to 5 are stored.
         if (uint32_t(limit) <= 5) g.localStorageLimit = limit;
     }},
    {"LegacyDomainMatching",
     [](CoreGlobals& g, const char* v, const char* e) {
         const int32_t matching = readConfigInt(v, e);
         // Stored as 2 for 0 and 3 for 1; any other number leaves the field alone.
         if (matching == 0 || matching == 1) g.legacyDomainMatching = matching == 1 ? 3 : 2;
     }},
    BOOL_KEY("FullScreenDisable", fullScreenDisable),
    BOOL_KEY("FullScreenInteractiveDisable", fullScreenInteractiveDisable),
    BOOL_KEY("OverrideUserInvokedActions", overrideUserInvokedActions),
    {"LocalFileLegacyAction", [](CoreGlobals& g, const char* v,
                                 const char* e) { g.localFileLegacyAction = readConfigBool(v, e) ? 3 : 2; }},
    BOOL_KEY("AllowUserLocalTrust", allowUserLocalTrust),
    BOOL_KEY("Convert8kAnd16kAudio", convert8kAnd16kAudio),
    BOOL_KEY("FullFramerateWhenInvisible", fullFramerateWhenInvisible),
    {"CacheSizeBindings",
     [](CoreGlobals& g, const char* v, const char* e) {
         // Only the low 16 bits are kept, here and for the next two sizes: 65537 is stored as 1.
         g.avmCoreInitialSettings.cacheSizes.bindings = uint16_t(readConfigInt(v, e));
     }},
    {"CacheSizeMethods",
     [](CoreGlobals& g, const char* v, const char* e) {
         g.avmCoreInitialSettings.cacheSizes.methods = uint16_t(readConfigInt(v, e));
     }},
    {"CacheSizeMetadata",
     [](CoreGlobals& g, const char* v, const char* e) {
         g.avmCoreInitialSettings.cacheSizes.metadata = uint16_t(readConfigInt(v, e));
     }},
    {"ThirdPartyStorage", [](CoreGlobals& g, const char* v,
                             const char* e) { g.thirdPartyStorage = readConfigBool(v, e) ? 1 : 2; }},
    {"ScriptStuckTimeout",
     [](CoreGlobals& g, const char* v, const char* e) {
         // Multiplied as unsigned because signed overflow would be undefined; 15 is stored as
         // 15000.
         g.scriptStuckTimeout = int32_t(uint32_t(readConfigInt(v, e)) * 1000u);
     }},
    BOOL_KEY("DisableDeviceFontEnumeration", disableDeviceFontEnumeration),
    {"AS3JIT",
     [](CoreGlobals& g, const char* v, const char* e) {
         g.avmCoreInitialSettings.executionMode = executionModeFor(readConfigInt(v, e));
     }},
    {"GCOption",
     [](CoreGlobals& g, const char* v, const char* e) {
         const std::string option = readConfigString(v, e);
         bool invalid = false;
         // `invalid` only satisfies the call; an option that is not accepted does not stop the
         // reading of the file.
         if (g.heapConfiguration) g.heapConfiguration->parseOption(option.c_str(), nullptr, invalid);
     }},
    {"AS3Verbose",
     [](CoreGlobals& g, const char* v, const char* e) {
         g.avmCoreInitialSettings.verboseFlags = readConfigVerboseFlags(v, e, g.heapConfiguration);
     }},
    {"DisableAVM1Loading", [](CoreGlobals& g, const char* v,
                              const char* e) { g.disableAVM1Loading = readConfigBool(v, e) ? 1 : 2; }},
    {"AssetCacheSize", [](CoreGlobals& g, const char* v,
                          const char* e) { storeAssetCacheSize(g, readConfigInt(v, e), false); }},
    BOOL_KEY("OverrideGPUValidation", overrideGPUValidation),
    BOOL_KEY("DisableHardwareAcceleration", disableHardwareAcceleration),
    {"EnableFileLogging",
     [](CoreGlobals& g, const char* v, const char* e) {
         // Bit 0x100 is cleared, so the file cannot switch it on: 259 is stored as 3.
         g.enableFileLogging = uint32_t(readConfigInt(v, e)) & ~0x100u;
     }},
    BOOL_KEY("LimitFramerate", limitFramerate),
    LIST_KEY("PreloadRobotSwf", preloadSwfs),
    {"NetworkRequestTimeout",
     [](CoreGlobals& g, const char* v, const char* e) {
         g.networkRequestTimeout = networkRequestTimeoutMillis(readConfigInt(v, e));
     }},
    BOOL_KEY("DisableHWVideoPlanes", disableHWVideoPlanes),
    BOOL_KEY("enableSSLv3", enableSSLv3),
};

// Rules for oem.cfg. `AssetCacheSize` is also a key of mms.cfg, but here it can only lower a size
// that was set before.
constexpr KeyRule kOemCfgKeys[] = {
    {"ScreenDPI",
     [](CoreGlobals& g, const char* v, const char* e) { g.screenDPI = uint32_t(readConfigInt(v, e)); }},
    {"HeapSoftLimit",
     [](CoreGlobals& g, const char* v, const char* e) {
         const uint64_t blocks = heapLimitBlocks(readConfigInt(v, e));
         // Zero leaves both the global and the heap configuration untouched. Any other limit is
         // kept in the global even when there is no heap configuration to receive it.
         if (blocks == 0) return;
         g.heapSoftLimit = blocks;
         if (g.heapConfiguration) g.heapConfiguration->softLimit = blocks;
     }},
    {"HeapHardLimit",
     [](CoreGlobals& g, const char* v, const char* e) {
         const uint64_t blocks = heapLimitBlocks(readConfigInt(v, e));
         // Follows the rule of the soft limit; the two limits are not compared with each other
         // here.
         if (blocks == 0) return;
         g.heapHardLimit = blocks;
         if (g.heapConfiguration) g.heapConfiguration->hardLimit = blocks;
     }},
    BOOL_KEY("AdaptRateEnable", adaptRateEnable),
    INT_KEY("AdaptRateMinRender", adaptRateMinRender),
    INT_KEY("AdaptRateTrigger", adaptRateTrigger),
    INT_KEY("AdaptRateMax", adaptRateMax),
    {"GPUMinSizePixels",
     [](CoreGlobals& g, const char* v, const char* e) {
         // Raised to 0 before the conversion, since -1 would otherwise become 4294967295.
         g.gpuMinSizePixels = uint32_t(std::max(readConfigInt(v, e), 0));
     }},
    STRING_KEY("FullScreenExitMessage", fullScreenExitMessage),
    {"AssetCacheSize",
     [](CoreGlobals& g, const char* v, const char* e) { storeAssetCacheSize(g, readConfigInt(v, e), true); }},
};

#undef BOOL_KEY
#undef INT_KEY
#undef STRING_KEY
#undef LIST_KEY

// Compares ASCII ranges directly, so the answer does not depend on the locale, and a byte above
// 0x7F is no letter.
bool isLetterOrDigit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool endsWith(const std::string& text, const std::string& tail) {
    // The length test must come first: for a shorter text the subtraction would wrap and `compare`
    // would throw.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

void readNamedConfigFile(CoreGlobals& globals, FileManager& files, Zunder::VantorFileString& directory,
                         const char* name, ConfigKeyHandler handler) {
    // An empty directory means there is no place to look, and the globals keep what they have.
    if (directory.isEmpty()) return;
    // The name is appended to a copy, so the caller's directory can serve for the next file.
    Zunder::VantorFileString path(directory);
    path.appendComponent(name);
    // The answer is ignored because a missing settings file is normal.
    readConfigFile(files, path.utf8(), handler, globals);
}

}  // namespace

bool isPlainLogFileName(const std::string& name) {
    // The empty name is refused here because `all_of` accepts an empty range. The characters
    // allowed below include the dot, so ".." needs its own test: trace_1.txt passes, a..b does
    // not.
    if (name.empty() || name.find("..") != std::string::npos) return false;
    // Slashes, backslashes and colons are not in the set, so a name cannot carry a directory or a
    // drive.
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return isLetterOrDigit(c) || c == '-' || c == '.' || c == '_'; });
}

bool isMakerSettingsHost(const std::string& host) {
    // The host is later pasted into an address, so characters that could end the host part, such
    // as '/', ':' or '@', are refused first.
    if (!std::all_of(host.begin(), host.end(),
                     [](char c) { return isLetterOrDigit(c) || c == '-' || c == '.'; }))
        return false;
    return std::any_of(std::begin(kMakerDomains), std::end(kMakerDomains), [&](const char* domain) {
        // The added dot demands a whole label: a subdomain matches, but a longer name that merely
        // ends in the same letters does not. Case must match too, and an empty host fails here.
        return host == domain || endsWith(host, std::string(".") + domain);
    });
}

void applyMmCfgLine(CoreGlobals& globals, const char* line, const char* end) {
    // The shared keys are tried first, and a line they claim never reaches the file's own table. A
    // line that no table claims is ignored.
    if (applyFirstMatchingKey(kCollectorKeys, std::size(kCollectorKeys), globals, line, end)) return;
    applyFirstMatchingKey(kMmCfgKeys, std::size(kMmCfgKeys), globals, line, end);
}

void applyMmsCfgLine(CoreGlobals& globals, const char* line, const char* end) {
    if (applyFirstMatchingKey(kCollectorKeys, std::size(kCollectorKeys), globals, line, end)) return;
    applyFirstMatchingKey(kMmsCfgKeys, std::size(kMmsCfgKeys), globals, line, end);
}

// A line that names no key would go to the platform services object, which is absent
// here and would ignore it.
void applyOemCfgLine(CoreGlobals& globals, const char* line, const char* end) {
    applyFirstMatchingKey(kOemCfgKeys, std::size(kOemCfgKeys), globals, line, end);
}

// Answers whether the file could be read, not whether any line was understood.
bool readConfigFile(FileManager& files, const char* path, ConfigKeyHandler handler, CoreGlobals& globals) {
    size_t length = 0;
    SystemBytes text = files.readTextFile(path, &length);
    if (!text) return false;
    // The handler gets pointers into `text`, which is freed on return, so rules must copy what
    // they keep, as the string rules do.
    parseConfigLines(text.get(), length, handler, globals);
    return true;
}

void readMmCfg(CoreGlobals& globals, FileManager& files, Zunder::VantorFileString& directory) {
    // With neither flag set the file is not read and the logs are not opened either.
    if (!globals.isDebugger && !globals.hostTraceFlag) return;
    readNamedConfigFile(globals, files, directory, "mm.cfg", applyMmCfgLine);
    // Has to follow the reading, which may change the log's name and switches. It also runs when
    // the directory is empty or the file is missing.
    openLogsNamedByMmCfg(globals, files);
}

void readMmsCfg(CoreGlobals& globals, FileManager& files, Zunder::VantorFileString& directory) {
    readNamedConfigFile(globals, files, directory, "mms.cfg", applyMmsCfgLine);
}

// The order of this call and `readMmsCfg` matters for the asset cache size, as
// `storeAssetCacheSize` shows.
void readOemCfg(CoreGlobals& globals, FileManager& files, Zunder::VantorFileString& directory) {
    readNamedConfigFile(globals, files, directory, "oem.cfg", applyOemCfgLine);
}

}  // namespace coreplayer
