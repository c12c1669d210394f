/*
 * Carries a transfer from request to end as a chain of stream callbacks steered by two flags.
 * create() fills in the stream's request and hands the loader over, and start() opens the stream.
 * onUrlChanged() judges the response's URL and may set m_waitingForVerdict, which makes onData()
 * store bytes instead of delivering them and makes onComplete() wait. onPolicyVerdict() then
 * replays what was stored, in arrival order. Completion, failure and cancelling end in finish(),
 * and once m_finished is set the callbacks return early.
 */
#include "net/url/URLStreamLoader.h"

#include "avm1/actions/ActionList.h"
#include "base/net/ASyncManager.h"
#include "display/swf/ScriptPlayer.h"
#include "net/url/UrlStreamAccess.h"
#include "net/url/UrlText.h"
#include "player/core/CorePlayer.h"
#include "player/net/UrlRequestQueue.h"

namespace net {

namespace {

// The query of a URL, with its '?', up to any fragment; empty when it has none.
std::string queryOf(const std::string& url) {
    const size_t question = url.find('?');
    if (question == std::string::npos) return std::string();
    // Without a fragment the end is npos, and npos minus the start still exceeds what is left, so
    // substr() takes the rest: "/a?b=1" and "/a?b=1#c" both give "?b=1".
    return url.substr(question, url.find('#', question) - question);
}

}  // namespace

URLStreamLoader* URLStreamLoader::create(coreplayer::CorePlayer& player, Request request) {
    // The unique_ptr owns the loader until adoptClient() takes it, so the early return below
    // deletes it when no stream was made.
    std::unique_ptr<URLStreamLoader> loader(new URLStreamLoader(player, std::move(request)));
    URLStream* stream = player.createURLStream(*loader, loader->m_request.url);
    if (!stream) return nullptr;
    loader->m_stream = stream;
    stream->contentVersion = loader->m_request.swfVersion;
    URLStream::Request transfer;
    transfer.kindFlags = kPlayerLoadKind;
    transfer.method = loader->m_request.method;
    transfer.body = loader->m_request.body;
    if (!loader->m_request.headers.empty()) transfer.headerText = loader->m_request.headers;
    transfer.playerSwfVersion = player.getEffectiveSwfVersion();
    if (const coreplayer::RequestOrigin* origin = loader->m_request.origin.get()) {
        transfer.security = std::make_unique<UrlStreamSecurity>();
        transfer.security->context = origin->context;
        transfer.security->checkKind = uint32_t(origin->kind);
    }
    stream->setRequest(std::move(transfer));
    stream->setAccess(&player.streamAccess());
    URLStreamLoader* made = loader.get();
    stream->adoptClient(std::move(loader));
    return made;
}

bool URLStreamLoader::start() {
    return m_stream->open();
}

void URLStreamLoader::cancel() {
    if (!m_finished) onError();
    finish();
}

void URLStreamLoader::HandleRelease::operator()(coreplayer::ScriptPlayerHandle* handle) const {
    if (handle) handle->release();
}

coreplayer::ScriptPlayer* URLStreamLoader::scriptPlayer() const {
    // A request with a movie handle stops here even when the handle's player is null, so bytes
    // meant for a movie that has gone do not fall through to a level.
    if (m_request.movie) return m_request.movie->player;
    if (receiverTakesData()) return nullptr;
    if (m_request.level == 0) return m_player.rootMovie;
    if (coreplayer::ScriptPlayer* level = m_player.findLevel(m_request.level)) return level;
    return m_player.findMovieByLayer(m_request.level);
}

bool URLStreamLoader::onOpen() {
    if (m_finished || m_stream->cancelled()) return false;
    if (receiverTakesData()) return true;
    return m_player.onStreamOpened(*this);
}

std::string URLStreamLoader::reportedUrlOf(const std::string& finalUrl, const std::string& requestedUrl) {
    std::string text = finalUrl;
    const std::string requestedQuery = queryOf(requestedUrl);
    if (!requestedQuery.empty()) {
        const size_t question = text.find('?');
        const size_t fragment = text.find('#', question == std::string::npos ? 0 : question);
        const size_t queryStart = question != std::string::npos ? question : std::min(fragment, text.size());
        const size_t queryEnd = std::min(fragment, text.size());
        text.replace(queryStart, queryEnd - queryStart, requestedQuery);
    }
    if (startsWithAsciiNoCase(text, "mhtml:")) text = text.substr(6, text.find('!') - 6);
    return text;
}

// The final URL of a response, checked by the requester's kind before its data counts.
bool URLStreamLoader::onUrlChanged(const std::string& url) {
    if (m_finished) return false;
    if (m_stream->cancelled()) return true;
    const UrlStreamSecurity* security = m_stream->security();
    if (security && security->refusesScriptingUrls() && coreplayer::CorePlayer::isScriptUrl(url)) {
        onError();
        return false;
    }
    // A data receiver's final URL is checked as a movie's is, though no movie keeps it.
    coreplayer::ScriptPlayer* movie = scriptPlayer();
    if (!movie && !receiverTakesData()) return true;
    const std::string text = reportedUrlOf(url, m_stream->requestedUrl());
    // Tested before the URL is stored below, so a refused path does not become the movie's url.
    if (hasParentTraversal(text, true)) {
        onError();
        return false;
    }
    if (movie) movie->url = text;
    if (!security) return true;
    const coreplayer::SecurityContext* context = security->context;
    if (security->checksLocalAccess() && startsWithAsciiNoCase(text, "file:") && context &&
        context->sandboxType == coreplayer::SecurityContext::kRemote) {
        onError();
        return false;
    }
    if (security->checksPolicy()) {
        startPolicyCheck(text);
        return !m_stream->cancelled();
    }
    return true;
}

void URLStreamLoader::startPolicyCheck(const std::string& url) {
    StreamPolicyRequest check;
    check.url = url;
    check.context = m_stream->security()->context;
    check.operationId = m_stream->id();
    // Set before the check starts: onPolicyVerdict() ignores a verdict while this is false, which
    // would lose one given inside startPolicyCheck().
    m_waitingForVerdict = true;
    Zunder::ASyncManager& operations = m_stream->registry();
    const int64_t operationId = m_stream->id();
    m_stream->access().startPolicyCheck(check, [&operations, operationId](bool allowed) {
        auto* stream = static_cast<URLStream*>(operations.findById(operationId));
        if (URLStreamCallback* client = stream ? stream->callback() : nullptr)
            static_cast<URLStreamLoader*>(client)->onPolicyVerdict(allowed);
    });
}

void URLStreamLoader::onPolicyVerdict(bool allowed) {
    if (m_finished || !m_waitingForVerdict) return;
    if (!allowed) {
        onError();
        return;
    }
    // Cleared before the held bytes go out, so data and completion from here on take the direct
    // path. The bytes move to a local because a callback in deliver() may end the load, and
    // finish() clears m_heldData.
    m_waitingForVerdict = false;
    const std::vector<uint8_t> held = std::move(m_heldData);
    m_heldData.clear();
    if (!held.empty()) deliver(held.data(), int32_t(held.size()));
    if (m_finished) return;
    if (m_readingPaused) {
        m_readingPaused = false;
        m_stream->setReadingPaused(false);
    }
    // The postponed completion comes last, after the held bytes, so its receivers see the same
    // order as in a load without a check.
    if (m_completedWhileWaiting) onComplete();
}

// A length the response does not name (-1) is no length: the movie is given the length
// that arrived once the transfer completes.
void URLStreamLoader::onContentLength(int64_t length) {
    if (m_finished) return;
    // The receiver is told of an unknown length (-1) too, the player is not. Its callback may end
    // the load, hence the second test of m_finished.
    if (m_request.receiver) m_request.receiver->loadLength(length, httpStatus());
    if (m_finished || length < 0) return;
    m_declaredLength = length;
    m_player.onStreamSize(*this, length);
}

void URLStreamLoader::onResponseHeaders() {
    if (m_finished) return;
    const std::optional<HttpHeaders>& headers = m_stream->responseHeaders();
    if (coreplayer::ScriptPlayer* movie = scriptPlayer(); movie && headers && headers->text())
        movie->setResponseHeaders(*headers->text());
}

void URLStreamLoader::onData(const uint8_t* bytes, int32_t count) {
    if (m_finished) return;
    if (!m_waitingForVerdict) {
        deliver(bytes, count);
        return;
    }
    if (count > 0) m_heldData.insert(m_heldData.end(), bytes, bytes + count);
    // The block that crosses the bound is kept whole: 262,000 held bytes plus 1,000 make 263,000,
    // past 262,144, and reading is paused once.
    if (m_heldData.size() >= kHeldDataBound && !m_readingPaused) {
        m_readingPaused = true;
        m_stream->setReadingPaused(true);
    }
}

void URLStreamLoader::deliver(const uint8_t* bytes, int32_t count) {
    // Counted before the callbacks, so dataLength() already includes these bytes when they read
    // it. Held bytes are not counted until they get here.
    m_dataLength += count;
    if (!receiverTakesData()) m_player.onStreamData(*this, bytes, count);
    if (m_request.receiver && count > 0) m_request.receiver->loadData(bytes, count, scriptPlayer());
}

int32_t URLStreamLoader::httpStatus() const {
    return m_stream ? m_stream->httpStatus : 0;
}

bool URLStreamLoader::receiverTakesData() const {
    return m_request.receiver && m_request.receiver->receivesData();
}

void URLStreamLoader::onComplete() {
    if (m_finished) return;
    if (m_waitingForVerdict) {
        m_completedWhileWaiting = true;
        return;
    }
    if (!receiverTakesData()) m_player.onStreamComplete(*this);
    const std::shared_ptr<coreplayer::UrlRequestTarget> receiver = m_request.receiver;
    // Read while the stream is still held, since finish() releases it.
    const int32_t status = httpStatus();
    finish();
    if (receiver) receiver->loadEnded(true, status, scriptPlayer());
}

// A receiver hears of the end after the stream is released, so what it runs cannot
// reach this transfer again.
void URLStreamLoader::onError() {
    if (m_finished) return;
    if (!receiverTakesData()) m_player.onStreamFailed(*this);
    const std::shared_ptr<coreplayer::UrlRequestTarget> receiver = m_request.receiver;
    const int32_t status = httpStatus();
    finish();
    if (receiver) receiver->loadEnded(false, status, scriptPlayer());
}

void URLStreamLoader::finish() {
    // Set before the release, so a callback that the release sets off returns at once.
    m_finished = true;
    m_heldData.clear();
    m_stream->release();
}

}  // namespace net
