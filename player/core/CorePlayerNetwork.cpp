// The player's network services: the access decisions of its transfers and its policy
// files, with the frame's network step that runs them.
#include <algorithm>
#include <memory>
#include <utility>

#include "api/display/StageObject.h"
#include "api/net/NetConnectionObject.h"
#include "api/net/ScriptNetConnection.h"
#include "avm1/actions/ActionList.h"
#include "base/net/ASyncManager.h"
#include "host/uikit/FileDialogs.h"
#include "net/fileref/FileReferenceManager.h"
#include "net/localconnection/CTLocalConnectionManager.h"
#include "net/localconnection/LocalConnectionManager.h"
#include "net/rtmp/NetConnectionCore.h"
#include "net/security/PolicyFileManager.h"
#include "net/security/UrlPolicyCheck.h"
#include "net/security/VantorSecurity.h"
#include "net/url/HttpHeaders.h"
#include "net/url/URLStream.h"
#include "net/url/UrlText.h"
#include "player/core/CorePlayer.h"
#include "player/globals/CoreGlobals.h"
#include "player/net/PlayerNetAccess.h"
#include "player/net/PlayerSocketAccess.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/RuntimeServices.h"

namespace coreplayer {

namespace {

// Reads a transfer to its end and drops what it reads.
class DroppingTransfer final : public net::URLStreamCallback {
public:
    // Must come before the stream can end, as `end` has nothing to release until then.
    void attach(net::URLStream& stream) { m_stream = &stream; }
    bool onOpen() override { return true; }
    bool onUrlChanged(const std::string&) override { return true; }
    void onContentLength(int64_t) override {}
    void onData(const uint8_t*, int32_t) override {}
    void onComplete() override { end(); }
    void onError() override { end(); }
    void end() {
        // The pointer is taken out before the release, so a second end does nothing and no member
        // is touched once the stream is let go.
        if (net::URLStream* stream = std::exchange(m_stream, nullptr)) stream->release();
    }

private:
    net::URLStream* m_stream = nullptr;
};

// A stream's header text: the content type's value first (a form's when none is given;
// it goes only with a body), then the other lines.
std::string streamHeaderText(const std::string& lines, std::vector<std::string>& names) {
    // Given just "X-A: 1", the result is "application/x-www-form-urlencoded", a line break, then
    // "X-A: 1" and a line break. `names` receives the header names as parsed, for the caller's
    // policy check.
    const net::HttpHeaders block(lines, net::HttpHeaders::kTakeText);
    names = block.getHeaderNames();
    std::string contentType = "application/x-www-form-urlencoded", rest;
    for (size_t start = 0; start < lines.size();) {
        // A last line without a line break ends at the end of the text; `start` then lies past it
        // and the loop stops.
        const size_t end = std::min(lines.find("\r\n", start), lines.size());
        const std::string line = lines.substr(start, end - start);
        start = end + 2;
        if (net::startsWithAsciiNoCase(line, "content-type:"))
            contentType = block.getHeader("Content-Type");
        else if (!line.empty())
            rest += line + "\r\n";
    }
    return contentType + "\r\n" + rest;
}

}  // namespace

// An access object set from outside takes precedence on each call; the player's own is made only
// when none is set and is kept afterwards.
net::UrlStreamAccess& CorePlayer::streamAccess() {
    if (urlStreamAccess) return *urlStreamAccess;
    if (!m_streamAccess) m_streamAccess = std::make_unique<PlayerUrlStreamAccess>(*this);
    return *m_streamAccess;
}

// Returns null as long as the process has no async manager, and remembers nothing of that, so a
// later call can still succeed.
net::PolicyFileManager* CorePlayer::policyFileManager() {
    if (m_policyFiles) return m_policyFiles.get();
    CoreGlobals* process = globals();
    if (!process || !process->asyncManager) return nullptr;
    // Made first, as the manager receives a plain pointer to it and the player stays its owner.
    m_policyFetcher = std::make_unique<PlayerPolicyFetcher>(*this);
    m_policyFiles = std::make_unique<net::PolicyFileManager>(
        *process->asyncManager, &asyncMessageOwner, process->socketPolicyPort, m_policyFetcher.get());
    // The log setting is read for each message, so a change takes effect without a new manager.
    m_policyFiles->setReporter([this](const net::ConsoleMessage& message) {
        const CoreGlobals* settings = globals();
        logPolicyFileMessage(int32_t(message.kind), int32_t(message.id), settings && settings->policyFileLog,
                             message.arguments);
    });
    // A manager first asked for while the player closes is shut down at once but still returned.
    if (closing) m_policyFiles->shutdown();
    return m_policyFiles.get();
}

// Ignores a connection already listed, and takes none while closing. New ones go to the front, so
// the newest is stepped first in the frame's network step.
void CorePlayer::addNetConnection(net::NetConnectionCore* connection) {
    if (closing || hasNetConnection(connection)) return;
    m_netConnections.insert(m_netConnections.begin(), connection);
    connection->setListed(true);
}

// The connection must still be alive, as its listed mark is cleared even when it was not on the
// list.
void CorePlayer::removeNetConnection(net::NetConnectionCore* connection) {
    std::erase(m_netConnections, connection);
    connection->setListed(false);
}

// Compares addresses and never reads through the pointer, which lets the loops below test an entry
// of their copied list before they use it.
bool CorePlayer::hasNetConnection(const net::NetConnectionCore* connection) const {
    return std::find(m_netConnections.begin(), m_netConnections.end(), connection) != m_netConnections.end();
}

// Scripts that run inside a step may close, connect or drop connections: each one is
// looked for again before its step.
void CorePlayer::processNetConnections() {
    // A copy, as the steps may add or remove entries and would upset iteration over the list
    // itself.
    const std::vector<net::NetConnectionCore*> connections = m_netConnections;
    for (net::NetConnectionCore* connection : connections) {
        if (!hasNetConnection(connection) || connection->processFrame()) continue;
        // A step that asks for removal may already have taken its connection off the list; it is
        // then not to be touched again.
        if (!hasNetConnection(connection)) continue;
        removeNetConnection(connection);
        // The transport is handed to the closing list, which is gone through once after the loop.
        connection->retireTransport(closingTransports);
    }
    net::NetConnectionIO::reapClosingTransports(closingTransports, false);
}

void CorePlayer::shutdownNetConnections() {
    // The list is emptied before any connection shuts down, so a look at it from inside a shutdown
    // finds none of them.
    std::vector<net::NetConnectionCore*> connections = std::move(m_netConnections);
    m_netConnections.clear();
    for (net::NetConnectionCore* connection : connections) {
        connection->setListed(false);
        connection->shutdown(closingTransports);
    }
    net::NetConnectionIO::reapClosingTransports(closingTransports, true);
}

net::NetConnectionEnvironment CorePlayer::netConnectionEnvironment() {
    net::NetConnectionEnvironment environment;
    // The clock calls back into the player, so the environment must not be used after the player
    // is gone. The version, by contrast, is fixed when the environment is made.
    environment.clock = [this] { return uint32_t(getTimer()); };
    environment.swfVersion = getEffectiveSwfVersion();
    if (globals()) environment.turnProxy = globals()->rtmfpTurnProxy;
    return environment;
}

// Policy files are pumped ahead of the sockets and connections. The managers are tested as members
// and not fetched through their accessors, so a frame step doesn't create one that nobody has
// asked for.
void CorePlayer::doNetworkStep() {
    if (m_policyFiles) m_policyFiles->pump();
    xmlSocketConnectTimers.check(uint32_t(getTimer()));
    processNetConnections();
    // A poll may run scripts that close the player's managers; each is held for its poll.
    for (const bool perUser : {false, true})
        if (std::shared_ptr<net::LocalConnectionManager> manager = m_localConnections[perUser])
            manager->poll();
    if (m_fileReferences) m_fileReferences->poll();
    if (PlayerAvmCore* core = avmCore())
        if (auto* stage = dynamic_cast<Quenvar::StageObject*>(core->stage()))
            stage->flushStageVideoAvailability();
}

host::FileDialogs& CorePlayer::fileDialogs() {
    if (!m_fileDialogs) m_fileDialogs = std::make_unique<host::FileDialogs>();
    return *m_fileDialogs;
}

// While closing, no manager is made, so the result is null unless one existed before. A new one
// gets a reference to the player's file dialogs, which are made at this point if need be.
net::FileReferenceManager* CorePlayer::fileReferenceManager() {
    if (!m_fileReferences && !closing)
        m_fileReferences = std::make_unique<net::FileReferenceManager>(fileDialogs());
    return m_fileReferences.get();
}

// Any verdict other than allowed counts as a refusal.
bool CorePlayer::urlDataReadAllowed(const std::string& url, const SecurityContext* context) {
    return net::VantorSecurity::checkUrlAccess(url, context, urlAccessEnvironmentOf(*this),
                                               net::UrlAccessMode::DataRead, false) == net::kAccessAllowed;
}

// Gives no value when there is no script core or it has no host services; callers must be ready
// for that.
std::optional<std::string> CorePlayer::mapMediaUrl(const std::string& url) const {
    RuntimeServices* services = m_avmCore ? m_avmCore->hostServices : nullptr;
    return services ? services->appUrlToFileUrl(url) : std::nullopt;
}

// Does nothing when the policy file manager can't be made yet.
void CorePlayer::loadPolicyFile(const std::string& url, const SecurityContext* caller) {
    if (net::PolicyFileManager* policyFiles = policyFileManager())
        policyFiles->loadPolicyFile(url, caller, urlAccessEnvironmentOf(*this));
}

bool CorePlayer::isSecurityContextTrusted(const SecurityContext* context) const {
    return net::VantorSecurity::isSecurityContextTrusted(context, urlAccessEnvironmentOf(*this));
}

bool CorePlayer::socketsReach(const std::string& host) {
    // The namespace is spelled out to reach the free function; the bare name would find this
    // method.
    return globals() && coreplayer::socketsReach(*globals(), host);
}

net::SocketCheckDecider CorePlayer::socketCheckDecider() {
    return coreplayer::socketCheckDecider(*this);
}

// A registration that finds its name taken lets the collector free dead owners first: a
// reap that keeps what the native stack holds, then a whole collection.
std::shared_ptr<net::LocalConnectionManager> CorePlayer::getLocalConnectionManager(bool perUser,
                                                                                   bool create) {
    // A reference to the slot, so the assignment at the end fills it. The two slots, per user and
    // not, are independent of each other.
    std::shared_ptr<net::LocalConnectionManager>& manager = m_localConnections[perUser];
    // An empty pointer comes back when nothing exists and creation is not wanted or the player is
    // closing.
    if (manager || !create || closing) return manager;
    net::LocalConnectionManager::Hooks hooks;
    hooks.reclaim = [this](bool full) {
        Zunder::GC* collector = heap();
        if (!collector) return;
        if (full)
            collector->collect();
        else
            collector->zct().reap(true);
    };
    // No debugger takes the sandbox violations of deliveries, so they are not reported.
    manager = std::make_shared<net::LocalConnectionManager>(
        std::make_unique<net::CTLocalConnectionManager>(perUser), std::move(hooks));
    return manager;
}

Quenvar::Toplevel* CorePlayer::localConnectionToplevel() {
    // Null until both the script core and the root movie exist.
    return m_avmCore && rootMovie ? m_avmCore->getToplevelForMovie(rootMovie) : nullptr;
}

// A close's status handlers may end other connections: each is looked for on the list
// again before it closes.
void CorePlayer::closeConnectionsOfContent(ScriptPlayer* movie) {
    if (!movie) return;
    const std::vector<net::NetConnectionCore*> connections = m_netConnections;
    for (net::NetConnectionCore* connection : connections) {
        if (std::find(m_netConnections.begin(), m_netConnections.end(), connection) == m_netConnections.end())
            continue;
        // Connections of another kind, or without a script object, are passed over, as they can't
        // be tied to the movie that made them.
        auto* script = dynamic_cast<Quenvar::ScriptNetConnection*>(connection);
        Quenvar::NetConnectionObject* object = script ? script->owner() : nullptr;
        if (!object || object->creatorMovie() != movie) continue;
        object->close();
        script->stopFirstStream();
    }
}

// True means the request was taken on, not that it was sent: a failed open or a refused policy
// check later just ends the transfer. False comes back only when no stream could be made, as while
// closing.
bool CorePlayer::sendAndDropAnswer(DroppedAnswerRequest request) {
    auto transfer = std::make_unique<DroppingTransfer>();
    net::URLStream* stream = closing ? nullptr : createURLStream(*transfer, request.url);
    if (!stream) return false;
    // Stays usable after the pointer is moved to the stream below, since the object itself does
    // not move.
    DroppingTransfer& made = *transfer;
    made.attach(*stream);
    net::URLStream::Request settings;
    // Must be decided before the body is moved out on the next line, or a request with a body
    // could go out as a GET.
    settings.method = request.body.empty() ? "GET" : "POST";
    settings.body = std::move(request.body);
    std::vector<std::string> headerNames;
    if (!request.headers.empty()) settings.headerText = streamHeaderText(request.headers, headerNames);
    settings.playerSwfVersion = getEffectiveSwfVersion();
    // Without a requester the stream gets no security record at all.
    if (request.requester) {
        settings.security = std::make_unique<net::UrlStreamSecurity>();
        settings.security->context = request.requester;
    }
    stream->setRequest(std::move(settings));
    stream->setAccess(&streamAccess());
    stream->adoptClient(std::move(transfer));
    // No header names means nothing for a policy to decide, so the stream opens right away.
    if (headerNames.empty()) {
        if (!stream->open()) made.end();
        return true;
    }
    // Its custom headers go only where a policy lets them: the request opens on that verdict.
    net::StreamPolicyRequest check;
    check.url = request.url;
    check.context = request.requester;
    check.operationId = stream->id();
    check.redirect = true;
    check.headerNames = std::move(headerNames);
    Zunder::ASyncManager& operations = stream->registry();
    const int64_t operationId = stream->id();
    // The verdict may come after the stream has gone, so the callback keeps its id and looks it up
    // again instead of holding the pointer. A stream no longer registered, or one without its
    // client, is left alone.
    streamAccess().startPolicyCheck(check, [&operations, operationId](bool allowed) {
        auto* waiting = static_cast<net::URLStream*>(operations.findById(operationId));
        auto* client = waiting ? static_cast<DroppingTransfer*>(waiting->callback()) : nullptr;
        if (!client) return;
        // A refusal and a failed open end alike: the client lets the stream go, as no answer will
        // come to do it.
        if (!allowed || !waiting->open()) client->end();
    });
    return true;
}

}  // namespace coreplayer
