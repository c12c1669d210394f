#pragma once
// The engine half of one script file reference: the file the user picked (path, name,
// type), the operation in progress, and the two worker threads that read the file into a
// byte array (`load`) or write one out (`save`).
//
// One operation at a time: `beginOperation` refuses while one is recorded, and every
// outcome that ends it (select, cancel, failure, completion) records none again. Every
// outcome reaches the script side through `dispatchStatus`, the one road from engine
// result to script event.
//
// Load and save hand 512 KB chunks between a worker thread and the main thread's
// `pollLoadSave`. The load lock guards loadState, the pending chunk and the delivered
// count; the save lock guards saveState, the pending save chunk and the handed-over
// count. A pending chunk's bytes belong to the main thread until it clears the pointer;
// otherwise they belong to the thread. The threads touch nothing else of the file
// reference; both are stopped (and joined) before it goes.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/threads/TSafeThread.h"
#include "net/fileref/FileChunk.h"

namespace net {

class FileReferenceManager;
class PlatformHttpClient;

// What an upload sends besides the file: the request's method (empty: "POST"), its extra
// header lines (the header block without its content type), user agent, cookie switch,
// the file part's field name and the URL-encoded variables, with their decoder.
struct UploadRequest {
    bool unencoded = false;
    std::string method;
    std::string extraHeaderLines;
    std::string userAgent;
    bool manageCookies = true;
    std::string fieldName;
    std::string variables;
    std::function<std::string(std::string_view)> decodeVariable;
};

enum class FileOperation : uint32_t { None = 0, Download = 1, BrowseOrUpload = 2, Load = 3, Save = 4 };

// What a status becomes on the script side: an event of `type`, with an error id and
// text for the error events, byte counts for "progress".
struct FileEvent {
    std::string type;
    uint32_t errorId = 0;
    std::string text;
    std::vector<std::string> messageArguments;
    double bytesLoaded = 0, bytesTotal = 0;
    // "httpStatus", "httpResponseStatus" and "uploadCompleteData".
    int status = 0;
    bool redirected = false;
    std::string responseUrl, responseHeaders, data;

    static FileEvent of(std::string type, uint32_t errorId = 0, std::string text = {}) {
        FileEvent event;
        event.type = std::move(type);
        event.errorId = errorId;
        event.text = std::move(text);
        return event;
    }
    bool operator==(const FileEvent&) const = default;
};

// The content that called the last operation.
struct FileCaller {
    bool known = false;
    std::string url, realUrl;
    uint32_t swfVersion = 0;
    bool scriptVm = true;
};

class FileReference {
public:
    // Capability bits of `flags`.
    static constexpr uint16_t kMayUpload = 1;
    static constexpr uint16_t kMayLoad = 2;
    static constexpr uint16_t kSaveTarget = 4;
    static constexpr uint16_t kMayWrite = 8;

    // Status codes of `dispatchStatus`.
    enum Status : int {
        kSelected = 0,
        kDialogCancelled = 1,
        kSaveTargetChosen = 2,
        kTransferOpened = 3,
        kTransferFailed = 4,
        kTransferComplete = 5,
        kUploadStarted = 6,
        kUploadRefused = 7,
    };
    static constexpr int kDetailSecurity = -6;
    static constexpr int kDetailIo = -7;

    static constexpr uint32_t kLoadThreadKind = 100;
    static constexpr uint32_t kSaveThreadKind = 101;
    static constexpr uint32_t kStopWaitMillis = 5000;
    static constexpr uint32_t kHandOverSleepMillis = 10;

    explicit FileReference(FileReferenceManager* manager);
    virtual ~FileReference();
    FileReference(const FileReference&) = delete;
    FileReference& operator=(const FileReference&) = delete;

    bool beginOperation(FileOperation kind);
    void endOperation() { m_operation = FileOperation::None; }
    FileOperation operation() const { return m_operation; }

    void dispatchStatus(int code, int detail);
    void dispatchProgress(double loaded, double total);

    // The selected file: the full path and its last component.
    void setFile(const std::string& path, uint16_t flags);
    void clearFile();
    const std::string& path() const { return m_path; }
    const std::string& name() const { return m_name; }
    uint16_t flags() const { return m_flags; }
    bool hasFile() const { return !m_path.empty(); }
    // The file's size; false, with 0, when it is missing or 4 GiB or more.
    bool getSize(uint32_t& size) const;
    // The file's creation and modification times in milliseconds since 1970, fractions
    // kept; the creation time is the birth time where the file system keeps one, else the
    // last status change. False when the file cannot be read.
    bool getTimes(double& creationMs, double& modificationMs) const;
    // The file's four-character creator code, most significant byte first; none when the
    // file system keeps none for it (this one keeps none) or the file cannot be read.
    std::optional<std::string> getCreator() const;
    // A creator code as its four characters (each byte one Latin-1 character); none for 0.
    static std::optional<std::string> creatorText(uint32_t code);

    void setCaller(FileCaller caller) { m_caller = std::move(caller); }
    const FileCaller& caller() const { return m_caller; }
    void setUrl(std::string url) { m_url = std::move(url); }
    const std::string& url() const { return m_url; }
    void setSaveFileHandle(uint32_t handle) { m_saveFileHandle = handle; }

    // Uploads. The request is kept until the URL policy check answers: allowed, the
    // request is built and sent and the file reference becomes active; refused, the
    // operation ends with "securityError" 2049.
    void setUploadRequest(UploadRequest request) { m_upload = std::move(request); }
    void policyCheckCompleted(bool allowed);
    void startUpload();
    // Once per frame while active: "open", progress and the upload's outcome.
    void pollUpload();
    const std::string& responseData() const { return m_responseData; }

    // Script cancel: the running transfer, load and save stop; from version 10 the
    // operation ends too.
    void cancel();
    // The legacy script's cancel: the upload and the download stop, nothing else.
    void cancelTransfers();
    // The download's transfer, once its save dialog chose the target (`path`); and its
    // end when the script cancels. Both are the script side's: it owns the loader.
    virtual void startDownload() {}
    virtual void cancelDownloadLoader() {}

    // The number of the current upload or download, from one process-wide count; a late
    // answer about an earlier one finds no file reference with its number. Taking one
    // starts a new transfer, so an earlier cancel no longer silences its failures.
    uint32_t takeTransferId();
    uint32_t transferId() const { return m_transferId; }
    bool cancelled() const { return m_cancelled; }

    // Load and save. `startLoad` is false while a load thread still runs.
    bool startLoad();
    void stopLoad();
    bool startSave();
    void stopSave();
    // The save dialog ended: the save thread writes when a target was chosen, else it ends.
    void releaseSaveThread(bool targetChosen);
    void pollLoadSave();
    bool loadFinished() const;

    // The script side: whether its object still lives, and its events.
    virtual bool scriptObjectAlive() const = 0;
    virtual void deliverEvent(const FileEvent& event) = 0;
    // The manager went first: forget it.
    virtual void managerGone() { m_manager = nullptr; }

    FileReferenceManager* manager() const { return m_manager; }
    bool progressPending = false;
    double pendingLoaded = 0, pendingTotal = 0;

protected:
    // The target byte array of a load: sized to the file once (false: the script side
    // reported the error, the load fails), then appended to at its position.
    virtual bool resizeLoadTarget(uint32_t length) = 0;
    virtual void appendToLoadTarget(const uint8_t* bytes, size_t length) = 0;
    // The source byte array of a save: its length when the save starts, then copies.
    virtual uint32_t saveSourceLength() = 0;
    virtual void copyFromSaveSource(uint32_t offset, uint8_t* out, uint32_t length) = 0;
    // The operation holds (or lets go of) the script object while a thread runs.
    virtual void pinOwner(bool pinned) {}
    // An upload holds the script objects from its policy check to its outcome.
    virtual void releaseScriptRefs() {}
    // Whether the script object has a listener for `type`.
    virtual bool hasListener(const std::string& type) const { return false; }

private:
    enum : uint32_t { kIdle = 0, kRunning = 1, kFinished = 2, kFailed = 3 };

    bool buildAndSendUpload();
    void reportUpload(int status);
    FileEvent responseEvent(const char* type, int status) const;

    static void runLoadThread(void* self);
    static void runSaveThread(void* self);
    void loadThreadBody();
    void saveThreadBody();
    bool waitForSaveStart();
    void pollLoad();
    void pollSave();
    void holdOwner(bool held);

    FileReferenceManager* m_manager;
    FileCaller m_caller;
    std::string m_url;
    std::string m_path, m_name;
    uint16_t m_flags = 0;
    uint32_t m_saveFileHandle = 0;
    bool m_cancelled = false;
    bool m_ownerHeld = false;
    uint32_t m_transferId = 0;
    FileOperation m_operation = FileOperation::None;

    // Upload state.
    UploadRequest m_upload;
    std::unique_ptr<PlatformHttpClient> m_httpClient;
    uint32_t m_bytesTotal = 0, m_bytesRemaining = 0, m_bytesLoaded = 0;
    bool m_started = false, m_progressDue = false, m_finished = false, m_failed = false;
    std::string m_responseData;

    // The manager the threads count themselves in, fixed when they start.
    FileReferenceManager* m_threadManager = nullptr;

    // Load state.
    std::string m_loadPath;
    mutable std::mutex m_loadLock;
    uint32_t m_loadState = kIdle;
    FileChunk* m_pendingChunk = nullptr;
    uint32_t m_loadTotal = 0;
    uint32_t m_loadDelivered = 0;
    bool m_loadOpened = false;

    // Save state. The start gate keeps the save thread behind the save dialog.
    std::mutex m_saveLock;
    std::mutex m_startGateLock;
    std::condition_variable m_startGate;
    bool m_saveDialogEnded = false;
    bool m_saveTargetChosen = false;
    std::string m_savePath;
    uint32_t m_saveState = kIdle;
    FileChunk* m_savePendingChunk = nullptr;
    uint32_t m_saveTotal = 0;
    uint32_t m_saveHandedOver = 0;
    bool m_saveOpened = false;

    Zunder::TSafeThread m_loadThread{kLoadThreadKind};
    Zunder::TSafeThread m_saveThread{kSaveThreadKind};
};

}  // namespace net
