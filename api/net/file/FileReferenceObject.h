#pragma once
// The native half of a FileReference: the engine file reference it made through its
// player's manager on first need, the byte arrays of its load and save, and the transfer
// of its download. It refuses the calls its state or its caller does not allow with the
// script errors, and turns the engine's outcomes into its events: "select" or "cancel"
// after a browse or a save dialog, "open", "progress" and "complete" (or "ioError") of a
// load, a save or a download, and of an upload also "httpResponseStatus", "httpStatus"
// and "uploadCompleteData".
//
// The transfer settings of the player's configuration may refuse uploads and downloads
// (and loads and saves) of content outside the application sandbox; a download and a
// save also need an action of the user's.
//
// The engine file reference goes with this object; when the player's manager goes first
// it takes the file reference with it, and this object is left without one.

#include <cstdint>
#include <memory>
#include <string>

#include "api/events/EventDispatcherObject.h"
#include "api/net/file/FileDownloadOwner.h"
#include "base/memory/GCMember.h"

namespace net {
class FileReference;
struct FileCaller;
struct FileEvent;
}  // namespace net

namespace storage {
class ScriptObjectHold;
}

namespace coreplayer {
class CorePlayer;
class PlayerToplevel;
struct SecurityContext;
}  // namespace coreplayer

namespace net {
class URLStreamCallback;
}

namespace Quenvar {

class ArrayObject;
class ByteArrayObject;
class FileDownloadLoader;
class URLRequestObject;

class FileReferenceObject : public EventDispatcherObject, public FileDownloadOwner {
public:
    FileReferenceObject(VTable* vtable, ScriptObject* delegate);
    ~FileReferenceObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // ----- natives
    bool browse(ScriptObject* typeFilter);
    void cancel();
    void upload(ScriptObject* request, String* uploadDataFieldName, bool testUpload);
    void uploadUnencoded(ScriptObject* request);
    void download(ScriptObject* request, String* defaultFileName);
    void requestPermission();
    String* get_creator();
    void load();
    void save(Atom data, String* defaultFileName);
    ByteArrayObject* get_data();
    String* get_name();
    double get_size();
    String* get_type();
    ScriptObject* get_creationDate() { return fileDate(false); }
    ScriptObject* get_modificationDate() { return fileDate(true); }

    // A time from the file system as a Date holds it: NaN past the range of dates, else
    // whole milliseconds toward zero, never a negative zero.
    static double dateTimeOf(double milliseconds);

    // A file chosen for this object by a file list's dialog, for the list's caller.
    net::FileReference* selectFile(const std::string& path, const net::FileCaller& caller);
    // The calling content as the engine file reference records it.
    static net::FileCaller callerRecord(coreplayer::SecurityContext* context);
    // The engine file reference of the entry at `index` of an Array of script file
    // references; null for a missing Array or an entry that is none.
    static net::FileReference* engineFileReferenceAt(ArrayObject* files, size_t index);

    // The engine side's calls.
    void deliver(const net::FileEvent& event);
    void engineGone() { m_fileReference = nullptr; }
    net::FileReference* engineFileReference() const { return m_fileReference; }
    void hold(bool held);
    ByteArrayObject* loadTarget() const { return m_data.get(); }
    ByteArrayObject* saveSource() const { return m_saveSource.get(); }
    // An upload keeps the object alive from its policy check to its outcome.
    void holdForUpload(bool held);
    // The save dialog chose the download's target: its transfer starts.
    void startDownloadTransfer();
    void cancelDownloadTransfer();

protected:
    // The engine file reference, made (and told its caller) now when there is none; null
    // without a player or once it has closed.
    net::FileReference* engine();
    // PermissionError 3800 naming "Storage" unless the platform granted the storage
    // permission.
    void requireStorage();
    // A dialog chose the engine file reference's file; "select" follows. A subclass that
    // keeps a path of its own takes the new one here.
    virtual void fileChosen(net::FileReference& /*fileReference*/) {}

private:
    // What the download's loader reports; the object holds itself while it runs.
    void downloadStatus(int code, int detail) override;
    void downloadProgressOwed(double loaded, double total) override;
    void loaderGone(const net::URLStreamCallback* loader) override;

    // The engine file reference; IllegalOperationError 2037 when none holds a file.
    net::FileReference& withFile();
    coreplayer::SecurityContext* callerContext();
    int32_t callerSwfVersion();
    // IllegalOperationError `errorId`.
    [[noreturn]] void refuse(int32_t errorId);
    // IllegalOperationError 2086 when the configuration refuses the caller's uploads (or
    // downloads); `anyList` refuses whenever the list is on, whatever it holds.
    void requireTransferAllowed(bool upload, bool anyList = false);
    // IllegalOperationError 2176 unless the caller's action counts as the user's.
    void requireUserAction();
    void startUpload(URLRequestObject* request, String* fieldName, bool unencoded);
    // What a transfer starts from: the engine file reference, the player, its toplevel and
    // the caller's context; IllegalOperationError 2037 when one is missing.
    struct Transfer {
        net::FileReference* fileReference;
        coreplayer::CorePlayer* player;
        coreplayer::PlayerToplevel* toplevel;
        coreplayer::SecurityContext* caller;
    };
    Transfer transferParties();
    // A new Date of the selected file's last modification or its creation; IOError 2038
    // when the file cannot be asked.
    ScriptObject* fileDate(bool modification);

    net::FileReference* m_fileReference = nullptr;
    std::unique_ptr<storage::ScriptObjectHold> m_hold;
    std::unique_ptr<storage::ScriptObjectHold> m_uploadHold;
    // The download waiting for its save dialog: its URL and request.
    struct PendingDownload;
    std::unique_ptr<PendingDownload> m_pendingDownload;
    FileDownloadLoader* m_downloadLoader = nullptr;
    std::unique_ptr<storage::ScriptObjectHold> m_downloadHold;
    Zunder::RCMember<ByteArrayObject> m_data;
    Zunder::RCMember<ByteArrayObject> m_saveSource;
    // gcTrace names m_data and m_saveSource.
};

}  // namespace Quenvar
