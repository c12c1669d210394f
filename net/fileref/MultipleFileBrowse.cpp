#include "net/fileref/MultipleFileBrowse.h"

#include "net/fileref/FileReference.h"

namespace net {

OpenMultipleBrowse::OpenMultipleBrowse(host::FileDialogs& dialogs, std::weak_ptr<FileListOwner> owner,
                                       std::vector<host::FileDialogFilter> filters, std::string initialPath,
                                       std::string title)
    : BrowseInfo(dialogs, std::move(initialPath), std::move(title)),
      m_owner(std::move(owner)),
      m_filters(std::move(filters)) {}

void OpenMultipleBrowse::openDialog() {
    m_dialogs.showOpenDialog(true, m_filters, m_initialPath, m_title);
}

void OpenMultipleBrowse::waitForUser() {
    waitForOpenDialog();
}

// Every selected path, in order, becomes a file reference of the list; an empty path is
// skipped, and a selection with none left counts as cancelled.
void OpenMultipleBrowse::fetchResult() {
    std::shared_ptr<FileListOwner> owner = m_owner.lock();
    const std::vector<std::string> paths = m_dialogs.getOpenResult();
    size_t added = 0;
    for (const std::string& path : paths)
        if (owner && !path.empty() && owner->addFile(path)) ++added;
    setState(added ? kSelected : kOpenCancelled);
}

void OpenMultipleBrowse::notify(int code, int) {
    if (code != FileReference::kSelected && code != FileReference::kDialogCancelled) return;
    if (std::shared_ptr<FileListOwner> owner = m_owner.lock()) owner->notifyList(code);
}

size_t OpenMultipleBrowse::getFileCount() const {
    std::shared_ptr<FileListOwner> owner = m_owner.lock();
    return owner ? owner->fileCount() : 0;
}

FileReference* OpenMultipleBrowse::getFile(size_t index) const {
    std::shared_ptr<FileListOwner> owner = m_owner.lock();
    return owner ? owner->file(index) : nullptr;
}

}  // namespace net
