/*
 * Turns the events of a URL stream into calls on a URLStreamObject, with a policy verdict standing
 * before the transfer and again before the data of a final URL. onVerdict serves both: with the
 * object not held it opens the transfer, with it held it releases the data. The handlers check
 * m_object, since the loader may have been detached by an earlier step.
 */
#include "api/net/ScriptStreamLoader.h"

#include <utility>

#include "api/net/URLStreamObject.h"
#include "avm1/actions/ActionList.h"
#include "net/url/URLStreamLoader.h"
#include "net/url/UrlText.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerErrorId.h"

namespace Quenvar {

ScriptStreamLoader* ScriptStreamLoader::open(coreplayer::CorePlayer& player, URLStreamObject& object,
                                             Setup setup) {
    std::unique_ptr<ScriptStreamLoader> loader(new ScriptStreamLoader(object, setup.caller));
    loader->m_playerUrl = setup.playerUrl.empty() ? setup.url : setup.playerUrl;
    return openRequest(player, std::move(loader), setup.url, std::move(setup.request), !setup.synchronous);
}

ScriptStreamLoader::ScriptStreamLoader(URLStreamObject& object, coreplayer::SecurityContext* caller)
    : CheckedStreamLoader(object, caller) {}

void ScriptStreamLoader::onVerdict(bool allowed, bool coveredHeaders, const std::string& url) {
    if (!m_object) return;
    if (!allowed) {
        m_object->loadRefused(coveredHeaders ? coreplayer::PlayerErrorId::CannotSendHeaders
                                             : coreplayer::PlayerErrorId::CannotLoadData,
                              url);
        detach();
        return;
    }
    // Held means onUrlChanged asked for this verdict, so the transfer is already running and must
    // not be opened again.
    if (m_object->held()) {
        m_object->loadReleased();
        // loadReleased may have led to a detach, hence the second look at m_object. A completion
        // that came while the data was held was only noted in m_completed; it is replayed here,
        // after the release.
        if (m_object && m_completed) onComplete();
        return;
    }
    openTransfer();
}

bool ScriptStreamLoader::onOpen() {
    if (!m_object || m_stream->cancelled()) return false;
    m_object->loadOpened();
    return m_object != nullptr;
}

// The final URL of a response: its data waits for the verdict on it.
bool ScriptStreamLoader::onUrlChanged(const std::string& url) {
    std::string text;
    // Only kCheck needs a new verdict; any other step is settled at once, and of those kPass alone
    // lets the stream go on.
    if (const FinalUrl step = finalUrl(url, text); step != FinalUrl::kCheck) return step == FinalUrl::kPass;
    m_object->loadHeld();
    startPolicyCheck(text);
    if (m_object && m_stream->privileged) m_object->loadResponded();
    return !m_stream->cancelled();
}

void ScriptStreamLoader::onContentLength(int64_t length) {
    // A negative length is told as 0.
    if (m_object) m_object->loadSized(length < 0 ? 0 : length);
}

void ScriptStreamLoader::onData(const uint8_t* bytes, int32_t count) {
    if (m_object && count > 0 && !m_stream->cancelled()) m_object->loadData(bytes, count);
}

void ScriptStreamLoader::onComplete() {
    if (!m_object) return;
    m_completed = true;
    if (m_object->held()) return;
    m_object->loadCompleted();
    detach();
}

void ScriptStreamLoader::onError() {
    if (!m_object) return;
    m_object->loadFailed();
    detach();
}

void ScriptStreamLoader::onAccessDenied(const std::string& url) {
    if (!m_object) return;
    m_object->loadRefused(coreplayer::PlayerErrorId::CannotSendHeaders, url);
    detach();
}

}  // namespace Quenvar
