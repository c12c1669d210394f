/*
 * Keeps the chosen file's path and capability flags, admits one operation at a time and turns
 * engine status codes into script events. An operation is recorded by beginOperation and cleared
 * by dispatchStatus before the closing event goes out, so a listener can begin the next one from
 * inside its handler. File facts are read from disk on each request, not stored. Cancelling drops
 * the transfer's number and client first, then stops the worker threads.
 */
#include "net/fileref/FileReference.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "host/foundation/NSFileManager.h"
#include "host/foundation/NSPathUtilities.h"
#include "net/fileref/FileReferenceManager.h"
#include "net/fileref/PlatformHttpClient.h"

namespace net {

FileReference::FileReference(FileReferenceManager* manager) : m_manager(manager) {}

// Neither thread may outlive the file reference: each is waited for until it has
// finished, however long its last read or write takes.
FileReference::~FileReference() {
    while (!m_loadThread.waitForExit(kStopWaitMillis)) {
    }
    // The save thread may still be held at its gate behind the save dialog. Releasing it without a
    // target lets it end; otherwise the loop below could wait for an answer that never comes.
    releaseSaveThread(false);
    while (!m_saveThread.waitForExit(kStopWaitMillis)) {
    }
}

// A new transfer is not the one a script cancelled: its failures are reported again.
uint32_t FileReference::takeTransferId() {
    // One counter serves every file reference. It hands out 1 first, which leaves 0 for the "no
    // transfer" that cancelTransfers stores.
    static std::atomic<uint32_t> next{0};
    m_cancelled = false;
    m_transferId = ++next;
    return m_transferId;
}

// On false nothing has changed, and the operation already recorded stays in force.
bool FileReference::beginOperation(FileOperation kind) {
    if (m_operation != FileOperation::None) return false;
    m_operation = kind;
    return true;
}

void FileReference::setFile(const std::string& path, uint16_t flags) {
    m_path = path;
    size_t slash = path.find_last_of('/');
    // "/home/docs/a.txt" gives "a.txt"; a path without a slash is its own name.
    m_name = slash == std::string::npos ? path : path.substr(slash + 1);
    m_flags = flags;
}

// The recorded operation and the transfer number are left as they are.
void FileReference::clearFile() {
    m_path.clear();
    m_name.clear();
    m_flags = 0;
    m_cancelled = false;
}

bool FileReference::getSize(uint32_t& size) const {
    size = 0;
    struct stat status {};
    if (m_path.empty() || ::stat(m_path.c_str(), &status) != 0) return false;
    // A file of 4294967295 bytes still fits; one byte more is refused, where the cast below would
    // wrap it to 0.
    if (status.st_size < 0 || uint64_t(status.st_size) > UINT32_MAX) return false;
    size = uint32_t(status.st_size);
    return true;
}

bool FileReference::getTimes(double& creationMs, double& modificationMs) const {
    struct statx status {};
    if (m_path.empty() ||
        statx(AT_FDCWD, m_path.c_str(), 0, STATX_MTIME | STATX_BTIME | STATX_CTIME, &status) != 0)
        return false;
    auto milliseconds = [](const statx_timestamp& stamp) {
        // 1 s and 500000000 ns give 1000 + 500 = 1500 ms.
        return double(stamp.tv_sec) * 1000.0 + double(stamp.tv_nsec) / 1e6;
    };
    modificationMs = milliseconds(status.stx_mtime);
    // statx can succeed without a birth time, so the returned mask, not the return value, tells
    // whether stx_btime was filled in.
    creationMs = milliseconds((status.stx_mask & STATX_BTIME) ? status.stx_btime : status.stx_ctime);
    return true;
}

std::optional<std::string> FileReference::getCreator() const {
    if (m_path.empty()) return std::nullopt;
    // Links are resolved first, so the attributes asked for are those of the file a link leads to.
    const auto attributes = host::NSFileManager::defaultManager()->attributesOfItemAtPath_error(
        host::stringByResolvingSymlinksInPath(m_path), nullptr);
    if (!attributes || !attributes->hfsCreatorCode) return std::nullopt;
    return creatorText(*attributes->hfsCreatorCode);
}

std::optional<std::string> FileReference::creatorText(uint32_t code) {
    if (code == 0) return std::nullopt;
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto byte = uint8_t(code >> shift);
        if (byte < 0x80) {
            text.push_back(char(byte));
        } else {
            // Bytes from 0x80 up become two UTF-8 bytes: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 |
            // 0x29 = 0xA9.
            text.push_back(char(0xC0 | (byte >> 6)));
            text.push_back(char(0x80 | (byte & 0x3F)));
        }
    }
    return text;
}

void FileReference::dispatchProgress(double loaded, double total) {
    FileEvent event = FileEvent::of("progress");
    event.bytesLoaded = loaded;
    event.bytesTotal = total;
    deliverEvent(event);
}

// Codes that end the operation clear it before delivering anything. A failure whose `detail` is
// neither security nor I/O still ends the operation but sends no event.
void FileReference::dispatchStatus(int code, int detail) {
    auto securityError = [&](uint32_t errorId) {
        FileEvent event = FileEvent::of("securityError", errorId);
        event.messageArguments = {m_caller.url, m_url};
        deliverEvent(event);
    };
    switch (code) {
        case kSelected:
            endOperation();
            deliverEvent(FileEvent::of("select"));
            break;
        case kDialogCancelled:
            endOperation();
            deliverEvent(FileEvent::of("cancel"));
            break;
        case kSaveTargetChosen:
            // Choosing the target does not end the operation, since the writing is still to come;
            // completion or failure ends it.
            deliverEvent(FileEvent::of("select"));
            break;
        case kTransferOpened:
        case kUploadStarted:
            deliverEvent(FileEvent::of("open"));
            break;
        case kTransferFailed:
            endOperation();
            if (detail == kDetailIo) deliverEvent(FileEvent::of("ioError", 2038, m_url));
            if (detail == kDetailSecurity) securityError(2048);
            break;
        case kTransferComplete:
            endOperation();
            deliverEvent(FileEvent::of("complete"));
            break;
        case kUploadRefused:
            endOperation();
            if (detail == kDetailSecurity) securityError(2049);
            // A legacy script hears of a refused upload as of a failed transfer.
            if (detail == kDetailIo && !m_caller.scriptVm)
                deliverEvent(FileEvent::of("ioError", 2038, m_url));
            break;
        default:
            break;
    }
}

// An answer of the policy check still to come finds nothing: the upload never starts.
void FileReference::cancelTransfers() {
    m_cancelled = true;
    m_transferId = 0;
    releaseScriptRefs();
    // The upload's flags change only when a client exists; an upload cancelled before that is
    // stopped by its cleared transfer number.
    if (m_httpClient) {
        m_finished = true;
        m_failed = true;
        m_httpClient.reset();
    }
    cancelDownloadLoader();
}

void FileReference::cancel() {
    cancelTransfers();
    stopLoad();
    stopSave();
    // Below version 10 the operation stays recorded, so beginOperation keeps refusing until a
    // closing status or an endOperation call clears it.
    if (m_caller.swfVersion >= 10) endOperation();
}

}  // namespace net
