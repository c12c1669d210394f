#pragma once
// What a worker's thread receives when its worker has been terminated: error 1513 with
// the exception flags 1 (the VM core's termination mark) and 4 (not reported to
// telemetry). The VM core turns it into the script error of that id.

#include <cstdint>
#include <exception>

#include "vm/core/ErrorId.h"

namespace Quenvar {

class WorkerTerminatedError : public std::exception {
public:
    static constexpr uint32_t kTerminationFlag = 1;
    static constexpr uint32_t kNotReportedToTelemetryFlag = 4;

    int32_t errorId() const { return ErrorId::WorkerTerminated; }
    uint32_t flags() const { return kTerminationFlag | kNotReportedToTelemetryFlag; }
    const char* what() const noexcept override { return "Worker has terminated."; }
};

}  // namespace Quenvar
