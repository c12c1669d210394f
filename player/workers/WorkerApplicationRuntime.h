#pragma once
// The application runtime a worker's player answers NativeApplication from. A worker is
// not the application: its id is "[Worker]", it has no publisher and no descriptor, and
// its scripts cannot end the application. The runtime's version, patch level and
// application path are those of the runtime the worker's creator runs under, copied on
// the creating thread, so the worker's thread never asks the creator's host.

#include <cstdint>
#include <string>

#include "player/script/ApplicationRuntime.h"

namespace coreplayer {

class WorkerApplicationRuntime final : public ApplicationRuntime {
public:
    static constexpr const char* kWorkerApplicationId = "[Worker]";

    // Without a creator's runtime the version and path are empty and the patch level 0.
    explicit WorkerApplicationRuntime(ApplicationRuntime* creatorRuntime);

    std::string applicationID() override { return kWorkerApplicationId; }
    std::string publisherID() override { return {}; }
    std::string applicationDescriptor() override { return {}; }
    std::string runtimeVersion() override { return m_runtimeVersion; }
    uint32_t runtimePatchLevel() override { return m_runtimePatchLevel; }
    std::string applicationPath() override { return m_applicationPath; }
    void exit(int32_t /*exitCode*/) override {}

private:
    std::string m_runtimeVersion;
    uint32_t m_runtimePatchLevel = 0;
    std::string m_applicationPath;
};

}  // namespace coreplayer
