#include "player/workers/WorkerComponentFactory.h"

#include "player/script/PlayerConstantStrings.h"

namespace coreplayer {

uint32_t WorkerComponentFactory::permissionStatusString() {
    return kDeniedString;
}

}  // namespace coreplayer
