// A player's telemetry session: made at construction when the bundle's settings (or
// the process's defaults) name a profiler, fed the collector's spans, served by the
// frame loop and ended before the player.

#include "base/memory/GC.h"
#include "base/net/ASyncManager.h"
#include "devtools/PlayerTelemetryAgent.h"
#include "devtools/telemetry/TelemetryConfig.h"
#include "devtools/telemetry/TelemetrySocketTransport.h"
#include "player/core/CorePlayer.h"
#include "player/globals/CoreGlobals.h"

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
    m_telemetryTransport = std::make_unique<TelemetrySocketTransport>(
        *globals()->asyncManager, &asyncMessageOwner, config.host, config.port);
    m_telemetrySession = std::make_unique<Telemetry>(m_telemetryTransport.get());
    m_telemetryTransport->attach(m_telemetrySession.get(), nullptr);
    if (Zunder::GC* collector = heap(); collector && !collector->telemetry)
        collector->telemetry = m_telemetrySession.get();
    m_telemetrySession->start();
    PlayerTelemetryAgent::Identity identity;
    identity.debugger = globals()->isDebugger;
    m_telemetryAgent = std::make_unique<PlayerTelemetryAgent>(*m_telemetrySession, config, identity);
    telemetry = m_telemetryAgent.get();
    m_telemetryTransport->attach(m_telemetrySession.get(), m_telemetryAgent.get());
}

bool CorePlayer::telemetryConnected() const {
    return m_telemetryTransport && m_telemetryTransport->isConnected();
}

void CorePlayer::stopTelemetry() {
    if (!m_telemetrySession) return;
    if (Zunder::GC* collector = heap(); collector && collector->telemetry == m_telemetrySession.get())
        collector->telemetry = nullptr;
    if (telemetry == m_telemetryAgent.get()) telemetry = nullptr;
    m_telemetryTransport->attach(m_telemetrySession.get(), nullptr);
    m_telemetryAgent.reset();
    m_telemetrySession.reset();
    m_telemetryTransport.reset();
}

void CorePlayer::releaseTelemetryScriptCommands() {
    if (m_telemetryAgent) m_telemetryAgent->releaseScriptCommands();
}

void CorePlayer::serviceTelemetry() {
    if (m_telemetryTransport) m_telemetryTransport->service();
}

}  // namespace coreplayer
