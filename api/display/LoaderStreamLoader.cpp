#include "api/display/LoaderStreamLoader.h"

#include <utility>

#include "api/display/LoaderObject.h"
#include "avm1/actions/ActionList.h"
#include "base/net/ASyncManager.h"
#include "base/net/NetworkASyncMessageImpl.h"
#include "net/url/HttpHeaders.h"
#include "net/url/URLStreamLoader.h"
#include "net/url/UrlStreamAccess.h"
#include "net/url/UrlText.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerErrorId.h"

namespace Quenvar {

namespace {

class BeginLoaderLoadMessage final : public Zunder::NetworkASyncMessageImpl {
public:
    void handle(Zunder::NetworkASync* operation) override {
        if (net::URLStreamCallback* client = static_cast<net::URLStream*>(operation)->callback())
            static_cast<LoaderStreamLoader*>(client)->begin();
    }
};

}  // namespace

LoaderStreamLoader* LoaderStreamLoader::open(coreplayer::CorePlayer& player, LoaderObject& loader,
                                             const std::string& url, net::URLStream::Request request,
                                             coreplayer::SecurityContext* caller) {
    std::unique_ptr<LoaderStreamLoader> made(new LoaderStreamLoader(loader, caller));
    net::URLStream* stream = player.createURLStream(*made, url);
    if (!stream) return nullptr;
    made->m_stream = stream;
    stream->contentVersion = request.playerSwfVersion;
    stream->setRequest(std::move(request));
    stream->setAccess(player.urlStreamAccess);
    LoaderStreamLoader* opened = made.get();
    stream->adoptClient(std::move(made));
    stream->postMessage(new BeginLoaderLoadMessage);
    return opened;
}

LoaderStreamLoader::LoaderStreamLoader(LoaderObject& loader, coreplayer::SecurityContext* caller)
    : m_loader(&loader), m_hold(std::make_unique<storage::ScriptObjectHold>(&loader)), m_caller(caller) {}

LoaderStreamLoader::~LoaderStreamLoader() {
    if (m_loader) m_loader->streamGone(this);
}

void LoaderStreamLoader::detach() {
    LoaderObject* loader = m_loader;
    m_loader = nullptr;
    if (loader) loader->streamGone(this);
    m_hold.reset();
    if (m_stream) m_stream->release();
}

std::string LoaderStreamLoader::callerUrl() const {
    return m_caller ? m_caller->url : std::string();
}

void LoaderStreamLoader::begin() {
    if (!m_loader || m_stream->cancelled()) return;
    startPolicyCheck(m_stream->url());
}

void LoaderStreamLoader::startPolicyCheck(const std::string& url) {
    const net::HttpHeaders custom(m_stream->headerText.value_or(std::string()),
                                  net::HttpHeaders::kWithoutFirstLine);
    net::StreamPolicyRequest check;
    check.url = url;
    check.context = m_caller;
    check.operationId = m_stream->id();
    check.exact = m_caller && m_caller->exactSettings;
    if (custom.hasHeaders()) check.headerNames = custom.getHeaderNames();
    const bool coversHeaders = !check.headerNames.empty();
    Zunder::ASyncManager& operations = m_stream->registry();
    const int64_t operationId = m_stream->id();
    m_stream->access().startPolicyCheck(check, [&operations, operationId, coversHeaders, url](bool allowed) {
        auto* stream = static_cast<net::URLStream*>(operations.findById(operationId));
        if (net::URLStreamCallback* client = stream ? stream->callback() : nullptr)
            static_cast<LoaderStreamLoader*>(client)->onVerdict(allowed, coversHeaders, url);
    });
}

void LoaderStreamLoader::onVerdict(bool allowed, bool coveredHeaders, const std::string& url) {
    if (!m_loader) return;
    if (!allowed) {
        m_loader->streamRefused(coveredHeaders ? coreplayer::PlayerErrorId::CannotSendHeaders
                                               : coreplayer::PlayerErrorId::CannotLoadData,
                                callerUrl(), url);
        detach();
        return;
    }
    if (m_held) {
        m_held = false;
        const std::vector<uint8_t> bytes = std::move(m_heldBytes);
        m_heldBytes.clear();
        if (!bytes.empty()) m_loader->streamData(bytes.data(), int32_t(bytes.size()));
        if (m_loader && m_completed) onComplete();
        return;
    }
    if (m_started) return;
    m_started = true;
    if (!m_stream->open() && m_loader) onError();
}

bool LoaderStreamLoader::onOpen() {
    if (!m_loader || m_stream->cancelled()) return false;
    m_opened = true;
    m_loader->streamOpened();
    return m_loader != nullptr;
}

// The final URL of a response: its bytes wait for the verdict on it.
bool LoaderStreamLoader::onUrlChanged(const std::string& url) {
    if (!m_loader) return false;
    if (m_stream->cancelled()) return true;
    const std::string text = net::URLStreamLoader::reportedUrlOf(url, m_stream->requestedUrl());
    if (net::hasParentTraversal(text, true)) {
        onError();
        return false;
    }
    if (!m_stream->security()) return true;
    m_held = true;
    startPolicyCheck(text);
    return !m_stream->cancelled();
}

void LoaderStreamLoader::onContentLength(int64_t length) {
    if (m_loader && !m_stream->cancelled()) m_loader->streamSized(length < 0 ? 0 : length);
}

void LoaderStreamLoader::onData(const uint8_t* bytes, int32_t count) {
    if (!m_loader || count <= 0 || m_stream->cancelled()) return;
    if (m_held) {
        m_heldBytes.insert(m_heldBytes.end(), bytes, bytes + count);
        return;
    }
    m_loader->streamData(bytes, count);
}

void LoaderStreamLoader::onComplete() {
    if (!m_loader) return;
    m_completed = true;
    if (m_held) return;
    // The Loader stays held until its events are out.
    LoaderObject* loader = m_loader;
    const std::unique_ptr<storage::ScriptObjectHold> hold = std::move(m_hold);
    loader->takeStreamStatus(*this);
    detach();
    loader->streamCompleted();
}

void LoaderStreamLoader::onError() {
    if (!m_loader) return;
    LoaderObject* loader = m_loader;
    const bool opened = m_opened;
    const std::unique_ptr<storage::ScriptObjectHold> hold = std::move(m_hold);
    loader->takeStreamStatus(*this);
    detach();
    loader->streamFailed(opened);
}

void LoaderStreamLoader::onAccessDenied(const std::string& url) {
    if (!m_loader) return;
    m_loader->streamRefused(coreplayer::PlayerErrorId::CannotSendHeaders, callerUrl(), url);
    detach();
}

}  // namespace Quenvar
