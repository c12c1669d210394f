#include "player/workers/WorkerApplicationRuntime.h"

namespace coreplayer {

WorkerApplicationRuntime::WorkerApplicationRuntime(ApplicationRuntime* creatorRuntime) {
    if (!creatorRuntime) return;
    m_runtimeVersion = creatorRuntime->runtimeVersion();
    m_runtimePatchLevel = creatorRuntime->runtimePatchLevel();
    m_applicationPath = creatorRuntime->applicationPath();
}

}  // namespace coreplayer
