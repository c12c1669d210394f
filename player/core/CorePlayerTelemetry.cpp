// A player's telemetry session: made at construction when the bundle's settings (or
// the process's defaults) name a profiler, fed the collector's spans, served by the
// frame loop with the agent's frame metrics, and ended, its samplers first, before the
// player.

#include "api/display/DisplayObject.h"
#include "api/net/NetStreamObject.h"
#include "api/net/NetStreamRegistry.h"
#include "base/memory/GC.h"
#include "base/net/ASyncManager.h"
#include "devtools/PlayerTelemetryAgent.h"
#include "devtools/PlayerTelemetryHost.h"
#include "devtools/telemetry/TelemetryConfig.h"
#include "devtools/telemetry/TelemetrySocketTransport.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerList.h"
#include "player/globals/CoreGlobals.h"
#include "player/script/PlayerAvmCore.h"
#include "render/soft/raster/RasterContext.h"
#include "vm/abc/Traits.h"
#include "vm/core/Utf8StringHolder.h"

namespace coreplayer {

namespace {

// The telemetry files of the bundle directory, read through the process's file manager.
class BundleTelemetryFiles final : public TelemetryConfigFiles {
public:
    explicit BundleTelemetryFiles(FileManager* files) : m_files(files) {
        m_hasBundle = m_files && m_files->getBundleDirectory(m_bundle);
    }
    bool readBundleFile(const char* name, std::string& text) override {
        if (!m_hasBundle) return false;
        Zunder::VantorFileString path(m_bundle);
        path.appendComponent(name);
        size_t length = 0;
        SystemBytes bytes = m_files->readTextFile(path.utf8(), &length);
        if (!bytes) return false;
        text.assign(bytes.get(), length);
        return true;
    }

private:
    FileManager* m_files;
    Zunder::VantorFileString m_bundle;
    bool m_hasBundle = false;
};

// The agent's view of the player: read from the player's fields whenever asked.
class CorePlayerTelemetryHost final : public PlayerTelemetryHost {
public:
    explicit CorePlayerTelemetryHost(CorePlayer& player) : m_player(player) {}

    bool isDebuggerPlayer() const override { return m_player.canDebug(); }
    double globalDate() const override { return m_player.globals() ? m_player.globals()->globalDate : 0; }
    PlayerTelemetryAgent* parentAgent() const override {
        CorePlayer* root = m_player.rootPlayer;
        return root && root != &m_player ? root->telemetryAgent() : nullptr;
    }
    bool rootMovieVersion(int32_t& version) const override {
        if (!m_player.rootMovie) return false;
        version = m_player.rootMovie->swfVersion;
        return true;
    }
    Zunder::GC* collector() const override { return m_player.heap(); }
    TelemetrySampler* coreSampler() const override {
        return m_player.avmCore() ? m_player.avmCore()->ownTelemetrySampler() : nullptr;
    }
    bool hasRootToplevel() override {
        return m_player.avmCore() && m_player.rootMovie &&
               m_player.avmCore()->getToplevelForMovie(m_player.rootMovie);
    }
    const uint32_t* memoryCategoryBytes() const override { return m_player.bitmapCache.bytes; }
    uint32_t networkMemory() const override { return m_player.playerNetworkMemory(); }
    // The process's player list is walked under its lock. A worker's player runs on its
    // own thread, so of the others only their counters are read: their streams' lists
    // belong to their threads and are left out.
    uint32_t otherPlayersMemory() const override {
        CoreGlobals* globals = m_player.globals();
        if (!globals || !globals->playerList) return 0;
        uint32_t other = 0;
        PlayerList::Iterator players(*globals->playerList);
        while (CorePlayer* player = players.next())
            if (player != &m_player)
                other += managedMemoryOf(player->heap()) + (player->bitmapCache.bytes[0] >> 10);
        return other;
    }
    RegionObject describeRegionObject(SObject& object) const override {
        RegionObject described;
        described.name = object.name;
        if (Quenvar::DisplayObject* scriptObject = object.scriptObject.get())
            if (Quenvar::String* type = scriptObject->traits()->name())
                described.symbolName = Quenvar::utf8Copy(type);
        if (const render::RasterContext* raster = object.getRasterContext())
            described.scale = raster->aaScale;
        return described;
    }

private:
    CorePlayer& m_player;
};

}  // namespace

bool CorePlayer::telemetryActive() const {
    return m_telemetrySession && m_telemetrySession->isEnabled();
}

void CorePlayer::startConfiguredTelemetry() {
    // Only the process's main players: a player inside another reports through its root.
    if (isChild || !globals()) return;
    BundleTelemetryFiles files(globals()->diagnosticLogFileManager.get());
    TelemetryConfig config;
    config.load(files);
    if (config.hasAddress()) startTelemetry(config);
}

void CorePlayer::startTelemetry(const TelemetryConfig& config) {
    if (m_telemetrySession || !config.hasAddress() || !globals() || !globals()->asyncManager) return;
    startTelemetry(config, std::make_unique<TelemetrySocketTransport>(
                               *globals()->asyncManager, &asyncMessageOwner, config.host, config.port));
}

// The session is started before the agent is made, so the agent's first records follow
// the session's header; a core made before the session is told at once.
void CorePlayer::startTelemetry(const TelemetryConfig& config,
                                std::unique_ptr<TelemetryTransport> transport) {
    if (m_telemetrySession || !config.hasAddress() || !transport) return;
    m_telemetryTransport = std::move(transport);
    m_telemetrySession = std::make_unique<Telemetry>(m_telemetryTransport.get());
    m_telemetrySocket = dynamic_cast<TelemetrySocketTransport*>(m_telemetryTransport.get());
    if (m_telemetrySocket) m_telemetrySocket->attach(m_telemetrySession.get(), nullptr);
    if (Zunder::GC* collector = heap(); collector && !collector->telemetry)
        collector->telemetry = m_telemetrySession.get();
    m_telemetrySession->start();
    if (!m_telemetryHost) m_telemetryHost = std::make_unique<CorePlayerTelemetryHost>(*this);
    m_telemetryAgent = std::make_unique<PlayerTelemetryAgent>(*m_telemetryHost, *m_telemetrySession, config);
    telemetry = m_telemetryAgent.get();
    if (m_telemetrySocket) m_telemetrySocket->attach(m_telemetrySession.get(), m_telemetryAgent.get());
    if (m_avmCore) m_avmCore->attachTelemetry(*m_telemetryAgent);
}

bool CorePlayer::telemetryConnected() const {
    return m_telemetryTransport && m_telemetryTransport->isConnected();
}

void CorePlayer::stopTelemetry() {
    if (!m_telemetrySession) return;
    m_telemetryAgent->stopSampling();
    if (Zunder::GC* collector = heap(); collector && collector->telemetry == m_telemetrySession.get())
        collector->telemetry = nullptr;
    if (telemetry == m_telemetryAgent.get()) telemetry = nullptr;
    if (m_telemetrySocket) m_telemetrySocket->attach(m_telemetrySession.get(), nullptr);
    m_telemetrySocket = nullptr;
    m_telemetryAgent.reset();
    m_telemetrySession.reset();
    m_telemetryTransport.reset();
}

void CorePlayer::releaseTelemetryScriptCommands() {
    if (m_telemetryAgent) m_telemetryAgent->releaseScriptCommands();
}

void CorePlayer::serviceTelemetry() {
    if (!m_telemetrySession) return;
    if (m_telemetrySocket) m_telemetrySocket->poll();
    // The poll may have stopped the session (a close), which the agent tests itself.
    m_telemetryAgent->onFrame();
    m_telemetrySession->service();
}

uint32_t CorePlayer::playerNetworkMemory() const {
    if (!m_netStreams) return 0;
    double bytes = 0;
    for (Quenvar::NetStreamObject* stream : m_netStreams->streams())
        if (const NetStreamCore* core = stream->streamCore()) bytes += double(core->bufferedBytes());
    return uint32_t(bytes / 1024);
}

}  // namespace coreplayer
