/*
 * Holds process-wide state for the players, building it for the first reference and tearing it
 * down with the last. addPlayerRef and releasePlayerRef count under one lock, so init must create
 * that lock before the first reference and shutdown may destroy it only after the last. The domain
 * and path queries read their setting lists without taking the lock.
 */
#include "player/core/CoreGlobals.h"

#include <strings.h>
#include <algorithm>
#include <cassert>
#include <cstring>

#include "base/memory/CriticalSection.h"
#include "base/memory/GCHeap.h"
#include "base/vmpi/VMPI.h"
#include "player/core/ConfigFiles.h"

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
    // With the entry /a/b (size 4), /a/b/c matches because path[4] is '/', while /a/bc fails
    // there. The length test keeps path[4] inside the string.
    return std::any_of(list.begin(), list.end(), [&](const std::string& entry) {
        return entry == path ||
               (length > entry.size() && std::strncmp(path, entry.c_str(), entry.size()) == 0 &&
                path[entry.size()] == '/');
    });
}

constexpr int32_t kLocalTrusted = 3;

}  // namespace

void GlobalsOOMListener::memoryStatusChange(Zunder::MemoryStatus, Zunder::MemoryStatus newStatus) {
    if (newStatus == Zunder::MemoryStatus::kSoftLimit) {
        Zunder::GCHeap* heap = Zunder::GCHeap::instance();
        // The status is read again because the heap may have left the soft limit since this change
        // was announced.
        if (heap && heap->status() == Zunder::MemoryStatus::kSoftLimit) heap->decommit();
    } else if (newStatus == Zunder::MemoryStatus::kAbort) {
        m_globals.memoryAbort = true;
    }
}

CoreGlobals::~CoreGlobals() {
    assert(!isBuilt());
}

void CoreGlobals::init() {
    startTime = Zunder::vmpiCurrentTimeMillis();
    if (!lock.created()) lock.initMutex();
    memoryAbort = false;
    heapSoftLimit = heapHardLimit = 0;
    if (!heapConfiguration)
        if (Zunder::GCHeap* heap = Zunder::GCHeap::instance()) heapConfiguration = &heap->config();
}

void CoreGlobals::shutdown() {
    assert(!isBuilt());
    // The mutex goes here and not in tearDownProcessState, which runs while releasePlayerRef still
    // holds it.
    lock.destroyMutex();
}

void CoreGlobals::addPlayerRef() {
    CriticalSectionLocker locker(&lock);
    // The count rises only after the build, and the lock is held throughout, so a second thread
    // adding a reference waits until the state is complete.
    if (m_playerRefCount == 0) buildProcessState();
    ++m_playerRefCount;
}

void CoreGlobals::releasePlayerRef() {
    CriticalSectionLocker locker(&lock);
    assert(m_playerRefCount > 0);
    if (--m_playerRefCount == 0) tearDownProcessState();
}

int32_t CoreGlobals::playerRefCount() {
    CriticalSectionLocker locker(&lock);
    return m_playerRefCount;
}

bool CoreGlobals::isBuilt() {
    // The lock is released before the answer is used, so another thread may change the count
    // meanwhile.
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
    // The administrator's list counts whatever allowUserLocalTrust says; the user's list needs
    // that flag.
    if (matchTrustedPath(path, adminTrustedPaths)) return kLocalTrusted;
    if (allowUserLocalTrust && matchTrustedPath(path, userTrustedPaths)) return kLocalTrusted;
    return 0;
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

    // Only the PlayerSettings part of the object is replaced. This must precede
    // readConfigurationFiles, or the defaults would overwrite what the files set.
    static_cast<PlayerSettings&>(*this) = PlayerSettings{};
    configDirectory.setEmpty();
    gpuLogName.assign("gpu.txt");
    readConfigurationFiles();
}

// The files come from the bundle directory, which then becomes the configuration
// directory; without a file manager or a bundle nothing is read.
void CoreGlobals::readConfigurationFiles() {
    if (!fileManagerFactory) return;
    std::unique_ptr<FileManager> files = fileManagerFactory();
    Zunder::VantorFileString bundle;
    if (!files || !files->getBundleDirectory(bundle)) return;
    readMmCfg(*this, *files, bundle);
    readMmsCfg(*this, *files, bundle);
    readOemCfg(*this, *files, bundle);
    setConfigDirectory(bundle);
}

// The last release's teardown, in its fixed order; the globals lock stays.
void CoreGlobals::tearDownProcessState() {
    asyncManager->cancelAll();
    // The listener leaves the heap it was added to before it is deleted, so the heap never calls a
    // dead object.
    if (m_listenedHeap) m_listenedHeap->removeOOMListener(oomListener.get());
    m_listenedHeap = nullptr;
    oomListener.reset();
    playerList.reset();
    asyncManager.reset();
    backgroundThreadManager.reset();
    outputLock.reset();

    static_cast<PlayerSettings&>(*this) = PlayerSettings{};
    configDirectory.clear();
    adminTrustedPaths.clear();
    userTrustedPaths.clear();
    gpuLogName.clear();
    backgroundThreadSpinLock.clear();
}

}  // namespace coreplayer
