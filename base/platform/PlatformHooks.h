#pragma once

namespace Zunder {

// Called by the player at the end of a pass over all its instances, under the
// globals' lock; this platform has nothing to do there.
inline void platformInstancesHook() {}

}  // namespace Zunder
