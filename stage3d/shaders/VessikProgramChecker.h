#pragma once
// The program core's checker over the shader layer: the fragment program is validated,
// then the vertex program, both are summarised, the pair's linkage is checked and, under
// "baselineConstrained" and "baseline", both are held to the native shader limits
// (vertex first). The first failure is kept in the fault's deferred report.

#include "stage3d/core/ProgramCore.h"

namespace stage3d {

class VessikProgramChecker final : public ProgramChecker {
public:
    constexpr VessikProgramChecker() = default;
    bool validateAndAnalyze(const uint8_t* fragmentBytes, uint32_t fragmentLength, const uint8_t* vertexBytes,
                            uint32_t vertexLength, uint32_t level, uint32_t profile,
                            Quenvar::Toplevel* toplevel, ShaderUsage& fragmentUsage, ShaderUsage& vertexUsage,
                            ProgramCheckError& error) override;
};

}  // namespace stage3d
