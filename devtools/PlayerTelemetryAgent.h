#pragma once
// The telemetry agent of a player with a telemetry session: it tells the profiler who
// the player is and which capture categories the settings allow, starts the detailed
// ones (and the core's telemetry sampler with them) when the root movie asks with the
// right password, sends the samplers' batches, the memory figures and the processor's
// use from the frame loop, records the regions the renderers update, and carries what
// scripts send: their metrics and spans, and the commands they offer the profiler.
//
// Nothing here runs without a session: a player without one has no agent, and the
// renderers and the frame loop test for it once. Every metric of a cache slot goes out
// only when its value changed, so a frame of a steady player sends next to nothing.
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
class Toplevel;
}  // namespace Quenvar

namespace Zunder {
class GC;
}

namespace coreplayer {

class PlayerTelemetryHost;
struct SecurityContext;
struct TelemetryConfig;
class TelemetrySampler;

class PlayerTelemetryAgent : public PlayerTelemetry,
                             public TelemetryTransportClient,
                             private TelemetryCommandHandler {
public:
    // The memory metrics' cache slots come first, the Stage3D resource metrics' from
    // kFirst3DSlot; 15, 17 and 19 are unused.
    static constexpr uint32_t kMetricSlots = 39;
    static constexpr uint32_t kFirst3DSlot = 20;

    // Made right after the player's session has started: tells the profiler who the
    // player is and which categories the settings allow.
    PlayerTelemetryAgent(PlayerTelemetryHost& player, Telemetry& session, const TelemetryConfig& config);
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

    // Whether the core is to have a memory sampler: either allocation-trace category is
    // allowed. The sampler category is never offered, so no core has the CPU sampler
    // alone, and the memory sampler's CPU half never starts.
    bool wantsMemorySampler() const { return m_allocTracesAllowed || m_allAllocTracesAllowed; }
    // The root movie's request for detailed metrics, with the digest of the password it
    // carries (null for none). With the right password (or none) every allowed category
    // starts, and the core's memory sampler with the trace categories.
    void startDetailedMetrics(const uint8_t* digest);
    bool customMetricsStarted() const { return m_customMetricsStarted; }

    // Once per pass of the frame loop, while the session is enabled: the samplers'
    // batches, the memory figures that changed, and the processor's use at most every
    // 100 ms when it changed (1.0 is one processor fully used).
    void onFrame() override;
    // The connection closed: the core's telemetry sampler stops.
    void onTransportClosed() override { stopSampling(); }
    void stopSampling();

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

    // ----- the renderers' face
    bool recordsRegions() const override {
        return m_session.isEnabled() && m_displayObjectsAllowed && m_customMetricsStarted;
    }
    uint64_t regionStartTime() override { return m_session.getTime(); }
    // A ".region" span from `start`: the rectangle divided by the anti-aliasing scale of
    // the object's rasterizer, the object's instance name and the name of its script
    // class. An empty rectangle is recorded as zeros, unless a region that started
    // earlier than `start` was the last recorded.
    void recordRegion(const char* name, SObject& object, const Zunder::SRECT& rect, uint64_t start) override;

    // ----- Stage3D's face
    bool records3D() const override {
        return m_session.isEnabled() && m_stage3DAllowed && m_customMetricsStarted;
    }
    // Slots are counted from kFirst3DSlot.
    void sendMetricIfChanged(uint32_t slot, const char* name, uint64_t value) override {
        sendIfChanged(kFirst3DSlot + slot, name, value);
    }
    void send3DSpan(const char* name, uint64_t start, uint32_t value) override;
    void send3DCallSpan(const char* name, uint64_t start, TelemetryObject& record) override;
    void send3DMetric(const char* name, TelemetryObject& record) override;

    // Sends `value` as a uint64 metric when it differs from the one last sent through the
    // slot (every slot starts at 0).
    void sendIfChanged(uint32_t slot, const char* name, uint64_t value);
    void sendMemoryMetrics();

private:
    bool handle(TelemetryRequestContext& context) override;
    bool dispatchScriptCommand(TelemetryRequestContext& context);
    Quenvar::Atom findScriptCommand(const std::string& name);
    void sendCategory(const char* metric, const char* category) { m_session.sendMetric(metric, category); }
    void sendIdentity();
    void announceCategories(const TelemetryConfig& config);
    void startSamplers();
    void sendCpuUse();

    PlayerTelemetryHost& m_player;
    Telemetry& m_session;
    bool m_stage3DAllowed;
    bool m_displayObjectsAllowed;
    bool m_customMetricsStarted = false;
    bool m_cpuCapture;
    bool m_allocTracesAllowed;
    bool m_allAllocTracesAllowed;
    uint32_t m_allocTracesThreshold;
    uint32_t m_instanceNumber;
    uint64_t m_lastRegionStart = 0;
    uint64_t m_lastCpuTime = 0;
    double m_lastCpuClock = 0;
    double m_lastCpu = 0;
    std::array<uint8_t, 32> m_passwordDigest{};
    std::array<uint64_t, kMetricSlots> m_lastSent{};

    // The handler table lives in the collector of the VM that registered first; the
    // root holds it.
    Zunder::GC* m_handlerHeap = nullptr;
    Quenvar::AvmCore* m_handlerCore = nullptr;
    Quenvar::HeapAtomHashtable** m_handlerRoot = nullptr;
    std::unordered_map<std::string, SecurityContext*> m_handlerContexts;
};

// The pages a collector holds, in KiB (0 without a collector).
uint32_t managedMemoryOf(Zunder::GC* collector);

}  // namespace coreplayer
