#pragma once
// A dialog that chooses any number of files for a file list (a FileReferenceList): each
// selected path becomes a new file reference of the list, made by the list itself. The
// dialog holds the list weakly: a list that has gone is told nothing, and its dialog
// ends as cancelled.

#include <memory>
#include <string>
#include <vector>

#include "net/fileref/BrowseInfo.h"

namespace net {

// The script side of a file list.
class FileListOwner {
public:
    virtual ~FileListOwner() = default;
    // A new file reference of the list holding `path` (selected for opening), appended to
    // the list; null when none could be made.
    virtual FileReference* addFile(const std::string& path) = 0;
    virtual size_t fileCount() const = 0;
    virtual FileReference* file(size_t index) const = 0;
    // The dialog's outcome: 0 files selected, 1 cancelled.
    virtual void notifyList(int code) = 0;
};

// A file list's dialog; File's open-multiple dialog also offers a starting path and a
// title, and its owner collects the new Files.
class OpenMultipleBrowse final : public BrowseInfo {
public:
    OpenMultipleBrowse(host::FileDialogs& dialogs, std::weak_ptr<FileListOwner> owner,
                       std::vector<host::FileDialogFilter> filters, std::string initialPath = {},
                       std::string title = {});
    ~OpenMultipleBrowse() override { stopWaiting(); }

    void openDialog() override;
    void waitForUser() override;
    void fetchResult() override;
    void notify(int code, int detail) override;
    size_t getFileCount() const override;
    FileReference* getFile(size_t index) const override;

private:
    std::weak_ptr<FileListOwner> m_owner;
    std::vector<host::FileDialogFilter> m_filters;
};

}  // namespace net
