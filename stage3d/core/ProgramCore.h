#pragma once
// The platform-independent half of a program: the summaries of its two Vessik shaders
// that binding and draw validation read, and its 1-byte reservation with the owner.
//
// Upload validates both shaders through the installed `ProgramChecker` (validation, usage
// summary and linkage of the Vessik programs, and the native limits of the baseline
// profiles), at the owner's shader-validation level, before anything reaches GL. The
// shader layer's `VessikProgramChecker` is installed from the start. A failure is
// recorded and raised after the upload, so the first validation error is the one the
// script sees.

#include <cstdint>
#include <string>

#include "stage3d/core/Context3DTypes.h"
#include "stage3d/core/Resource3D.h"
#include "stage3d/core/Stage3DErrors.h"
#include "stage3d/shaders/VessikErrorReport.h"

namespace Quenvar {
class Toplevel;
}

namespace stage3d {

// What the core reads of one validated Vessik shader.
struct ShaderUsage {
    uint8_t programType = 0;
    // The sampler operand of the last read per sampler register (register type 5 when declared).
    uint64_t fragmentSamplers[kFragmentSamplers] = {};
    uint64_t vertexSamplers[kVertexSamplers] = {};
    // Components read per vertex attribute.
    uint8_t attributes[kVertexStreams] = {};
    // Components written per colour output, and of the depth output.
    uint8_t outputs[kRenderTargetSlots] = {};
    uint8_t depthOutput = 0;
};

// The first fault a program check found, raised later as a script error.
struct ProgramCheckError {
    int32_t errorId = 0;
    ErrorClass errorClass = ErrorClass::Error;
    std::string arguments[3];
    // A shader check's failure as its report recorded it (deferred); when it holds one,
    // raising goes through the report, which fills the message by the failure's kind.
    VessikErrorReport shaderReport{};
};

class ProgramChecker {
public:
    virtual ~ProgramChecker() = default;
    // Validates the fragment then the vertex program at `level`, summarises both and
    // checks that they link, then holds them to the native limits of `profile` where it
    // has any. On a fault, fills `error` and answers false. `toplevel` (the uploading
    // code's, may be null) only gives the fault its message arguments; nothing raises.
    virtual bool validateAndAnalyze(const uint8_t* fragmentBytes, uint32_t fragmentLength,
                                    const uint8_t* vertexBytes, uint32_t vertexLength, uint32_t level,
                                    uint32_t profile, Quenvar::Toplevel* toplevel, ShaderUsage& fragmentUsage,
                                    ShaderUsage& vertexUsage, ProgramCheckError& error) = 0;
};

class ProgramCore : public Resource3D {
public:
    // Replaces the checker and answers the one it replaces; with none (null) every
    // upload is refused with 3710.
    static ProgramChecker* setChecker(ProgramChecker* checker);

    explicit ProgramCore(Context3DCore* owner) : Resource3D(owner) {}
    uint32_t resourceType() const override { return uint32_t(ResourceKind::Program); }
    virtual bool isValid() const { return uploaded; }
    // A backend validates (`validateAndAnalyze`), translates and links; false with the
    // fault in `error`.
    virtual bool upload(const uint8_t* vertexBytes, uint32_t vertexLength, const uint8_t* fragmentBytes,
                        uint32_t fragmentLength, Quenvar::Toplevel* toplevel, ProgramCheckError& error) = 0;
    // Raises the recorded fault through the toplevel.
    virtual void raiseError(Quenvar::Toplevel* toplevel, const ProgramCheckError& error);

    // Uploads, then lets the owner re-apply the program when it is the current one; on
    // failure raises the first recorded fault.
    bool uploadAndBind(const uint8_t* vertexBytes, uint32_t vertexLength, const uint8_t* fragmentBytes,
                       uint32_t fragmentLength, Quenvar::Toplevel* toplevel);
    // Runs the checker at `level` and the owner's profile (one without native limits
    // when there is no owner).
    bool validateAndAnalyze(const uint8_t* fragmentBytes, uint32_t fragmentLength, const uint8_t* vertexBytes,
                            uint32_t vertexLength, uint32_t level, Quenvar::Toplevel* toplevel,
                            ProgramCheckError& error);
    // Returns the 1-byte reservation once.
    void releaseAccounting();

    ShaderUsage fragmentUsage;
    ShaderUsage vertexUsage;
    bool counted = false;
    bool uploaded = false;
};

}  // namespace stage3d
