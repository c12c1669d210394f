#pragma once
// The one record per process that every player shares: the settings of the
// configuration files, the process-wide services, the list of live players and the
// locks that guard them.
//
// The process-wide state exists exactly while `playerRefCount` is above 0 (`isBuilt`).
// The first player reference builds it in a fixed order and reads mm.cfg, mms.cfg and
// oem.cfg from the bundle once; the last release tears it down in a fixed order and puts
// every setting back to its default; a later first reference builds it again and reads
// the files again. Reference counting, building and teardown run under the globals lock
// (`lock`, recursive, made by `init` and kept until `shutdown`). The settings and the
// fields above them that the platform sets (`ownsHeap`, `isDebugger`, the host trace
// fields, `fileManagerFactory`, `soundOutputFactory`, `heapConfiguration`,
// `testAutomationConfiguration`) are written
// only before the first player exists and only read afterwards, so readers take no
// lock. The player list has its own lock.
//
// `createPlayer` holds one reference more while the platform player is constructed, so
// a player whose construction drops its own reference never tears the state down under
// itself; every player made through it holds one reference for its lifetime.
//
// The sound mixer is made on first use (`getSoundMix`) over the output the platform's
// `soundOutputFactory` makes, and goes with the rest of the process-wide state; without
// a factory there is none. The text layout library's state is the text engine glue
// (`getTextEngineGlue`). Held elsewhere: the microphones' device list
// (media/microphone/MicrophoneInstance.h) and each player's settings manager. The
// platform installs its list of capture devices (`setCameraManager`). Absent: the
// speaker manager, the proxy server, the security checker, telemetry and the platform
// services object.
//
// While the state is built, the thread layer's life-events lines (`writeLifeEvent`)
// go to the life-events diagnostic log (`ownsLifeEventsLog`); the last release puts
// back the sink it found.
//
// The native-extension tables live in two slots their caller owns: installed once (a
// second install is ignored while a lock is installed), they are destroyed and the
// slots cleared by the last release, after the extension context table.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/containers/HashTable.h"
#include "base/jobs/BackgroundThreadManager.h"
#include "base/math/TRandomFast.h"
#include "base/memory/OOMListener.h"
#include "base/net/ASyncManager.h"
#include "base/text/VantorFileString.h"
#include "base/threads/LifeEventsLog.h"
#include "base/threads/PlatformCriticalSection.h"
#include "base/threads/TMutex.h"
#include "base/vmpi/SpinLock.h"
#include "media/sound/SoundMixOutput.h"
#include "net/security/LocalTrust.h"
#include "player/core/PlayerList.h"
#include "player/globals/FileManager.h"
#include "player/globals/LogFiles.h"
#include "player/globals/PlayerSettings.h"

namespace Zunder {
class GC;
class GCHeap;
struct GCHeapConfig;
}  // namespace Zunder

namespace textclassic {
class MaravexEngine;
}

namespace coreplayer {

class PlayerDebuggerAgent;
class TextEngineGlue;
class PlatformDeviceServices;
class PlatformCameraManager;

class CoreGlobals;
class CorePlayer;
class ExtensionTable;
class SoundMix;
struct SecurityContext;

// What `CoreGlobals::createPlayer` hands the platform's player factory: the globals, the
// player's collector, whether the player owns that collector (it does when
// `createPlayer` made it), and the creation argument.
struct PlayerCreation {
    CoreGlobals& globals;
    Zunder::GC* gc;
    bool ownsCollector;
    void* argument;
};

// Constructs the platform player; its constructor runs `CorePlayer(creation)`.
using PlayerFactory = std::function<CorePlayer*(const PlayerCreation& creation)>;

// Ties the page heap's memory status to the globals: memory pressure gives free pages
// back, the out-of-memory abort marks `memoryAbort`.
class GlobalsOOMListener final : public Zunder::OOMListener {
public:
    explicit GlobalsOOMListener(CoreGlobals& globals) : m_globals(globals) {}
    void memoryStatusChange(Zunder::MemoryStatus oldStatus, Zunder::MemoryStatus newStatus) override;

private:
    CoreGlobals& m_globals;
};

class CoreGlobals : public PlayerSettings, public net::LocalTrust {
public:
    CoreGlobals();
    ~CoreGlobals();
    CoreGlobals(const CoreGlobals&) = delete;
    CoreGlobals& operator=(const CoreGlobals&) = delete;

    // Once, before any player: makes the globals lock, records the start time, clears the
    // memory-abort flag and the heap limits, and points `heapConfiguration` at the live
    // page heap's configuration when none was given.
    void init();
    // Once, at process end, after the last player is gone: destroys the globals lock and,
    // when `ownsHeap`, the page heap; when the last built state had EnableLeakFile on,
    // the bytes the heap still held go to the leak report (LogFiles.h).
    void shutdown();

    // The anti-aliased glyph engine, made by the first advanced text that asks for it
    // (`CorePlayer::getMaravex`) and kept until the process ends. It is read once without
    // `lock` and checked again under it; its creation, its deletion and the ageing of its
    // caches run under `lock`, which is also the glyph lock of text drawing.
    std::atomic<textclassic::MaravexEngine*> maravex{nullptr};
    // Under `lock`: deletes the engine and clears the pointer.
    void deleteMaravex();

    // The text engine glue (text/layout/TextEngineGlue.h), one for every player and
    // worker of the process: made by the first text-engine use, listening to the live
    // page heap, and destroyed with the globals. Null when it cannot be made (no heap).
    // Its creation and deletion run under `lock`.
    TextEngineGlue* getTextEngineGlue();
    std::atomic<TextEngineGlue*> textEngineGlue{nullptr};
    // Under `lock`: purges and destroys the glue and clears the pointer.
    void deleteTextEngineGlue();

    // The new platform player, or null when the heap refuses entry or an out-of-memory
    // abort ends the construction. Without `gc` the player gets a collector of its own,
    // made from `gcInitialSettings`. Needs `playerFactory`.
    CorePlayer* createPlayer(Zunder::GC* gc, void* argument);

    void addPlayerRef();
    void releasePlayerRef();
    int32_t playerRefCount();
    bool isBuilt();

    void setConfigDirectory(Zunder::VantorFileString& directory) { configDirectory = directory; }
    // True when the domain equals an entry of the list, ignoring ASCII case.
    bool isFileUploadDomainEnabled(const char* domain) const;
    bool isFileDownloadDomainEnabled(const char* domain) const;
    // 3 (local-trusted) when the path lies under an administrator trusted path, or under
    // a user trusted path while `allowUserLocalTrust`; else 0.
    int32_t getLocalPathTrust(const char* path) const override;

    // A setting that content of the application sandbox or of the runtime's own domain
    // is never held to: false for such a context, the setting for any other or for null.
    bool isAVHardwareDisabled(const SecurityContext* context) const;
    bool isLocalFileReadDisabled(const SecurityContext* context) const;
    bool isFileUploadDisabled(const SecurityContext* context) const;
    bool isFileDownloadDisabled(const SecurityContext* context) const;
    bool isFullScreenDisabled(const SecurityContext* context) const;
    bool isFullScreenInteractiveDisabled(const SecurityContext* context) const;
    bool isDeviceFontEnumerationDisabled(const SecurityContext* context) const;
    // Marks the trust lists loaded (under the output lock) and answers the trust-settings
    // flag.
    bool getTrustSettingsFlag();
    // The process-wide mixer, made over a new platform output on the first call while
    // the state is built; null without `soundOutputFactory` or while the state is not
    // built.
    SoundMix* getSoundMix();

    // Stores a new recursive lock in `lockSlot` and a new 127-bucket table in
    // `tableSlot`, remembering both slots; ignored while a lock slot is installed.
    void installExtensionTables(Zunder::HashTable** tableSlot, Zunder::PlatformCriticalSection** lockSlot);
    // Keeps the first table given; the globals own it.
    void setExtensionContextTable(Zunder::HashTable* table);

    // The activity level of the live players that are not shutting down: 1 when one has
    // running video decoders, else 2 when one has playing sounds, else 0. The level and
    // the argument go to `activityHintHook`, under the globals lock.
    void updateActivityHint(int32_t argument);
    // The platform's hook for the activity level; none in this system.
    std::function<void(int32_t level, int32_t argument)> activityHintHook;

    // Appends a printf-style record to the diagnostic log when its bit of
    // `enableFileLogging` is set: no newline is added and a record is cut at 2047
    // characters. Nothing is written without the diagnostic file manager, or while the
    // heap refuses entry; an out-of-memory abort drops the record. Any thread may write.
    void writeDiagnosticLog(DiagnosticLog log, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Whether the thread layer's life-events lines come to this state's log.
    bool ownsLifeEventsLog() const { return Zunder::lifeEventsLog() == &m_lifeEventsFile; }

    // Formats with the engine's string formatter (VantorString's directives, %b among
    // them), writes the text to standard error and flushes it, under `outputLock` while
    // the state is built. With the trace log open the text lands there, in the order
    // written.
    void printToStderr(const char* format, ...);

    // Set by the platform before `init`.
    bool ownsHeap = false;
    // The player flavour with script debugging; never set in this system.
    bool isDebugger = false;
    // The process's date value, told to a telemetry profiler; nothing here sets it.
    double globalDate = 0;
    int32_t hostTraceFlag = 0, hostLogNameFlag = 0;
    // The host's trace log file, used instead of the log directory's while
    // `hostTraceFlag` is set and it is not empty.
    Zunder::VantorFileString hostLogPath;
    // Makes the file manager the set-up reads the configuration files through; without
    // one no file is read.
    std::function<std::unique_ptr<FileManager>()> fileManagerFactory;
    PlayerFactory playerFactory;
    // Makes the platform sound output the mixer plays through; without one there is no
    // mixer.
    std::function<std::unique_ptr<PlatformSoundOutput>(SoundMixBuffers& mixer)> soundOutputFactory;
    // Where oem.cfg's heap limits, mms.cfg's GCOption and mm.cfg's GCStats go; null
    // leaves the page heap alone.
    Zunder::GCHeapConfig* heapConfiguration = nullptr;
    // The configuration text a test-automation harness gives the process; no harness
    // runs on this platform, so it stays empty.
    std::string testAutomationConfiguration;

    // The process-wide state, present while `isBuilt`.
    std::unique_ptr<Zunder::ASyncManager> asyncManager;
    // The debugger's connection, shared by the process's players: made by the first
    // player of a debugger runtime that debugs, left before the registry it uses.
    std::shared_ptr<PlayerDebuggerAgent> debuggerAgent;
    // The native extensions linked into the application; null until one is registered.
    std::unique_ptr<ExtensionTable> extensions;
    std::unique_ptr<PlayerList> playerList;
    std::unique_ptr<GlobalsOOMListener> oomListener;
    Zunder::SpinLock backgroundThreadSpinLock;
    std::unique_ptr<Zunder::BackgroundThreadManager> backgroundThreadManager;
    Zunder::TRandomFast random;
    bool mouseButtonDown = false;
    uint32_t supportedInputModes = 0;  // bit 0 touch points, bit 1 gestures
    // Guards standard-error output and the trusted-path state.
    std::unique_ptr<Zunder::TMutex> outputLock;
    Zunder::VantorFileString configDirectory;
    SettingList adminTrustedPaths, userTrustedPaths;  // filled by the platform; empty here
    bool trustListsLoaded = false, trustSettingsFlag = false;
    // Enforced from the set-up on; cleared at construction and by the teardown, as is the
    // legacy local trust.
    net::LocalSecurityEnforcement localSecurityEnforcement;
    net::LocalSecurityEnforcement& getLocalSecurityEnforcement() override { return localSecurityEnforcement; }
    uint32_t legacyLocalTrust = 0;
    uint32_t getLegacyLocalTrust() const override { return legacyLocalTrust; }
    // The URL prefix of the online settings site, whose content runs in the settings-site
    // security context; this platform configures none (empty).
    std::string settingsSiteUrl;
    Zunder::VantorFileString gpuLogName;
    // The diagnostic logs' file manager, made by `fileManagerFactory`.
    std::unique_ptr<FileManager> diagnosticLogFileManager;

    // Set by the memory-status listener, possibly on another thread.
    std::atomic<bool> memoryAbort{false};
    double startTime = 0;  // milliseconds at `init`

    Zunder::PlatformCriticalSection lock;

    // The device services (sensors and their event sources): the base, with no sensor,
    // until the platform installs its own. Main thread only.
    PlatformDeviceServices& deviceServices();
    void setDeviceServices(std::unique_ptr<PlatformDeviceServices> services);
    // The platform's capture devices: none until the platform installs its list. Main
    // thread only.
    PlatformCameraManager* cameraManager() const { return m_cameraManager.get(); }
    void setCameraManager(std::unique_ptr<PlatformCameraManager> manager);

private:
    std::unique_ptr<PlatformDeviceServices> m_deviceServices;
    std::unique_ptr<PlatformCameraManager> m_cameraManager;

    void buildProcessState();
    void readConfigurationFiles();
    void tearDownProcessState();

    int32_t m_playerRefCount = 0;
    // EnableLeakFile of the last built state, which teardown puts back to its default.
    bool m_leakReportAtShutdown = false;
    Zunder::GCHeap* m_listenedHeap = nullptr;  // the heap `oomListener` is registered with
    Zunder::HashTable** m_extensionTableSlot = nullptr;
    Zunder::PlatformCriticalSection** m_extensionLockSlot = nullptr;
    std::unique_ptr<Zunder::HashTable> m_extensionContextTable;
    // The mixer plays through the output: it goes first.
    std::unique_ptr<PlatformSoundOutput> m_soundOutput;
    std::unique_ptr<SoundMix> m_soundMix;
    // The sink of the thread layer's life-events lines while the state is built.
    class LifeEventsFile final : public Zunder::LifeEventsLog {
    public:
        explicit LifeEventsFile(CoreGlobals& globals) : m_globals(globals) {}
        void writeLine(const char* line) override;

    private:
        CoreGlobals& m_globals;
    };
    LifeEventsFile m_lifeEventsFile{*this};
    Zunder::LifeEventsLog* m_replacedLifeEventsLog = nullptr;
    void destroyExtensionTables();
};

// A player's counted reference on the process-wide state, held from before the player's
// collector exists until after it is gone; none for a player made without the globals.
class PlayerGlobalsReference {
public:
    explicit PlayerGlobalsReference(CoreGlobals* globals) : m_globals(globals), m_holdsReference(globals) {
        if (m_holdsReference) m_globals->addPlayerRef();
    }
    ~PlayerGlobalsReference() {
        if (m_holdsReference) m_globals->releasePlayerRef();
    }
    PlayerGlobalsReference(const PlayerGlobalsReference&) = delete;
    PlayerGlobalsReference& operator=(const PlayerGlobalsReference&) = delete;

    CoreGlobals* globals() const { return m_globals; }
    bool holdsReference() const { return m_holdsReference; }
    // A player made without the globals may be given them to read (the tests do): it
    // takes no reference on them, so they must outlive it.
    void lendWithoutReference(CoreGlobals* globals) {
        if (!m_holdsReference) m_globals = globals;
    }

private:
    CoreGlobals* m_globals;
    bool m_holdsReference;
};

}  // namespace coreplayer
