#pragma once
// A player's file references: it knows every one (newest first), keeps the active ones
// (selected by a dialog or transferring) for its per-frame poll, and runs at most one
// file dialog at a time.
//
// The manager owns its file references. A script object's end removes its file reference
// (`remove`); one whose script object is found gone in the poll is removed there. When the
// manager goes first, the current dialog is closed, every file reference whose script
// object lives is told (`managerGone`), and all are destroyed, their threads joined.

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/uikit/FileDialogs.h"

namespace Zunder {
class ThreadList;
}

namespace net {

class BrowseInfo;
class FileListOwner;
class FileReference;

class FileReferenceManager {
public:
    explicit FileReferenceManager(host::FileDialogs& dialogs, Zunder::ThreadList* threads = nullptr);
    ~FileReferenceManager();
    FileReferenceManager(const FileReferenceManager&) = delete;
    FileReferenceManager& operator=(const FileReferenceManager&) = delete;

    // Takes a new file reference (made for this manager) into the all-list.
    FileReference* adopt(std::unique_ptr<FileReference> fileReference);
    // Unlinks and destroys it; a current dialog forgets it.
    void remove(FileReference* fileReference);
    void makeActive(FileReference* fileReference);
    void removeActive(FileReference* fileReference);

    // The results of `download`.
    static constexpr int kDownloadStarted = 1;
    static constexpr int kDialogBusy = -1;
    static constexpr int kNotNetworkUrl = -2;
    static constexpr int kNoFileName = -3;
    static constexpr int kForbiddenName = -4;
    // A file name refuses control characters and each of / \ : * ? " < > % |.
    static bool isValidFileName(std::string_view name);
    // The save dialog of a download, offering `defaultName` or, when it is empty, the last
    // component of the URL without its query; the URL (resolved against the caller's real
    // URL) must be an HTTP or HTTPS one.
    int download(FileReference* fileReference, const std::string& url, const std::string& callerRealUrl,
                 const std::string& defaultName);

    // Each starts a dialog; false when one is already current.
    bool browse(FileReference* fileReference, std::vector<host::FileDialogFilter> filters);
    bool save(FileReference* fileReference, const std::string& defaultName);
    // The dialog of a file list, choosing any number of files.
    bool browseMultiple(std::weak_ptr<FileListOwner> list, std::vector<host::FileDialogFilter> filters);

    // The modes of File's dialogs.
    enum BrowseMode : int { kBrowseDirectory = 0, kBrowseOpen = 1, kBrowseSave = 3, kBrowseOpenMultiple = 4 };
    // One of File's dialogs for its file reference, titled and starting at the file's path:
    // a directory, one file to open (through the filters), a save target (offering the
    // file's name), or files to open (through the filters) that `files` collects. False
    // when a dialog is current, or for another mode.
    bool browseForFile(int mode, FileReference* fileReference, std::string title,
                       std::vector<host::FileDialogFilter> filters, std::weak_ptr<FileListOwner> files = {});

    // Once per frame: the dialog's state, then every active file reference.
    void poll();

    bool dialogCurrent() const { return m_dialog != nullptr; }
    const std::vector<FileReference*>& active() const { return m_active; }
    bool knows(const FileReference* fileReference) const;
    // The file reference whose current upload or download has the number; null when none.
    FileReference* findByTransferId(uint32_t transferId) const;

    Zunder::ThreadList* threadList() const { return m_threads; }
    void fileThreadStarted() { ++m_runningFileThreads; }
    void fileThreadEnded() { --m_runningFileThreads; }
    int runningFileThreads() const { return m_runningFileThreads.load(); }

private:
    bool startDialog(std::unique_ptr<BrowseInfo> dialog);
    void pollDialog();
    void activateFilesOf(const BrowseInfo& dialog);

    host::FileDialogs& m_dialogs;
    Zunder::ThreadList* m_threads;
    std::unique_ptr<BrowseInfo> m_dialog;
    std::vector<std::unique_ptr<FileReference>> m_all;
    std::vector<FileReference*> m_active;
    std::atomic<int> m_runningFileThreads{0};
};

}  // namespace net
