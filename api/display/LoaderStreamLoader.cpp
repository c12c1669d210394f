/*
 * Carries one URL load from its policy check to the Loader that asked for it. A first verdict
 * opens the transfer, and the stream's callbacks then forward size, bytes and outcome to m_object.
 * A changed URL starts a second check, during which bytes and completion are stored here until
 * onVerdict releases them. The callbacks test m_object first, since a load can end during a call
 * into the Loader.
 */
#include "api/display/LoaderStreamLoader.h"

#include <utility>

#include "api/display/LoaderObject.h"
#include "avm1/actions/ActionList.h"
#include "net/url/URLStreamLoader.h"
#include "net/url/UrlText.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerErrorId.h"

namespace Quenvar {

LoaderStreamLoader* LoaderStreamLoader::open(coreplayer::CorePlayer& player, LoaderObject& loader,
                                             const std::string& url, net::URLStream::Request request,
                                             coreplayer::SecurityContext* caller, bool startNow) {
    std::unique_ptr<LoaderStreamLoader> made(new LoaderStreamLoader(loader, caller));
    return openRequest(player, std::move(made), url, std::move(request), startNow);
}

void LoaderStreamLoader::policyCheckDone(bool allowed) {
    // The verdict goes to the Loader before the load begins, and the load begins whether or not it
    // was allowing.
    if (!m_object || m_stream->cancelled()) return;
    m_object->policyCheckDone(allowed);
    begin();
}

LoaderStreamLoader::LoaderStreamLoader(LoaderObject& loader, coreplayer::SecurityContext* caller)
    : CheckedStreamLoader(loader, caller) {}

void LoaderStreamLoader::onVerdict(bool allowed, bool coveredHeaders, const std::string& url) {
    if (!m_object) return;
    if (!allowed) {
        m_object->streamRefused(coveredHeaders ? coreplayer::PlayerErrorId::CannotSendHeaders
                                               : coreplayer::PlayerErrorId::CannotLoadData,
                                callerUrl(), url);
        detach();
        return;
    }
    if (m_held) {
        // Cleared before the bytes go out, because onComplete returns early while it is set. With
        // 300 bytes held and the completion already in, the Loader gets one block of 300 and then
        // its completion.
        m_held = false;
        const std::vector<uint8_t> bytes = std::move(m_heldBytes);
        m_heldBytes.clear();
        if (!bytes.empty()) m_object->streamData(bytes.data(), int32_t(bytes.size()));
        if (m_object && m_completed) onComplete();
        return;
    }
    openTransfer();
}

bool LoaderStreamLoader::onOpen() {
    if (!m_object || m_stream->cancelled()) return false;
    m_opened = true;
    m_object->streamOpened();
    return m_object != nullptr;
}

// The final URL of a response: its bytes wait for the verdict on it.
bool LoaderStreamLoader::onUrlChanged(const std::string& url) {
    std::string text;
    if (const FinalUrl step = finalUrl(url, text); step != FinalUrl::kCheck) return step == FinalUrl::kPass;
    // Set before the check starts, so the verdict finds it and releases bytes instead of opening
    // the transfer again.
    m_held = true;
    startPolicyCheck(text);
    return !m_stream->cancelled();
}

void LoaderStreamLoader::onContentLength(int64_t length) {
    if (m_object && !m_stream->cancelled()) m_object->streamSized(length < 0 ? 0 : length);
}

void LoaderStreamLoader::onData(const uint8_t* bytes, int32_t count) {
    if (!m_object || count <= 0 || m_stream->cancelled()) return;
    if (m_held) {
        m_heldBytes.insert(m_heldBytes.end(), bytes, bytes + count);
        return;
    }
    m_object->streamData(bytes, count);
}

void LoaderStreamLoader::onComplete() {
    if (!m_object) return;
    m_completed = true;
    if (m_held) return;
    // The Loader stays held until its events are out.
    LoaderObject* loader = m_object;
    const std::unique_ptr<storage::ScriptObjectHold> hold = std::move(m_hold);
    // The status is read from this loader, so it must be taken before detach. Afterwards only the
    // local pointer and hold are used.
    loader->takeStreamStatus(*this);
    detach();
    loader->streamCompleted();
}

void LoaderStreamLoader::onError() {
    if (!m_object) return;
    LoaderObject* loader = m_object;
    // Copied before detach because the Loader needs it to choose the error. Bytes still held are
    // not delivered on a failure.
    const bool opened = m_opened;
    const std::unique_ptr<storage::ScriptObjectHold> hold = std::move(m_hold);
    loader->takeStreamStatus(*this);
    detach();
    loader->streamFailed(opened);
}

void LoaderStreamLoader::onAccessDenied(const std::string& url) {
    if (!m_object) return;
    m_object->streamRefused(coreplayer::PlayerErrorId::CannotSendHeaders, callerUrl(), url);
    detach();
}

}  // namespace Quenvar
