#include "devtools/PlayerTelemetryAgent.h"

#include <atomic>
#include <cstring>

#include "base/memory/GC.h"
#include "base/platform/PlatformProcessor.h"
#include "devtools/telemetry/TelemetryConfig.h"
#include "devtools/telemetry/TelemetryRecords.h"
#include "devtools/telemetry/TelemetryScriptValues.h"
#include "net/p2p/support/Sha256.h"
#include "vm/core/AvmCore.h"
#include "vm/core/HeapAtomHashtable.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/ErrorObject.h"
#include "vm/runtime/Exception.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/ScriptThrow.h"
#include "vm/runtime/Toplevel.h"

namespace coreplayer {

using namespace Quenvar;

namespace {

// A ".response" with the handler's converted result.
void sendResult(TelemetryRequestContext& context, const TelemetryValue& result) {
    if (!context.request->hasId) return;
    const int32_t id = context.request->id;
    TelemetryRecord record(TelemetryRecordTraits::response, [&](TelemetryWriter& w) {
        result.write(w);
        w.writeString(static_cast<const char*>(nullptr));
        w.writeInt(id);
    });
    context.reply->sendResponse(record);
}

struct HandlerOutcome {
    Atom result = kUndefinedAtom;
    bool threw = false;
    int32_t errorId = -1;
    bool hasMessage = false;
    std::string message;
};

// Calls the handler with the request's parameters as its one argument. A thrown Error
// gives its errorID (-1 when that is no number) and message; anything else thrown gives
// no message.
HandlerOutcome callScriptCommandHandler(ScriptObject* handler, Atom argument) {
    HandlerOutcome outcome;
    AvmCore* core = handler->core();
    ExceptionFrame frame(core);
    try {
        Atom argv[2] = {kUndefinedAtom, argument};
        outcome.result = handler->call(1, argv);
    } catch (const ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        outcome.threw = true;
        const Atom value = core->currentException ? core->currentException->atom : kUndefinedAtom;
        outcome.result = value;
        if (ErrorObject::fromAtom(value)) {
            Toplevel* toplevel = handler->toplevel();
            ExceptionFrame inner(core);
            try {
                const Atom id = toplevel->getPublicProperty(value, core->internStringLatin1("errorID"));
                if (isIntegerAtom(id))
                    outcome.errorId = int32_t(atomInteger(id));
                else if (isDoubleAtom(id))
                    outcome.errorId = AvmCore::doubleToInt32(atomDouble(id));
                const Atom message = toplevel->getPublicProperty(value, core->internStringLatin1("message"));
                outcome.message = utf8Copy(core->convertToString(message));
                outcome.hasMessage = true;
            } catch (const ScriptThrow& again) {
                inner.beginCatch(again);
            }
        }
    }
    return outcome;
}

uint32_t nextInstanceNumber() {
    static std::atomic<uint32_t> made{0};
    return made.fetch_add(1);
}

}  // namespace

PlayerTelemetryAgent::PlayerTelemetryAgent(Telemetry& session, const TelemetryConfig& config,
                                           const Identity& identity)
    : m_session(session),
      m_stage3DAllowed(config.stage3DCaptureAllowed),
      m_displayObjectsAllowed(config.displayObjectCapture),
      m_allocTracesAllowed(config.scriptObjectAllocationTraces),
      m_allAllocTracesAllowed(config.allGCAllocationTraces),
      m_cpuCapture(config.cpuCapture),
      m_instanceNumber(nextInstanceNumber()) {
    m_lastCpuTime = m_session.getTime();
    m_lastCpuClock = Zunder::platformCpuTimePerProcessor();
    m_session.sendMetric(".player.version", "28,0,0,126");
    m_session.sendMetric(".player.heskversion", "28.0.0.125");
    m_session.sendMetric(".player.type", "Hesk");
    m_session.sendMetric(".player.debugger", identity.debugger);
    m_session.sendMetric(".player.instance", m_instanceNumber);
    m_session.sendMetric(".platform.cpucount", Zunder::platformProcessorCount());
    onFrame();
    // The sampler category is never offered.
    sendCategory(".tlm.category.unavailable", "sampler");
    net::p2p::sha256(reinterpret_cast<const uint8_t*>(config.password.data()), config.password.size(),
                     m_passwordDigest.data());
    if (config.cpuCapture) sendCategory(".tlm.category.start", "cpu");
    const std::pair<const char*, bool> categories[] = {
        {"3D", m_stage3DAllowed},
        {"sampler", false},
        {"displayobjects", m_displayObjectsAllowed},
        {"alloctraces", m_allocTracesAllowed},
        {"allalloctraces", m_allAllocTracesAllowed},
    };
    for (const auto& [name, allowed] : categories)
        sendCategory(allowed ? ".tlm.category.enable" : ".tlm.category.disable", name);
}

PlayerTelemetryAgent::~PlayerTelemetryAgent() {
    releaseScriptCommands();
}

void PlayerTelemetryAgent::releaseScriptCommands() {
    for (const auto& [name, context] : m_handlerContexts) m_session.unregisterCommand(name.c_str());
    m_handlerContexts.clear();
    if (m_handlerRoot) m_handlerHeap->freeRCRoot(m_handlerRoot);
    m_handlerRoot = nullptr;
    m_handlerCore = nullptr;
    m_handlerHeap = nullptr;
}

void PlayerTelemetryAgent::onFrame() {
    if (!m_session.isEnabled() || !m_cpuCapture) return;
    const uint64_t now = m_session.getTime();
    if (now - m_lastCpuTime < 100'001) return;
    const double clock = Zunder::platformCpuTimePerProcessor();
    const double cpu = double(Zunder::platformProcessorCount()) *
                       ((clock - m_lastCpuClock) / double(now - m_lastCpuTime) * 1'000'000);
    if (cpu != m_lastCpu) {
        m_session.sendMetric(".player.cpu", cpu);
        m_lastCpu = cpu;
    }
    m_lastCpuClock = clock;
    m_lastCpuTime = now;
}

void PlayerTelemetryAgent::startDetailedMetrics(const uint8_t* digest) {
    if (digest && std::memcmp(digest, m_passwordDigest.data(), m_passwordDigest.size()) != 0) {
        m_session.sendMetric(".tlm.detailedMetrics.error", "Wrong password");
        return;
    }
    m_customMetricsStarted = true;
    sendCategory(".tlm.category.start", "customMetrics");
    const std::pair<const char*, bool> categories[] = {
        {"3D", m_stage3DAllowed},
        {"displayobjects", m_displayObjectsAllowed},
        {"alloctraces", m_allocTracesAllowed},
        {"allalloctraces", m_allAllocTracesAllowed},
    };
    for (const auto& [name, allowed] : categories)
        if (allowed) sendCategory(".tlm.category.start", name);
    m_session.sendMetric(".tlm.detailedMetrics.start", true);
}

void PlayerTelemetryAgent::sendScriptMetric(Toplevel* toplevel, const char* name, Atom value) {
    TelemetryConversionTable table;
    const TelemetryValue converted = atomToTelemetryValue(toplevel, value, table);
    m_session.sendMetric(name, converted, true);
}

void PlayerTelemetryAgent::sendScriptSpanMetric(Toplevel* toplevel, const char* name, uint64_t start,
                                                Atom value) {
    TelemetryConversionTable table;
    const TelemetryValue converted = atomToTelemetryValue(toplevel, value, table);
    m_session.sendSpanValueMetric(name, start, converted, false, true);
}

void PlayerTelemetryAgent::sendMetricIfChanged(uint32_t slot, const char* name, uint64_t value) {
    if (slot >= kMetricSlots) return;
    if (m_metricSent[slot] && m_lastMetricValues[slot] == value) return;
    m_session.sendMetric(name, value);
    m_metricSent[slot] = true;
    m_lastMetricValues[slot] = value;
}

void PlayerTelemetryAgent::send3DSpan(const char* name, uint64_t start, uint32_t value) {
    m_session.sendSpanValueMetric(name, start, TelemetryValue::number(double(value)));
}

void PlayerTelemetryAgent::registerScriptCommand(String* name, ScriptObject* handler,
                                                 SecurityContext* context) {
    if (!m_handlerRoot) {
        m_handlerCore = handler->core();
        m_handlerHeap = m_handlerCore->gc;
        m_handlerRoot =
            static_cast<HeapAtomHashtable**>(m_handlerHeap->allocRCRoot(sizeof(HeapAtomHashtable*)));
        *m_handlerRoot = new (m_handlerHeap) HeapAtomHashtable(m_handlerHeap, 2);
    }
    String* key = m_handlerCore->internString(name);
    (*m_handlerRoot)->add(stringToAtom(key), handler->toAtom());
    const std::string text = utf8Copy(name);
    m_handlerContexts[text] = context;
    m_session.registerCommand(text.c_str(), this);
}

void PlayerTelemetryAgent::unregisterScriptCommand(String* name) {
    if (!m_handlerRoot) return;
    (*m_handlerRoot)->remove(stringToAtom(m_handlerCore->internString(name)));
    const std::string text = utf8Copy(name);
    m_handlerContexts.erase(text);
    m_session.unregisterCommand(text.c_str());
}

Atom PlayerTelemetryAgent::lookupScriptCommand(String* name) {
    if (!m_handlerRoot) return kUndefinedAtom;
    return (*m_handlerRoot)->get(stringToAtom(m_handlerCore->internString(name)));
}

SecurityContext* PlayerTelemetryAgent::commandSecurityContext(String* name) {
    auto found = m_handlerContexts.find(utf8Copy(name));
    return found == m_handlerContexts.end() ? nullptr : found->second;
}

Atom PlayerTelemetryAgent::findScriptCommand(const std::string& name) {
    if (!m_handlerRoot) return kUndefinedAtom;
    String* key =
        m_handlerCore->internStringUTF8(reinterpret_cast<const uint8_t*>(name.data()), int32_t(name.size()));
    return (*m_handlerRoot)->get(stringToAtom(key));
}

bool PlayerTelemetryAgent::handle(TelemetryRequestContext& context) {
    if (context.request->method.empty() || context.request->method[0] == '.') return false;
    return dispatchScriptCommand(context);
}

bool PlayerTelemetryAgent::dispatchScriptCommand(TelemetryRequestContext& context) {
    const Atom handler = findScriptCommand(context.request->method);
    if (!m_customMetricsStarted) {
        sendErrorResponse(context, int32_t(TelemetryCommandError::InvalidMethod), "Invalid method");
        return true;
    }
    if (!isObjectAtom(handler) || isNullAtom(handler)) return false;
    ScriptObject* function = atomObject(handler);
    Atom argument = kNullObjectAtom;
    if (TelemetryArray* params = context.request->params) {
        const TelemetryValue wrapped = TelemetryValue::object(TelemetryValueType::Array, params);
        const Atom converted = telemetryValueToAtom(wrapped, function->toplevel());
        if (isObjectAtom(converted) && !isNullAtom(converted) && atomObject(converted)->asArray())
            argument = converted;
    }
    HandlerOutcome outcome = callScriptCommandHandler(function, argument);
    if (!outcome.threw) {
        TelemetryConversionTable table;
        const TelemetryValue result = atomToTelemetryValue(function->toplevel(), outcome.result, table);
        sendResult(context, result);
    } else if (!outcome.hasMessage) {
        sendErrorResponse(context, -1, "Unknown error");
    } else {
        sendErrorResponse(context, outcome.errorId, outcome.message.c_str());
    }
    return true;
}

}  // namespace coreplayer
