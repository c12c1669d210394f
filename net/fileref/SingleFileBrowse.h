#pragma once
// A dialog that chooses one file for one file reference. A file reference destroyed
// while its dialog is current is forgotten, and the dialog's end then tells nobody.

#include <vector>

#include "net/fileref/BrowseInfo.h"

namespace net {

class SingleFileBrowse : public BrowseInfo {
public:
    SingleFileBrowse(host::FileDialogs& dialogs, FileReference* fileReference, std::string title);

    void notify(int code, int detail) override;
    FileReference* getFileReference() const override { return m_fileReference; }
    void setFileReference(FileReference* fileReference) override { m_fileReference = fileReference; }
    size_t getFileCount() const override { return m_fileReference ? 1 : 0; }
    FileReference* getFile(size_t index) const override { return index == 0 ? m_fileReference : nullptr; }

protected:
    FileReference* m_fileReference;
};

// FileReference's browse: one file to open, offered through the filters.
class OpenFileBrowse final : public SingleFileBrowse {
public:
    OpenFileBrowse(host::FileDialogs& dialogs, FileReference* fileReference,
                   std::vector<host::FileDialogFilter> filters, std::string title);
    ~OpenFileBrowse() override { stopWaiting(); }

    void openDialog() override;
    void waitForUser() override;
    void fetchResult() override;

private:
    std::vector<host::FileDialogFilter> m_filters;
};

// The save dialog of a save (`download` too when `forDownload`): the target file.
class SaveDataBrowse final : public SingleFileBrowse {
public:
    SaveDataBrowse(host::FileDialogs& dialogs, FileReference* fileReference, std::string defaultName,
                   std::string title, bool forDownload);
    ~SaveDataBrowse() override { stopWaiting(); }

    void openDialog() override;
    void waitForUser() override;
    void fetchResult() override;

private:
    State cancelledState() const { return m_forDownload ? kDownloadCancelled : kSaveCancelled; }

    std::string m_defaultName;
    bool m_forDownload;
    std::shared_ptr<host::SavedFileChoice> m_chosen;
};

// File's directory dialog, starting at the file's own path: a non-empty chosen directory
// becomes the file reference's path.
class DirectoryBrowse final : public SingleFileBrowse {
public:
    DirectoryBrowse(host::FileDialogs& dialogs, FileReference* fileReference, std::string title);
    ~DirectoryBrowse() override { stopWaiting(); }

    // The directory dialog shows and waits in one platform call, in `waitForUser`.
    void openDialog() override {}
    void waitForUser() override;
    void fetchResult() override;

private:
    // Written by the wait (perhaps on the dialog's thread) before the state it reads.
    std::string m_chosen;
};

}  // namespace net
