#pragma once
// The transfer of a FileReference's download, once the save dialog chose its target: the
// platform's stream of the URL reports to this loader, which writes the response to a
// new file beside the chosen one and puts it in the chosen file's place only when the
// whole response has arrived. A failed or cancelled download leaves the chosen file as it
// was and removes what it wrote; nothing is ever written anywhere else. A file replaced
// keeps its permissions; a new one is readable by its owner only.
//
// The URL goes through the caller's policy check first; the transfer opens on an allowing
// verdict, and a refusal ends the download with "securityError". The final URL of every
// response is checked again; until that verdict the response is written but not put in
// place, and a completion waits for it. The outcomes reach the file reference as its
// statuses: opened, progress owed, complete, failed.

#include <cstdint>
#include <string>

#include "api/net/ObjectStreamLoader.h"
#include "api/net/file/FileDownloadOwner.h"
#include "net/url/URLStream.h"

namespace coreplayer {
class CorePlayer;
struct SecurityContext;
}  // namespace coreplayer

namespace Quenvar {

class FileDownloadLoader final : public CheckedStreamLoader<FileDownloadLoader, FileDownloadOwner> {
public:
    // The loader of `url` for `object`, writing to `targetPath`, its start posted to the
    // player; null when the platform makes no stream.
    static FileDownloadLoader* open(coreplayer::CorePlayer& player, FileDownloadOwner& object,
                                    const std::string& url, net::URLStream::Request request,
                                    coreplayer::SecurityContext* caller, std::string targetPath);
    ~FileDownloadLoader() override;

    void onVerdict(bool allowed, bool coveredHeaders, const std::string& url);

    bool onOpen() override;
    bool onUrlChanged(const std::string& url) override;
    void onContentLength(int64_t length) override;
    void onData(const uint8_t* bytes, int32_t count) override;
    void onComplete() override;
    void onError() override;
    void onAccessDenied(const std::string& url) override;

    // The script cancelled: nothing more is told and what was written goes.
    void cancel();

private:
    FileDownloadLoader(FileDownloadOwner& object, coreplayer::SecurityContext* caller, std::string targetPath)
        : CheckedStreamLoader(object, caller), m_targetPath(std::move(targetPath)) {}
    // Opens the partial file beside the target; false when it cannot be made.
    bool openPartial();
    void discardPartial();
    // Reports `code` (with `detail`) and ends the loader.
    void end(int code, int detail);
    void finish();

    std::string m_targetPath;
    std::string m_partialPath;
    int m_fd = -1;
    bool m_writeFailed = false;
    double m_loaded = 0;
    double m_total = 0;
    bool m_waitingForVerdict = false;
    bool m_completed = false;
};

}  // namespace Quenvar
