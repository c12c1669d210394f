#include "api/profiler/TelemetryClass.h"

#include "api/profiler/TelemetryObject.h"
#include "avm1/actions/ActionList.h"
#include "devtools/PlayerTelemetryAgent.h"
#include "devtools/telemetry/Telemetry.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerToplevel.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/exec/ScriptCalls.h"
#include "vm/runtime/NativeInstance.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

TelemetryClass::TelemetryClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<TelemetryObject>) {
    createVanillaPrototype();
}

coreplayer::CorePlayer* TelemetryClass::player() {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    return playerCore ? playerCore->player() : nullptr;
}

coreplayer::PlayerTelemetryAgent* TelemetryClass::agent() {
    coreplayer::CorePlayer* owner = player();
    return owner ? owner->telemetryAgent() : nullptr;
}

uint64_t TelemetryClass::spanStart(double marker) {
    if (!(marker > 0)) return 0;
    if (marker >= 18446744073709551616.0) return UINT64_MAX;
    return uint64_t(marker);
}

double TelemetryClass::get_spanMarker() {
    coreplayer::CorePlayer* owner = player();
    coreplayer::Telemetry* session = owner ? owner->telemetrySession() : nullptr;
    return session && session->isEnabled() ? double(session->getTime()) : 0;
}

bool TelemetryClass::get_connected() {
    coreplayer::CorePlayer* owner = player();
    return owner && owner->telemetrySession() && owner->telemetryConnected();
}

void TelemetryClass::checkName(String* name) {
    if (!name || (name->length() > 0 && name->charAt(0) == u'.'))
        toplevel()->throwArgumentError(ErrorId::InvalidParam);
}

coreplayer::PlayerTelemetryAgent* TelemetryClass::agentForSend(String* metric) {
    coreplayer::PlayerTelemetryAgent* telemetry = agent();
    if (!telemetry || !telemetry->sessionEnabled() || !telemetry->customMetricsStarted()) return nullptr;
    checkName(metric);
    return telemetry;
}

void TelemetryClass::sendMetric(String* metric, Atom value) {
    coreplayer::PlayerTelemetryAgent* telemetry = agentForSend(metric);
    if (!telemetry) return;
    telemetry->session().sendTimeMetric(".tlm.custom.metric.time");
    const Utf8StringHolder name(metric);
    telemetry->sendScriptMetric(toplevel(), reinterpret_cast<const char*>(name.data), value);
}

void TelemetryClass::sendSpanMetric(String* metric, double startSpanMarker, Atom value) {
    coreplayer::PlayerTelemetryAgent* telemetry = agentForSend(metric);
    if (!telemetry) return;
    const Utf8StringHolder name(metric);
    const char* text = reinterpret_cast<const char*>(name.data);
    const uint64_t start = spanStart(startSpanMarker);
    if (!isNullAtom(value) && value != kUndefinedAtom)
        telemetry->sendScriptSpanMetric(toplevel(), text, start, value);
    else
        telemetry->session().sendSpanMetric(text, start, false, true);
}

bool TelemetryClass::registerCommandHandler(String* commandName, ScriptObject* handler) {
    coreplayer::PlayerTelemetryAgent* telemetry = agent();
    if (!handler || !telemetry || !isFunctionObject(handler)) return false;
    checkName(commandName);
    if (telemetry->lookupScriptCommand(commandName) != kUndefinedAtom) return false;
    auto* caller = dynamic_cast<coreplayer::PlayerToplevel*>(handler->toplevel());
    telemetry->registerScriptCommand(commandName, handler,
                                     caller ? caller->getCallerSecurityContext() : nullptr);
    return true;
}

// Only code of the security domain that registered a command may take it away.
bool TelemetryClass::unregisterCommandHandler(String* commandName) {
    coreplayer::PlayerTelemetryAgent* telemetry = agent();
    if (!commandName || !telemetry) return true;
    if (telemetry->lookupScriptCommand(commandName) == kUndefinedAtom) return true;
    coreplayer::SecurityContext* registered = telemetry->commandSecurityContext(commandName);
    auto* callerToplevel = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel());
    coreplayer::SecurityContext* caller =
        callerToplevel ? callerToplevel->getCallerSecurityContext() : nullptr;
    if (registered != caller && (!registered || !caller || registered->exactDomain != caller->exactDomain))
        return false;
    telemetry->unregisterScriptCommand(commandName);
    return true;
}

}  // namespace Quenvar
