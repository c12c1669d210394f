#pragma once
// The native half of a File: the native path it names and the root its URL is relative
// to. A File made from an "app:" or "app-storage:" URL lies under that root
// (storage/file/ApplicationFileRoots.h) and keeps to it by the rules of
// storage/file/ApplicationUrl.h: a URL those rules refuse is refused when it is set
// (ArgumentError 2004; IllegalOperationError 2037 for a root the platform does not
// give), and the path-access check refuses a path whose real location has left the root
// or that passes through a link leading nowhere (IOError 3001) before the path is handed
// out or opened. A File without a path answers IllegalOperationError 2037.
//
// Its flags byte (storage/file/FileAccess.h) says which privileges its reads and writes
// need; it is set with the path (the application directory's flag for "app:", the
// storage directory's for "app-storage:") and a File of a listing takes its directory's.
// Operations that fail in the file manager raise IOError with the manager's last error.
// A copy or move whose destination is the source, lies above it or inside it is refused
// with IOError 3014 before any file is touched.
//
// The `...Async` forms make the same checks, then hand one job to the player's job thread
// (storage/file/FileAsyncJob.h) and return; the job's result arrives on the player's
// thread as `complete`, `directoryListing` or `ioError` (a refused copy or move among
// them). A File has at most one pending job: another `...Async` call meanwhile is
// IllegalOperationError 2037. The pending job holds the File alive until it is detached,
// which happens when its result arrives, on `cancel` (no event then) and when the job
// is dropped unrun (the player closing); a File is never collected with a job attached.
//
// Resolution keeps to the root too: a relative path resolved from a File under a root,
// and the parent of one, that would leave the root give the root itself (a File of the
// root has no parent); an absolute path or URL names a new File of its own form, so it
// is under a root only when it is an "app:" or "app-storage:" URL those rules take. A
// canonical path that leaves the root gives up the root and its flags; one that is not
// well-formed UTF-8 is not taken.
//
// The backup exclusion lives on the entry (FileManager::setExcludedFromBackup). While
// the path names no entry, the File keeps the wish, which the next `createDirectory`
// puts on the directory it makes.
//
// The browse dialogs run only in the root player, through its file references' manager
// (net/fileref/FileReferenceManager.h), starting at this File's path. A player that
// cannot show them now is told with an "ioError" of 3230 and nothing opens. Opening one
// file and saving need the storage permission (PermissionError 3800); saving needs
// "fileWrite", the others "fileRead"; a null title is TypeError 2007, a dialog already
// open IllegalOperationError 2041. A file or directory the dialog chose becomes this
// File's native path, with the engine file reference's flags (a file to open or a
// directory is read without a check, a save target written without one), before
// "select"; a cancelled dialog is "cancel". Several files to open become new Files (read
// without a check) in the Array of a "selectMultiple" FileListEvent.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/net/file/FileReferenceObject.h"
#include "base/memory/GCMember.h"
#include "storage/file/FileAsyncJob.h"
#include "storage/file/FilePath.h"
#include "storage/file/ScriptObjectHold.h"

namespace Quenvar {

class ArrayObject;
class String;

class FileObject : public FileReferenceObject {
public:
    FileObject(VTable* vtable, ScriptObject* delegate);
    ~FileObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // Whether the constructor's text is a URL: it starts with "file:", "app:" or
    // "app-storage:", in any case.
    static bool isUrlText(String* text);
    // A new File of `toplevel` naming `path` under `root` with that root's flags.
    static FileObject* newFile(Toplevel* toplevel, const std::string& path, storage::FileRoot root);

    storage::FileRoot root() const { return m_root; }
    // The native path in UTF-8 after the path-access check.
    std::string checkedNativePath();
    uint8_t flags() const { return m_flags; }
    // The read and write checks; SecurityError naming the privilege that is missing,
    // IllegalOperationError 2037 without a path.
    void requireReadAccess();
    void requireWriteAccess();

    // ----- natives
    String* get_nativePath();
    // ArgumentError 2007 for null; 2004 for an empty, relative or ill-formed path.
    void set_nativePath(String* value);
    String* get_url();
    // ArgumentError 2004 unless the text is a "file:", "app:" or "app-storage:" URL with
    // no authority other than "localhost" and an absolute, well-formed path that keeps
    // inside its root.
    void set_url(String* value);
    bool get_exists();
    bool get_isDirectory();
    bool get_isHidden();
    bool get_isSymbolicLink();
    void createDirectory();
    void deleteFile();
    void deleteDirectory(bool deleteDirectoryContents);
    void moveToTrash();
    // TypeError 2007 naming "newLocation" for null.
    void copyTo(FileObject* newLocation, bool overwrite);
    void moveTo(FileObject* newLocation, bool overwrite);
    // IOError 3003 for a missing path, 3007 for one that is not a directory.
    ScriptObject* getDirectoryListing();
    // The bytes free on the volume that holds the path; 0 when the volume cannot be asked.
    double get_spaceAvailable();
    void deleteFileAsync();
    void deleteDirectoryAsync(bool deleteDirectoryContents);
    void moveToTrashAsync();
    void copyToAsync(FileObject* newLocation, bool overwrite);
    void moveToAsync(FileObject* newLocation, bool overwrite);
    void getDirectoryListingAsync();
    // Detaches the pending job: its result is dropped.
    void cancel();
    // ArgumentError 2007 for null, 2004 for text with a NUL or an unpaired surrogate.
    FileObject* resolvePath(String* path);
    // Null when the two lie under different roots, or (without `useDotDot`) when `ref`
    // is not this File or below it.
    String* getRelativePath(ScriptObject* ref, bool useDotDot);
    // Null for the root of the device or of the File's root.
    FileObject* get_parent();
    void canonicalize();
    bool get_preventBackup();
    void set_preventBackup(bool value);
    void browseForOpen(String* title, ScriptObject* typeFilter);
    void browseForOpenMultiple(String* title, ScriptObject* typeFilter);
    void browseForSave(String* title);
    void browseForDirectory(String* title);

    bool hasPendingJob() const { return m_pendingJob != nullptr; }

protected:
    void fileChosen(net::FileReference& fileReference) override;

private:
    // The files an open-multiple dialog chose, as new Files in `m_chosenFiles`.
    class ChosenFiles;
    // One browse in `mode` (FileReferenceManager::BrowseMode) after its checks.
    void browseFor(int mode, String* title, ScriptObject* typeFilter);

    // Hears the pending job on the player's thread for its File.
    class JobTarget final : public storage::FileJobTarget {
    public:
        explicit JobTarget(FileObject& file) : m_file(file) {}
        void fileJobFailed(int32_t errorId) override;
        void fileJobCompleted() override;
        void fileJobListed(const std::vector<std::string>& names) override;
        void fileJobDropped() override;

    private:
        FileObject& m_file;
    };

    // The checked paths of a copy or move, after its checks but the containment test.
    std::pair<std::string, std::string> checkedTransferPaths(FileObject* destination, bool sourceIsWritten);
    // IllegalOperationError 2037 while a job is pending.
    void requireNoPendingJob();
    void startJob(storage::FileAsyncJob::Kind kind, std::string path, std::string destination = {},
                  bool overwrite = false);
    // Forgets the pending job; the hold it kept on this File ends with the returned one.
    [[nodiscard]] std::unique_ptr<storage::ScriptObjectHold> endJob();
    void dispatchJobFailure(int32_t errorId);
    // New Files for the entries, with this File's root and flags.
    ScriptObject* listingOf(const std::string& path, const std::vector<std::string>& names);

    // The path's UTF-8 form; IllegalOperationError 2037 without a path.
    std::string pathText();
    // The path `relative` names from this File's, and the root it keeps to.
    std::pair<std::string, storage::FileRoot> resolved(std::string_view relative);
    // The checked path when the path names an entry; empty when there is no path or entry.
    std::string existingEntryPath();
    void setPath(const std::string& path, storage::FileRoot root);
    // The checked paths of a copy or move, after its checks; IOError 3014 when the
    // destination contains the source.
    std::pair<std::string, std::string> transferPaths(FileObject* destination, bool sourceIsWritten);
    [[noreturn]] void throwFileManagerError();

    Zunder::RCMember<String> m_path;
    storage::FileRoot m_root = storage::FileRoot::None;
    uint8_t m_flags = 0;
    bool m_preventBackupWish = false;
    JobTarget m_jobTarget{*this};
    storage::FileAsyncJob* m_pendingJob = nullptr;  // the player's thread only
    std::unique_ptr<storage::ScriptObjectHold> m_jobHold;
    // A new one for each open-multiple browse: a dialog of an earlier one reaches nothing.
    std::shared_ptr<ChosenFiles> m_chosenFilesOwner;
    Zunder::RCMember<ArrayObject> m_chosenFiles;
    // gcTrace names m_path and m_chosenFiles.
};

}  // namespace Quenvar
