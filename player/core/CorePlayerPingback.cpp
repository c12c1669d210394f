// The runtime version pingback: once per player, when the root movie has started, one GET
// tells the settings' service which runtime version runs, unless a file in the
// application's version directory says this version was told before. The answer is
// never read; a status of 200 or 404 counts as told, and only then is the file written,
// so a failure tries again in the next process.

#include <memory>
#include <string>
#include <vector>

#include "host/foundation/NSSearchPath.h"
#include "host/foundation/NSURL.h"
#include "net/url/URLStream.h"
#include "net/url/URLStreamLoader.h"
#include "player/core/CorePlayer.h"
#include "player/globals/CoreGlobals.h"
#include "player/globals/FileManager.h"
#include "player/script/ApplicationRuntime.h"

namespace coreplayer {

namespace {

constexpr const char* kVersionDirectoryName = "#heskversion";

// Records the outcome of the pingback's transfer; the stream owns it.
class PingbackLoader final : public net::URLStreamCallback {
public:
    explicit PingbackLoader(CorePlayer& player) : m_player(player) {}

    // Opens the GET; false (the transfer cancelled) when it did not start.
    static bool start(CorePlayer& player, const std::string& url) {
        auto loader = std::make_unique<PingbackLoader>(player);
        net::URLStream* stream = player.createURLStream(*loader, url);
        if (!stream) return false;
        loader->m_stream = stream;
        net::URLStream::Request request;
        request.method = "GET";
        request.userAgent = net::URLStreamLoader::kUserAgent;
        request.playerSwfVersion = player.getEffectiveSwfVersion();
        // A 404 ends the transfer as a completion too.
        request.hasResponseStatusListener = true;
        stream->contentVersion = player.getEffectiveSwfVersion();
        stream->setRequest(std::move(request));
        stream->adoptClient(std::move(loader));
        if (stream->open()) return true;
        stream->release();
        return false;
    }

    bool onOpen() override { return !m_finished; }
    bool onUrlChanged(const std::string&) override { return !m_finished; }
    void onContentLength(int64_t) override {}
    void onData(const uint8_t*, int32_t) override {}
    void onComplete() override { finish(); }
    void onError() override { finish(); }

private:
    void finish() {
        if (m_finished) return;
        m_finished = true;
        const bool success =
            !m_stream->cancelled() && (m_stream->httpStatus == 200 || m_stream->httpStatus == 404);
        m_player.writeVersionFile(success);
        // Deletes this loader with the stream once the stream's work has ended.
        m_stream->release();
    }

    CorePlayer& m_player;
    net::URLStream* m_stream = nullptr;
    bool m_finished = false;
};

}  // namespace

void CorePlayer::sendVersionPingback() {
    if (pingbackAttempted) return;
    pingbackAttempted = true;
    const CoreGlobals* settings = globals();
    if (!settings || settings->suppressPingbacks || settings->pingbackEndpoint.empty()) return;
    if (!isPingbackEnabled()) return;
    ApplicationRuntime* runtime = applicationRuntime();
    const std::string applicationId = runtime ? runtime->applicationID() : std::string();
    if (applicationId.empty()) return;

    const std::vector<std::string> support = host::NSSearchPathForDirectoriesInDomains(
        host::NSSearchPathDirectory::ApplicationSupport, host::NSSearchPathDomainMask::User, true);
    if (support.empty()) return;
    versionDirectory = support.front() + "/" + applicationId + "/" + kVersionDirectoryName;
    std::unique_ptr<FileManager> files = createFileManager();
    if (!files) return;
    const std::string versionFile = versionDirectory + "/" + kPingbackRuntimeVersion;
    if (files->entryExists(versionFile.c_str())) return;

    std::string url = settings->pingbackEndpoint;
    url += "version=";
    url += kPingbackRuntimeVersion;
    url +=
        "&appid=" + host::stringByAddingPercentEncoding(applicationId, host::NSURLAllowedCharacters::Query);
    url += "&ns=" + std::to_string(apiVersion);
    url += "&sv=" + std::to_string(getEffectiveSwfVersion());
    if (files->entryIsDirectory(versionDirectory.c_str())) {
        url += "&update=t";
        std::vector<DirectoryEntry> entries;
        if (files->listDirectory(versionDirectory.c_str(), entries)) {
            for (const DirectoryEntry& entry : entries) {
                if (entry.kind != DirectoryEntry::kFile) continue;
                hadPreviousVersion = true;
                previousVersion = entry.name;
                url += "&lastVer=" +
                       host::stringByAddingPercentEncoding(entry.name, host::NSURLAllowedCharacters::Query);
                break;
            }
        }
    }
    addPingbackParameters(url);
    PingbackLoader::start(*this, url);
}

void CorePlayer::writeVersionFile(bool success) {
    if (!success || versionDirectory.empty()) return;
    std::unique_ptr<FileManager> files = createFileManager();
    if (!files || !files->createDirectory(versionDirectory.c_str(), true)) return;
    if (hadPreviousVersion) files->removeFile((versionDirectory + "/" + previousVersion).c_str());
    const std::string versionFile = versionDirectory + "/" + kPingbackRuntimeVersion;
    if (!files->open(versionFile.c_str(), OpenMode::WriteTruncating)) return;
    if (files->entryExists(versionFile.c_str())) files->setExcludedFromBackup(versionFile.c_str(), true);
}

}  // namespace coreplayer
