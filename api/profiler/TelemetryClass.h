#pragma once
// The class object of Telemetry, whose static natives act on the telemetry of the
// player that runs the caller. Without a profiler the getters answer 0 and false, the
// sends do nothing, a registration answers false and an unregistration true. Until the
// root movie has started detailed metrics the sends do nothing either, whatever the
// name; once they have, a null name or one starting with '.' is ArgumentError 2004, as
// it is for a registration.

#include <cstdint>

#include "vm/runtime/ClassClosure.h"

namespace coreplayer {
class CorePlayer;
class PlayerTelemetryAgent;
}  // namespace coreplayer

namespace Quenvar {

class TelemetryClass : public ClassClosure {
public:
    explicit TelemetryClass(VTable* classVTable);

    // ----- natives
    double get_spanMarker();
    bool get_connected();
    void sendMetric(String* metric, Atom value);
    void sendSpanMetric(String* metric, double startSpanMarker, Atom value);
    bool registerCommandHandler(String* commandName, ScriptObject* handler);
    bool unregisterCommandHandler(String* commandName);

    // A span's start in whole microseconds: NaN and negative values give 0, values beyond
    // the range the largest count.
    static uint64_t spanStart(double marker);

private:
    coreplayer::CorePlayer* player();
    coreplayer::PlayerTelemetryAgent* agent();
    // The agent when a send goes ahead; ArgumentError 2004 for a name it refuses.
    coreplayer::PlayerTelemetryAgent* agentForSend(String* metric);
    void checkName(String* name);
};

}  // namespace Quenvar
