#include "net/fileref/SingleFileBrowse.h"

#include "net/fileref/FileReference.h"

namespace net {

namespace {

std::string initialPathOf(FileReference* fileReference) {
    return fileReference ? fileReference->path() : std::string();
}

}  // namespace

SingleFileBrowse::SingleFileBrowse(host::FileDialogs& dialogs, FileReference* fileReference,
                                   std::string title)
    : BrowseInfo(dialogs, initialPathOf(fileReference), std::move(title)), m_fileReference(fileReference) {}

void SingleFileBrowse::notify(int code, int detail) {
    if (m_fileReference) m_fileReference->dispatchStatus(code, detail);
}

OpenFileBrowse::OpenFileBrowse(host::FileDialogs& dialogs, FileReference* fileReference,
                               std::vector<host::FileDialogFilter> filters, std::string title)
    : SingleFileBrowse(dialogs, fileReference, std::move(title)), m_filters(std::move(filters)) {}

void OpenFileBrowse::openDialog() {
    m_dialogs.showOpenDialog(false, m_filters, m_initialPath, m_title);
}

void OpenFileBrowse::waitForUser() {
    waitForOpenDialog();
}

void OpenFileBrowse::fetchResult() {
    std::vector<std::string> paths = m_dialogs.getOpenResult();
    if (paths.empty() || paths.front().empty() || !m_fileReference) {
        setState(kOpenCancelled);
        return;
    }
    m_fileReference->clearFile();
    m_fileReference->setFile(paths.front(), FileReference::kMayUpload | FileReference::kMayLoad);
    setState(kSelected);
}

SaveDataBrowse::SaveDataBrowse(host::FileDialogs& dialogs, FileReference* fileReference,
                               std::string defaultName, std::string title, bool forDownload)
    : SingleFileBrowse(dialogs, fileReference, std::move(title)),
      m_defaultName(std::move(defaultName)),
      m_forDownload(forDownload) {}

void SaveDataBrowse::openDialog() {
    m_dialogs.showSaveDialog(m_defaultName, m_initialPath, m_title);
}

void SaveDataBrowse::waitForUser() {
    checkSuspend();
    setState(m_dialogs.waitSaveDialog() ? kAccepted : cancelledState());
}

void SaveDataBrowse::fetchResult() {
    m_chosen = m_dialogs.getSaveResult();
    if (!m_chosen || m_chosen->path.empty() || !m_fileReference) {
        setState(cancelledState());
        return;
    }
    m_fileReference->setFile(m_chosen->path, FileReference::kSaveTarget);
    if (!m_forDownload) m_fileReference->setSaveFileHandle(m_chosen->handle);
    setState(m_forDownload ? kDownloadTargetChosen : kSaveTargetChosen);
}

DirectoryBrowse::DirectoryBrowse(host::FileDialogs& dialogs, FileReference* fileReference, std::string title)
    : SingleFileBrowse(dialogs, fileReference, std::move(title)) {}

void DirectoryBrowse::waitForUser() {
    checkSuspend();
    setState(m_dialogs.chooseDirectory(m_title, m_initialPath, m_chosen) ? kAccepted : kOpenCancelled);
}

void DirectoryBrowse::fetchResult() {
    if (m_chosen.empty() || !m_fileReference) {
        setState(kOpenCancelled);
        return;
    }
    m_fileReference->setFile(m_chosen, FileReference::kMayUpload);
    setState(kSelected);
}

}  // namespace net
