// The body of the test listener that writes a dynamic sound's batches.

#include <cmath>
#include <numbers>

#include "ApiCallsPackage.vantor.events.h"
#include "ListenersCode.h"
#include "api/events/EventObject.h"
#include "tests/api/SampleWriterPlan.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Listeners::code {

using namespace ::Quenvar;

Atom test_media_SampleWriter_instance_write(ScriptObject*, Atom p_event, MethodEnv*) {
    namespace Event = abcblock::Api::vantor_events_SampleDataEvent::instance;
    // The casts are unchecked: the listener must only be registered for events that carry a byte
    // array.
    auto* event = static_cast<EventObject*>(atomObject(p_event));
    auto* data = static_cast<ByteArrayObject*>(Event::get_private_m_data(event));
    SampleWriterPlan& plan = SampleWriterPlan::ofThisThread();
    const double position = Event::get_private_m_position(event);
    // Recorded before any writing, so a plan of zero frames still notes the call.
    plan.positions.push_back(position);
    for (uint32_t i = 0; i < plan.frames; ++i) {
        // The phase follows the absolute position, so batches join without a jump when each
        // position continues where the last batch ended.
        const double value =
            plan.amplitude * std::sin(2 * std::numbers::pi * plan.hz * (position + i) / 44100);
        data->writeFloat(value);
        data->writeFloat(value);
    }
    // A frame is two 4-byte floats, so a count that is not a multiple of 8 ends the data inside a
    // frame.
    for (uint32_t i = 0; i < plan.extraBytes; ++i) data->writeByte(0);
    return kUndefinedAtom;
}

}  // namespace abcblock::Listeners::code
