#pragma once
// The player's settings: every value the configuration files can set, each a plain
// field named after its key in lower camel case, holding the key's default until a
// file line replaces it. They are set once, while the first player reference builds the
// process-wide state and before any player exists, and only read afterwards, so no lock
// guards them. Teardown of that state puts every field back to its default, which frees
// the strings and lists; a rebuilt state reads the files again from the defaults.
//
// Lists hold their lines in reverse file order: each line pushes one entry at the head.
// A few keys store a code rather than their value (the file readers say which); a
// field that starts "unset" holds kSettingUnset.

#include <cstdint>
#include <forward_list>
#include <string>

#include "vm/core/AvmCore.h"

namespace coreplayer {

using SettingList = std::forward_list<std::string>;

constexpr int8_t kSettingUnset = -1;

// How the player's collectors start.
struct GCInitialSettings {
    uint32_t initialPages = 256;
    bool incremental = true;
    bool incrementalValidation = false;
    bool third = false;  // read by the collector's creation only
    bool deferredReferenceCounting = true;
};

// How a player's VM core starts.
struct AvmCoreInitialSettings {
    uint32_t verboseFlags = 0;
    int32_t traceLevel = 0;
    bool allocationTracking = false;
    Quenvar::AvmCore::CacheSizes cacheSizes;
    int32_t executionMode = 2;
};

struct PlayerSettings {
    int8_t muteAccelerometer = kSettingUnset;
    bool convert8kAnd16kAudio = false;
    // The maker's own, until SettingsHost names another of the maker's hosts.
    std::string settingsPageUrl = "https://settings.vantor.invalid/vovudarozoda/";
    std::string settingsSiteUrl = "https://settings.vantor.invalid";
    bool avHardwareDisable = false, localFileReadDisable = false, rtmfpP2PDisable = false;
    std::string rtmfpTurnProxy;
    bool rtmfpGroupsDisable = false, hlsSecurityRestrictionDisable = false;
    SettingList avHardwareEnabledDomains;
    bool disableSockets = false;
    SettingList enableSocketsTo;
    bool fileUploadDisable = false, fileDownloadDisable = false;
    SettingList fileUploadEnabledDomains, fileDownloadEnabledDomains;
    bool autoUpdateDisable = false, autoUpdateEnableForPreRelease = false,
         autoUpdateEnableForInternalSAU = false;
    bool silentAutoUpdateServerDomain = false;
    int32_t autoUpdateInterval = -1;
    std::string autoUpdateVersionUrl;
    bool enableLeakFile = false;
    std::string productDownloadBaseUrl;
    int32_t localStorageLimit = 0, legacyDomainMatching = 0, localFileLegacyAction = 0;
    bool allowUserLocalTrust = true;
    int32_t thirdPartyStorage = 0, disableAVM1Loading = 0;
    uint32_t screenDPI = 72;
    bool fullScreenDisable = false, fullScreenInteractiveDisable = false, overrideUserInvokedActions = false;
    int32_t scriptStuckTimeout = 0;  // milliseconds
    bool disableDeviceFontEnumeration = false, errorReportingEnable = false,
         securityDialogReportingEnable = false;
    int32_t traceOutputFileEnable = 0;
    std::string traceOutputFileName;  // a plain file name inside the log directory, or empty
    bool traceOutputBuffered = false;
    int32_t maxWarnings = 100;
    bool policyFileLog = false, policyFileLogAppend = false;
    uint32_t gpuMinSizePixels = 0;
    std::string fullScreenExitMessage;
    int32_t useBrokerProcess = 0;
    GCInitialSettings gcInitialSettings;
    AvmCoreInitialSettings avmCoreInitialSettings;
    bool assetCacheSizeSet = false;
    int32_t assetCacheSize = 0;
    bool disableMulticoreRenderer = false;
    bool as3Sampling = true, as3AutoStartSampling = false;
    SettingList preloadSwfs;
    bool suppressDebuggerExceptionDialogs = false, overrideGPUValidation = false;
    bool adaptRateEnable = false;
    int32_t adaptRateMinRender = 500, adaptRateTrigger = 200, adaptRateMax = 100;
    bool fullFramerateWhenInvisible = false, disableHardwareAcceleration = false;
    bool vteShowFontFallbackEnable = false;
    int32_t vteShowFontFallbackColor = 0xFF0000;
    bool limitFramerate = true;
    uint64_t heapSoftLimit = 0, heapHardLimit = 0;  // 4096-byte blocks; 0 leaves the heap's own
    int32_t networkRequestTimeout = 0;              // milliseconds
    bool disableHWVideoPlanes = false, enableSSLv3 = false;
    uint32_t enableFileLogging = 0;  // bit mask of the diagnostic logs
    // Not read from any file: the port a host's master socket policy file is asked for
    // on, which tests move to one they can listen on.
    uint32_t socketPolicyPort = 843;
    // Not read from any file either: the version pingback's service address (an HTTPS URL
    // ending in "?"). Empty, the default, sends nothing; tests point it at a local server.
    std::string pingbackEndpoint;
    // Pingbacks are off for the whole process.
    bool suppressPingbacks = false;
    // Not read from any file: stage videos are presented in software (a `VideoPresenter`)
    // even where the display context offers a plane of its own, and their pictures carry
    // the presenter's marks.
    bool softwareVideoPresentation = false;
};

}  // namespace coreplayer
