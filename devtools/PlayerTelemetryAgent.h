#pragma once
// The telemetry agent of a player with a telemetry session: it tells the profiler which
// capture categories the settings allow, starts the detailed ones when the root movie
// asks with the right password, and carries what scripts send: their metrics and spans,
// and the commands they offer the profiler.
//
// Script commands are filed by name with the function that answers them and the
// security context of the code that registered it; the functions stay alive through the
// agent's root in the registering VM's collector. A profiler's request for a script
// command is answered only once detailed metrics have started.

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "devtools/PlayerTelemetry.h"
#include "devtools/telemetry/Telemetry.h"
#include "devtools/telemetry/TelemetrySocketTransport.h"
#include "vm/core/Atom.h"

namespace Quenvar {
class AvmCore;
class HeapAtomHashtable;
class ScriptObject;
class String;
}  // namespace Quenvar

namespace Zunder {
class GC;
}

namespace coreplayer {

struct SecurityContext;
struct TelemetryConfig;

class PlayerTelemetryAgent : public PlayerTelemetry,
                             public TelemetryTransportClient,
                             private TelemetryCommandHandler {
public:
    // Who the player is, told to the profiler first.
    struct Identity {
        bool debugger = false;
    };

    PlayerTelemetryAgent(Telemetry& session, const TelemetryConfig& config, const Identity& identity);
    ~PlayerTelemetryAgent() override;
    // Lets go of the script command handlers and their functions, before the script core
    // that made them goes; commands of those names are no longer served.
    void releaseScriptCommands();
    PlayerTelemetryAgent(const PlayerTelemetryAgent&) = delete;
    PlayerTelemetryAgent& operator=(const PlayerTelemetryAgent&) = delete;

    Telemetry& session() { return m_session; }
    // Players are numbered from 0 in the order their agents are made.
    uint32_t instanceNumber() const { return m_instanceNumber; }
    bool sessionEnabled() const { return m_session.isEnabled(); }

    // The root movie's request for detailed metrics, with the digest of the password it
    // carries (null for none).
    void startDetailedMetrics(const uint8_t* digest);
    bool customMetricsStarted() const { return m_customMetricsStarted; }

    // Once per pass of the frame loop: the processor's use, at most every 100 ms and only
    // when it changed (1.0 is one processor fully used).
    void onFrame() override;
    void onTransportClosed() override {}

    // ----- what scripts send
    void sendScriptMetric(Quenvar::Toplevel* toplevel, const char* name, Quenvar::Atom value);
    void sendScriptSpanMetric(Quenvar::Toplevel* toplevel, const char* name, uint64_t start,
                              Quenvar::Atom value);

    // ----- script commands
    void registerScriptCommand(Quenvar::String* name, Quenvar::ScriptObject* handler,
                               SecurityContext* context);
    void unregisterScriptCommand(Quenvar::String* name);
    // The handler filed under the name, or undefined.
    Quenvar::Atom lookupScriptCommand(Quenvar::String* name);
    // The security context of the code that filed the name, or null.
    SecurityContext* commandSecurityContext(Quenvar::String* name);

    // ----- the renderers' face: no region is recorded yet
    bool recordsRegions() const override { return false; }
    uint64_t regionStartTime() override { return m_session.getTime(); }
    void recordRegion(const char*, SObject&, const Zunder::SRECT&, uint64_t) override {}

    // ----- Stage3D's face
    static constexpr uint32_t kMetricSlots = 32;
    bool records3D() const override {
        return m_session.isEnabled() && m_stage3DAllowed && m_customMetricsStarted;
    }
    void sendMetricIfChanged(uint32_t slot, const char* name, uint64_t value) override;
    void send3DSpan(const char* name, uint64_t start, uint32_t value) override;

private:
    bool handle(TelemetryRequestContext& context) override;
    bool dispatchScriptCommand(TelemetryRequestContext& context);
    Quenvar::Atom findScriptCommand(const std::string& name);
    void sendCategory(const char* metric, const char* category) { m_session.sendMetric(metric, category); }

    Telemetry& m_session;
    bool m_stage3DAllowed;
    bool m_displayObjectsAllowed;
    bool m_allocTracesAllowed;
    bool m_allAllocTracesAllowed;
    bool m_customMetricsStarted = false;
    bool m_cpuCapture;
    uint32_t m_instanceNumber;
    uint64_t m_lastCpuTime = 0;
    double m_lastCpuClock = 0;
    double m_lastCpu = 0;
    std::array<uint8_t, 32> m_passwordDigest{};
    // The value last sent through each metric slot; none before the first.
    std::array<uint64_t, kMetricSlots> m_lastMetricValues{};
    std::array<bool, kMetricSlots> m_metricSent{};

    // The handler table lives in the collector of the VM that registered first; the
    // root holds it.
    Zunder::GC* m_handlerHeap = nullptr;
    Quenvar::AvmCore* m_handlerCore = nullptr;
    Quenvar::HeapAtomHashtable** m_handlerRoot = nullptr;
    std::unordered_map<std::string, SecurityContext*> m_handlerContexts;
};

}  // namespace coreplayer
