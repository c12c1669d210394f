#include "net/fileref/FileReferenceManager.h"

#include <algorithm>

#include "net/fileref/FileReference.h"
#include "net/fileref/MultipleFileBrowse.h"
#include "net/fileref/SingleFileBrowse.h"
#include "net/url/UrlResolution.h"

namespace net {

FileReferenceManager::FileReferenceManager(host::FileDialogs& dialogs, Zunder::ThreadList* threads)
    : m_dialogs(dialogs), m_threads(threads) {}

FileReferenceManager::~FileReferenceManager() {
    m_dialog.reset();
    m_active.clear();
    for (std::unique_ptr<FileReference>& fileReference : m_all)
        if (fileReference->scriptObjectAlive()) fileReference->managerGone();
    m_all.clear();
}

FileReference* FileReferenceManager::adopt(std::unique_ptr<FileReference> fileReference) {
    m_all.insert(m_all.begin(), std::move(fileReference));
    return m_all.front().get();
}

bool FileReferenceManager::knows(const FileReference* fileReference) const {
    return std::any_of(m_all.begin(), m_all.end(), [&](auto& each) { return each.get() == fileReference; });
}

FileReference* FileReferenceManager::findByTransferId(uint32_t transferId) const {
    if (transferId == 0) return nullptr;
    for (const std::unique_ptr<FileReference>& each : m_all)
        if (each->transferId() == transferId) return each.get();
    return nullptr;
}

void FileReferenceManager::remove(FileReference* fileReference) {
    if (m_dialog && m_dialog->getFileReference() == fileReference) m_dialog->setFileReference(nullptr);
    removeActive(fileReference);
    auto found =
        std::find_if(m_all.begin(), m_all.end(), [&](auto& each) { return each.get() == fileReference; });
    if (found == m_all.end()) return;
    // Unlinked first: the destructor's joins may take a while, and nothing finds it then.
    std::unique_ptr<FileReference> going = std::move(*found);
    m_all.erase(found);
}

void FileReferenceManager::makeActive(FileReference* fileReference) {
    removeActive(fileReference);
    m_active.insert(m_active.begin(), fileReference);
}

void FileReferenceManager::removeActive(FileReference* fileReference) {
    m_active.erase(std::remove(m_active.begin(), m_active.end(), fileReference), m_active.end());
}

bool FileReferenceManager::startDialog(std::unique_ptr<BrowseInfo> dialog) {
    if (m_dialog) return false;
    m_dialog = std::move(dialog);
    m_dialog->start();
    return true;
}

bool FileReferenceManager::browse(FileReference* fileReference, std::vector<host::FileDialogFilter> filters) {
    if (m_dialog) return false;
    return startDialog(std::make_unique<OpenFileBrowse>(m_dialogs, fileReference, std::move(filters), ""));
}

bool FileReferenceManager::save(FileReference* fileReference, const std::string& defaultName) {
    if (m_dialog) return false;
    return startDialog(std::make_unique<SaveDataBrowse>(m_dialogs, fileReference, defaultName, "", false));
}

bool FileReferenceManager::browseMultiple(std::weak_ptr<FileListOwner> list,
                                          std::vector<host::FileDialogFilter> filters) {
    if (m_dialog) return false;
    return startDialog(std::make_unique<OpenMultipleBrowse>(m_dialogs, std::move(list), std::move(filters)));
}

bool FileReferenceManager::browseForFile(int mode, FileReference* fileReference, std::string title,
                                         std::vector<host::FileDialogFilter> filters,
                                         std::weak_ptr<FileListOwner> files) {
    if (m_dialog || !fileReference) return false;
    switch (mode) {
        case kBrowseDirectory:
            return startDialog(std::make_unique<DirectoryBrowse>(m_dialogs, fileReference, std::move(title)));
        case kBrowseOpen:
            return startDialog(std::make_unique<OpenFileBrowse>(m_dialogs, fileReference, std::move(filters),
                                                                std::move(title)));
        case kBrowseSave:
            return startDialog(std::make_unique<SaveDataBrowse>(
                m_dialogs, fileReference, fileReference->name(), std::move(title), false));
        case kBrowseOpenMultiple:
            return startDialog(std::make_unique<OpenMultipleBrowse>(
                m_dialogs, std::move(files), std::move(filters), fileReference->path(), std::move(title)));
        default:
            return false;
    }
}

bool FileReferenceManager::isValidFileName(std::string_view name) {
    for (unsigned char c : name)
        if (c < 32 || std::string_view("/\\:*?\"<>%|").find(char(c)) != std::string_view::npos) return false;
    return true;
}

int FileReferenceManager::download(FileReference* fileReference, const std::string& url,
                                   const std::string& callerRealUrl, const std::string& defaultName) {
    std::string name = defaultName;
    if (name.empty()) {
        size_t last = url.find_last_of(":/");
        name = last == std::string::npos ? url : url.substr(last + 1);
        name = name.substr(0, name.find('?'));
        if (name.empty()) return kNoFileName;
        if (!isValidFileName(name)) return kForbiddenName;
    }
    UrlResolution base(callerRealUrl);
    UrlResolution resolved(url, &base);
    if (resolved.kind() != UrlResolution::KindWeb) return kNotNetworkUrl;
    if (m_dialog) return kDialogBusy;
    fileReference->setUrl(resolved.url());
    startDialog(std::make_unique<SaveDataBrowse>(m_dialogs, fileReference, name, "", true));
    return kDownloadStarted;
}

void FileReferenceManager::activateFilesOf(const BrowseInfo& dialog) {
    for (size_t index = 0; index < dialog.getFileCount(); ++index)
        if (FileReference* file = dialog.getFile(index)) makeActive(file);
}

// One state per poll: an accepted dialog fetches its result now and reports it at the
// next poll.
void FileReferenceManager::pollDialog() {
    if (!m_dialog) return;
    BrowseInfo::State state = m_dialog->state();
    if (state == BrowseInfo::kAccepted) {
        m_dialog->fetchResult();
        return;
    }
    if (state < BrowseInfo::kSelected) return;
    std::unique_ptr<BrowseInfo> dialog = std::move(m_dialog);
    FileReference* fileReference = dialog->getFileReference();
    switch (state) {
        case BrowseInfo::kSelected:
            dialog->notify(FileReference::kSelected, 0);
            activateFilesOf(*dialog);
            break;
        case BrowseInfo::kOpenCancelled:
        case BrowseInfo::kDownloadCancelled:
            dialog->notify(FileReference::kDialogCancelled, 0);
            break;
        case BrowseInfo::kDownloadTargetChosen:
            dialog->notify(FileReference::kSaveTargetChosen, 0);
            if (fileReference && knows(fileReference)) {
                makeActive(fileReference);
                fileReference->startDownload();
            }
            break;
        case BrowseInfo::kSaveTargetChosen:
            if (fileReference) {
                fileReference->releaseSaveThread(true);
                makeActive(fileReference);
            }
            dialog->notify(FileReference::kSaveTargetChosen, 0);
            break;
        case BrowseInfo::kSaveCancelled:
            if (fileReference) fileReference->releaseSaveThread(false);
            dialog->notify(FileReference::kDialogCancelled, 0);
            break;
        default:
            break;
    }
}

void FileReferenceManager::poll() {
    pollDialog();
    // A copy: events may add or remove file references.
    std::vector<FileReference*> active = m_active;
    for (FileReference* fileReference : active) {
        if (!knows(fileReference)) continue;
        if (!fileReference->scriptObjectAlive()) {
            remove(fileReference);
            continue;
        }
        fileReference->pollUpload();
        if (!knows(fileReference)) continue;
        if (fileReference->progressPending) {
            fileReference->progressPending = false;
            fileReference->dispatchProgress(fileReference->pendingLoaded, fileReference->pendingTotal);
        }
        if (!knows(fileReference)) continue;
        fileReference->pollLoadSave();
    }
}

}  // namespace net
