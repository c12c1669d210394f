#include "player/globals/CoreGlobals.h"

#include "api/sensors/PlatformDeviceServices.h"
#include "devtools/telemetry/TelemetryConfig.h"
#include "media/camera/PlatformCameraManager.h"
#include "text/classic/maravex/MaravexEngine.h"
#include "text/layout/TextEngineGlue.h"

#include <strings.h>
#include <algorithm>
#include <cassert>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>

#include "avm1/actions/ActionList.h"
#include "base/containers/HashTable.h"
#include "base/memory/CriticalSection.h"
#include "base/memory/FreeQuarantine.h"
#include "base/memory/GC.h"
#include "base/memory/GCHeap.h"
#include "base/memory/GCHeapConfig.h"
#include "base/memory/GCRoot.h"
#include "base/memory/HeapEntryFrame.h"
#include "base/memory/VMPIMemory.h"
#include "base/text/VantorString.h"
#include "base/vmpi/VMPI.h"
#include "media/sound/SoundMix.h"
#include "player/core/CorePlayer.h"
#include "player/extension/ExtensionRecords.h"
#include "player/globals/ConfigFiles.h"

namespace coreplayer {

using Zunder::CriticalSectionLocker;

namespace {

bool listHoldsDomain(const SettingList& list, const char* domain) {
    if (!domain) return false;
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& entry) { return ::strcasecmp(entry.c_str(), domain) == 0; });
}

// A trusted path covers itself and what lies below it: the path equals the entry, or
// continues it after a '/'.
bool matchTrustedPath(const char* path, const SettingList& list) {
    const size_t length = std::strlen(path);
    return std::any_of(list.begin(), list.end(), [&](const std::string& entry) {
        return entry == path ||
               (length > entry.size() && std::strncmp(path, entry.c_str(), entry.size()) == 0 &&
                path[entry.size()] == '/');
    });
}

constexpr int32_t kLocalTrusted = 3;
constexpr int32_t kExtensionTableBuckets = 127;

// Content of the application sandbox and of the runtime's own domain is never held to
// the administrator's restrictions.
bool isRestrictedBySettings(const SecurityContext* context) {
    return !context || (context->sandboxType != SecurityContext::kApplication &&
                        context->sandboxType != SecurityContext::kRuntime);
}

enum class ActivityLevel : int32_t { None = 0, VideoDecoding = 1, SoundPlaying = 2 };

// A player's own collector: the settings' threshold, counting and validation, and a
// non-incremental collector when incremental collection is off. What the environment
// asks of every collector (stress, verification) stays.
Zunder::GCConfig collectorConfigFor(const GCInitialSettings& settings) {
    Zunder::GCConfig config;
    config.collectionThreshold = settings.initialPages;
    config.referenceCounting = settings.deferredReferenceCounting;
    config.verifyMarking = config.verifyMarking || settings.incrementalValidation;
    if (!settings.incremental && config.mode == Zunder::GCConfig::kIncremental)
        config.mode = Zunder::GCConfig::kNonIncremental;
    return config;
}

}  // namespace

void GlobalsOOMListener::memoryStatusChange(Zunder::MemoryStatus, Zunder::MemoryStatus newStatus) {
    if (newStatus == Zunder::MemoryStatus::kSoftLimit) {
        Zunder::GCHeap* heap = Zunder::GCHeap::instance();
        if (heap && heap->status() == Zunder::MemoryStatus::kSoftLimit) heap->decommit();
    } else if (newStatus == Zunder::MemoryStatus::kAbort) {
        m_globals.memoryAbort = true;
    }
}

CoreGlobals::CoreGlobals() = default;

PlatformDeviceServices& CoreGlobals::deviceServices() {
    if (!m_deviceServices) m_deviceServices = std::make_unique<PlatformDeviceServices>(this);
    return *m_deviceServices;
}

void CoreGlobals::setCameraManager(std::unique_ptr<PlatformCameraManager> manager) {
    m_cameraManager = std::move(manager);
}

void CoreGlobals::setDeviceServices(std::unique_ptr<PlatformDeviceServices> services) {
    m_deviceServices = std::move(services);
}

CoreGlobals::~CoreGlobals() {
    assert(!isBuilt());
    deleteMaravex();
    deleteTextEngineGlue();
}

void CoreGlobals::deleteMaravex() {
    Zunder::CriticalSectionLocker locker(&lock);
    delete maravex.exchange(nullptr);
}

TextEngineGlue* CoreGlobals::getTextEngineGlue() {
    if (TextEngineGlue* glue = textEngineGlue.load()) return glue;
    if (!lock.created()) return nullptr;
    Zunder::CriticalSectionLocker locker(&lock);
    TextEngineGlue* glue = textEngineGlue.load();
    if (!glue) {
        TextEngineError error = 0;
        glue = TextEngineGlue::start(Zunder::GCHeap::instance(), &error);
        textEngineGlue.store(glue);
    }
    return glue;
}

void CoreGlobals::deleteTextEngineGlue() {
    if (!textEngineGlue.load()) return;
    Zunder::CriticalSectionLocker locker(&lock);
    delete textEngineGlue.exchange(nullptr);
}

void CoreGlobals::init() {
    startTime = Zunder::vmpiCurrentTimeMillis();
    if (!lock.created()) lock.initMutex();
    memoryAbort = false;
    heapSoftLimit = heapHardLimit = 0;
    if (!heapConfiguration)
        if (Zunder::GCHeap* heap = Zunder::GCHeap::instance()) heapConfiguration = &heap->config();
}

// The leak file is opened before the heap goes, and written only when the heap was the
// globals' own; a file that cannot be opened is skipped.
void CoreGlobals::shutdown() {
    assert(!isBuilt());
    deleteMaravex();
    deleteTextEngineGlue();
    lock.destroyMutex();
    if (!Zunder::GCHeap::instance()) return;
    std::unique_ptr<FileManager> files;
    std::unique_ptr<FileStream> leakFile;
    if (m_leakReportAtShutdown && fileManagerFactory && (files = fileManagerFactory()))
        leakFile = openLogFile(*files, kLeakReportName, LogWrite::Truncate);
    if (!ownsHeap) return;
    if (heapConfiguration == &Zunder::GCHeap::instance()->config()) heapConfiguration = nullptr;
    const uint64_t leakedBytes = Zunder::GCHeap::destroy();
    if (leakFile) writeLeakedBytes(*leakFile, leakedBytes);
}

// The construction runs inside a heap entry frame, the free quarantine and the player's
// collector, with a reference of its own on the process-wide state. Once the factory is
// called the player owns the collector made here; an abort that ends the construction
// leaves it to the aborted heap's teardown.
CorePlayer* CoreGlobals::createPlayer(Zunder::GC* gc, void* argument) {
    assert(playerFactory);
    if (!Zunder::GCHeap::instance()) {
        Zunder::GCHeap::init(heapConfiguration ? *heapConfiguration : Zunder::GCHeapConfig());
        if (!heapConfiguration) heapConfiguration = &Zunder::GCHeap::instance()->config();
    }
    if (Zunder::GCHeap::mustNotEnter()) return nullptr;
    CorePlayer* player = nullptr;
    Zunder::HeapEntryFrame frame;
    frame.run([&] {
        Zunder::FreeQuarantineScope quarantine(Zunder::vmpiStackBase());
        PlayerGlobalsReference constructionReference(this);
        const bool ownsCollector = gc == nullptr;
        Zunder::GC* collector =
            ownsCollector ? new Zunder::GC(Zunder::GCHeap::instance(), collectorConfigFor(gcInitialSettings))
                          : gc;
        memoryAbort = false;
        {
            Zunder::GCEnterScope entered(collector);
            player = playerFactory(PlayerCreation{*this, collector, ownsCollector, argument});
        }
        if (!player && ownsCollector) delete collector;
    });
    return player;
}

void CoreGlobals::addPlayerRef() {
    CriticalSectionLocker locker(&lock);
    if (m_playerRefCount == 0) buildProcessState();
    ++m_playerRefCount;
}

void CoreGlobals::releasePlayerRef() {
    CriticalSectionLocker locker(&lock);
    assert(m_playerRefCount > 0);
    if (--m_playerRefCount == 0) tearDownProcessState();
}

SoundMix* CoreGlobals::getSoundMix() {
    CriticalSectionLocker locker(&lock);
    if (m_soundMix || !isBuilt() || !soundOutputFactory) return m_soundMix.get();
    auto mix = std::make_unique<SoundMix>();
    m_soundOutput = soundOutputFactory(*mix);
    mix->init(m_soundOutput.get());
    m_soundMix = std::move(mix);
    return m_soundMix.get();
}

int32_t CoreGlobals::playerRefCount() {
    CriticalSectionLocker locker(&lock);
    return m_playerRefCount;
}

bool CoreGlobals::isBuilt() {
    return playerRefCount() > 0;
}

bool CoreGlobals::isFileUploadDomainEnabled(const char* domain) const {
    return listHoldsDomain(fileUploadEnabledDomains, domain);
}

bool CoreGlobals::isFileDownloadDomainEnabled(const char* domain) const {
    return listHoldsDomain(fileDownloadEnabledDomains, domain);
}

int32_t CoreGlobals::getLocalPathTrust(const char* path) const {
    if (!path) return 0;
    if (matchTrustedPath(path, adminTrustedPaths)) return kLocalTrusted;
    if (allowUserLocalTrust && matchTrustedPath(path, userTrustedPaths)) return kLocalTrusted;
    return 0;
}

bool CoreGlobals::isAVHardwareDisabled(const SecurityContext* context) const {
    return avHardwareDisable && isRestrictedBySettings(context);
}

bool CoreGlobals::isLocalFileReadDisabled(const SecurityContext* context) const {
    return localFileReadDisable && isRestrictedBySettings(context);
}

bool CoreGlobals::isFileUploadDisabled(const SecurityContext* context) const {
    return fileUploadDisable && isRestrictedBySettings(context);
}

bool CoreGlobals::isFileDownloadDisabled(const SecurityContext* context) const {
    return fileDownloadDisable && isRestrictedBySettings(context);
}

bool CoreGlobals::isFullScreenDisabled(const SecurityContext* context) const {
    return fullScreenDisable && isRestrictedBySettings(context);
}

bool CoreGlobals::isFullScreenInteractiveDisabled(const SecurityContext* context) const {
    return fullScreenInteractiveDisable && isRestrictedBySettings(context);
}

bool CoreGlobals::isDeviceFontEnumerationDisabled(const SecurityContext* context) const {
    return disableDeviceFontEnumeration && isRestrictedBySettings(context);
}

bool CoreGlobals::getTrustSettingsFlag() {
    std::optional<CriticalSectionLocker> locker;
    if (outputLock) locker.emplace(outputLock->section());
    trustListsLoaded = true;
    return trustSettingsFlag;
}

void CoreGlobals::installExtensionTables(Zunder::HashTable** tableSlot,
                                         Zunder::PlatformCriticalSection** lockSlot) {
    if (m_extensionLockSlot && *m_extensionLockSlot) return;
    m_extensionTableSlot = tableSlot;
    m_extensionLockSlot = lockSlot;
    auto* extensionLock = new Zunder::PlatformCriticalSection;
    extensionLock->initMutex();
    *lockSlot = extensionLock;
    *tableSlot = new Zunder::HashTable(kExtensionTableBuckets);
}

void CoreGlobals::setExtensionContextTable(Zunder::HashTable* table) {
    if (!m_extensionContextTable) m_extensionContextTable.reset(table);
}

// The lock is taken before its slot is cleared, so a thread holding it finishes first.
void CoreGlobals::destroyExtensionTables() {
    m_extensionContextTable.reset();
    if (m_extensionLockSlot && *m_extensionLockSlot) {
        Zunder::PlatformCriticalSection* extensionLock = *m_extensionLockSlot;
        extensionLock->lock();
        *m_extensionLockSlot = nullptr;
        extensionLock->unlock();
        extensionLock->destroyMutex();
        delete extensionLock;
    }
    if (m_extensionTableSlot) {
        delete *m_extensionTableSlot;
        *m_extensionTableSlot = nullptr;
    }
    m_extensionTableSlot = nullptr;
    m_extensionLockSlot = nullptr;
}

// The counts are the media code's, changed from its own threads; a player leaving the
// list takes its counts with it.
void CoreGlobals::updateActivityHint(int32_t argument) {
    CriticalSectionLocker locker(&lock);
    ActivityLevel level = ActivityLevel::None;
    if (playerList) {
        PlayerList::Iterator players(*playerList);
        while (CorePlayer* player = players.next()) {
            if (player->closing || player->shutdownStarted) continue;
            if (player->primaryActivityCount.load(std::memory_order_relaxed) > 0) {
                level = ActivityLevel::VideoDecoding;
                break;
            }
            if (player->secondaryActivityCount.load(std::memory_order_relaxed) > 0)
                level = ActivityLevel::SoundPlaying;
        }
    }
    if (activityHintHook) activityHintHook(int32_t(level), argument);
}

void CoreGlobals::writeDiagnosticLog(DiagnosticLog log, const char* format, ...) {
    if (!(enableFileLogging & diagnosticLogBit(log)) || !diagnosticLogFileManager) return;
    if (Zunder::GCHeap::mustNotEnter()) return;
    char record[2048];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(record, sizeof record, format, arguments);
    va_end(arguments);
    Zunder::HeapEntryFrame frame;
    frame.run([&] {
        writeLogFile(*diagnosticLogFileManager, diagnosticLogFileName(log), record, LogWrite::Append);
    });
}

// The lock is held from the write to the flush, so the texts of two threads never mix.
void CoreGlobals::printToStderr(const char* format, ...) {
    Zunder::VantorString text;
    va_list arguments;
    va_start(arguments, format);
    text.appendFormatV(format, arguments);
    va_end(arguments);
    std::optional<CriticalSectionLocker> locker;
    if (outputLock) locker.emplace(outputLock->section());
    std::fwrite(text.buffer(), 1, size_t(text.length()), stderr);
    std::fflush(stderr);
}

void CoreGlobals::LifeEventsFile::writeLine(const char* line) {
    m_globals.writeDiagnosticLog(DiagnosticLog::PlayerLifeEvents, "%s", line);
}

// The first reference's set-up, in its fixed order: the shared services, the flags,
// every setting at its default, then the configuration files over those defaults.
void CoreGlobals::buildProcessState() {
    backgroundThreadSpinLock.clear();
    asyncManager = std::make_unique<Zunder::ASyncManager>();
    playerList = std::make_unique<PlayerList>();
    oomListener = std::make_unique<GlobalsOOMListener>(*this);
    m_listenedHeap = Zunder::GCHeap::instance();
    if (m_listenedHeap) m_listenedHeap->addOOMListener(oomListener.get());
    backgroundThreadManager = std::make_unique<Zunder::BackgroundThreadManager>(backgroundThreadSpinLock);

    mouseButtonDown = false;
    random = Zunder::TRandomFast{};
    outputLock = std::make_unique<Zunder::TMutex>();

    static_cast<PlayerSettings&>(*this) = PlayerSettings{};
    if (!localSecurityEnforcement.used) localSecurityEnforcement.enforced = true;
    configDirectory.setEmpty();
    gpuLogName.assign("gpu.txt");
    readConfigurationFiles();
    m_replacedLifeEventsLog = Zunder::lifeEventsLog();
    Zunder::setLifeEventsLog(&m_lifeEventsFile);
}

// The files come from the bundle directory, which then becomes the configuration
// directory; without a file manager or a bundle nothing is read. The file manager stays
// as the diagnostic logs' one.
void CoreGlobals::readConfigurationFiles() {
    if (!fileManagerFactory) return;
    std::unique_ptr<FileManager> files = fileManagerFactory();
    Zunder::VantorFileString bundle;
    if (files && files->getBundleDirectory(bundle)) {
        readMmCfg(*this, *files, bundle);
        readMmsCfg(*this, *files, bundle);
        readOemCfg(*this, *files, bundle);
        setConfigDirectory(bundle);
    }
    diagnosticLogFileManager = std::move(files);
}

// The last release's teardown, in its fixed order; the globals lock stays.
void CoreGlobals::tearDownProcessState() {
    TelemetryConfig::releaseDefaults();
    if (m_soundMix) m_soundMix->shutdown();
    m_soundMix.reset();
    m_soundOutput.reset();
    destroyExtensionTables();
    if (ownsLifeEventsLog()) Zunder::setLifeEventsLog(m_replacedLifeEventsLog);
    m_replacedLifeEventsLog = nullptr;
    asyncManager->cancelAll();
    if (m_listenedHeap) m_listenedHeap->removeOOMListener(oomListener.get());
    m_listenedHeap = nullptr;
    oomListener.reset();
    playerList.reset();
    asyncManager.reset();
    backgroundThreadManager.reset();
    outputLock.reset();
    diagnosticLogFileManager.reset();

    m_leakReportAtShutdown = enableLeakFile;
    static_cast<PlayerSettings&>(*this) = PlayerSettings{};
    configDirectory.clear();
    adminTrustedPaths.clear();
    userTrustedPaths.clear();
    localSecurityEnforcement = net::LocalSecurityEnforcement{};
    legacyLocalTrust = 0;
    gpuLogName.clear();
    backgroundThreadSpinLock.clear();
}

}  // namespace coreplayer
