#include "api/net/file/FileDownloadLoader.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "net/fileref/FileReference.h"
#include "player/core/CorePlayer.h"

namespace Quenvar {

using net::FileReference;

FileDownloadLoader* FileDownloadLoader::open(coreplayer::CorePlayer& player, FileDownloadOwner& object,
                                             const std::string& url, net::URLStream::Request request,
                                             coreplayer::SecurityContext* caller, std::string targetPath) {
    std::unique_ptr<FileDownloadLoader> loader(new FileDownloadLoader(object, caller, std::move(targetPath)));
    return openRequest(player, std::move(loader), url, std::move(request), true);
}

FileDownloadLoader::~FileDownloadLoader() {
    discardPartial();
}

void FileDownloadLoader::onVerdict(bool allowed, bool, const std::string&) {
    if (!m_object) return;
    if (!allowed) return end(FileReference::kTransferFailed, FileReference::kDetailSecurity);
    if (m_waitingForVerdict) {
        m_waitingForVerdict = false;
        if (m_completed) finish();
        return;
    }
    openTransfer();
}

bool FileDownloadLoader::onOpen() {
    if (!m_object || m_stream->cancelled()) return false;
    if (!openPartial()) {
        end(FileReference::kTransferFailed, FileReference::kDetailIo);
        return false;
    }
    m_object->downloadStatus(FileReference::kTransferOpened, 0);
    return m_object != nullptr;
}

bool FileDownloadLoader::onUrlChanged(const std::string& url) {
    std::string text;
    if (const FinalUrl step = finalUrl(url, text); step != FinalUrl::kCheck) return step == FinalUrl::kPass;
    m_waitingForVerdict = true;
    startPolicyCheck(text);
    return !m_stream->cancelled();
}

void FileDownloadLoader::onContentLength(int64_t length) {
    m_total = length < 0 ? 0 : double(length);
}

void FileDownloadLoader::onData(const uint8_t* bytes, int32_t count) {
    if (!m_object || count <= 0 || m_stream->cancelled()) return;
    if (m_fd < 0 && !m_writeFailed && !openPartial()) m_writeFailed = true;
    for (int32_t written = 0; !m_writeFailed && written < count;) {
        const ssize_t step = ::write(m_fd, bytes + written, size_t(count - written));
        if (step < 0 && errno == EINTR) continue;
        if (step <= 0)
            m_writeFailed = true;
        else
            written += int32_t(step);
    }
    if (m_writeFailed) return end(FileReference::kTransferFailed, FileReference::kDetailIo);
    m_loaded += count;
    m_object->downloadProgressOwed(m_loaded, m_total < m_loaded ? m_loaded : m_total);
}

void FileDownloadLoader::onComplete() {
    if (!m_object) return;
    m_completed = true;
    if (!m_waitingForVerdict) finish();
}

void FileDownloadLoader::onError() {
    if (m_object) end(FileReference::kTransferFailed, FileReference::kDetailIo);
}

void FileDownloadLoader::onAccessDenied(const std::string&) {
    if (m_object) end(FileReference::kTransferFailed, FileReference::kDetailSecurity);
}

void FileDownloadLoader::cancel() {
    discardPartial();
    detach();
}

// The partial file is made in the chosen file's directory, so that it can take the
// chosen file's place in one rename.
bool FileDownloadLoader::openPartial() {
    if (m_fd >= 0) return true;
    if (m_targetPath.empty()) return false;
    std::string pattern = m_targetPath + ".partial-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return false;
    // A file replaced keeps its permissions; a new one is its owner's alone.
    struct stat existing {};
    if (::stat(m_targetPath.c_str(), &existing) == 0) ::fchmod(fd, existing.st_mode & 07777);
    m_fd = fd;
    m_partialPath = std::move(pattern);
    return true;
}

void FileDownloadLoader::discardPartial() {
    if (m_fd >= 0) ::close(std::exchange(m_fd, -1));
    if (!m_partialPath.empty()) ::unlink(std::exchange(m_partialPath, std::string()).c_str());
}

// The loader is done before the status is told (a handler may start another download);
// the owner keeps itself alive through the telling.
void FileDownloadLoader::end(int code, int detail) {
    discardPartial();
    FileDownloadOwner* object = m_object;
    if (!object) return;
    detach();
    object->downloadStatus(code, detail);
}

// An empty response still replaces the chosen file by an empty one.
void FileDownloadLoader::finish() {
    if (!m_object) return;
    if (m_fd < 0 && !openPartial()) return end(FileReference::kTransferFailed, FileReference::kDetailIo);
    const bool closed = ::close(std::exchange(m_fd, -1)) == 0;
    if (!closed || std::rename(m_partialPath.c_str(), m_targetPath.c_str()) != 0)
        return end(FileReference::kTransferFailed, FileReference::kDetailIo);
    m_partialPath.clear();
    end(FileReference::kTransferComplete, 0);
}

}  // namespace Quenvar
