#pragma once
// Engine work done later for a dispatcher, outside any script (a platform answer, a sensor
// sample, a finished transfer), runs as the code that constructed the dispatcher: what the work
// calls, listeners included, sees that code's domain and rights. Without such code the work runs
// in whatever frame is current.
#include <optional>

#include "api/events/EventDispatcherObject.h"
#include "vm/runtime/MethodFrame.h"

namespace Quenvar {

template <class Work>
void runInCreationContext(EventDispatcherObject* dispatcher, Work&& work) {
    std::optional<MethodFrameScope> frame;
    if (CodeContext* context = dispatcher->creationContext()) frame.emplace(dispatcher->core(), context);
    work();
}

}  // namespace Quenvar
