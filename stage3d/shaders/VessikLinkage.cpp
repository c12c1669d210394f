// Whether a fragment program and a vertex program make one GPU program: every varying
// the fragment program reads is written whole by the vertex program, the color outputs
// are whole and consecutive from 0, the vertex position is whole and the versions agree.

#include "stage3d/shaders/ShaderErrorId.h"
#include "stage3d/shaders/VessikFormat.h"
#include "stage3d/shaders/VessikValidation.h"
#include "vm/core/AvmCore.h"

namespace stage3d {

namespace {

namespace Id = ShaderErrorId;
using Kind = VessikErrorReport::Kind;

bool refuse(VessikErrorReport* report, Quenvar::AvmCore* core, uint32_t errorId) {
    if (report && core) report->record(Kind::kLinkageError, errorId, 0, nullptr, 0);
    return false;
}

bool refuseVarying(VessikErrorReport* report, Quenvar::AvmCore* core, uint32_t errorId, int varying) {
    if (report && core) report->setArgumentError(errorId, core->uintToString(uint32_t(varying)));
    return false;
}

}  // namespace

bool checkVessikLinkage(const VessikUsage& fragment, const VessikUsage& vertex, VessikErrorReport* report,
                        Quenvar::AvmCore* core) {
    if (fragment.programType != vessik::kFragmentProgram)
        return refuse(report, core, Id::FragmentTypeMismatch);
    if (vertex.programType != vessik::kVertexProgram) return refuse(report, core, Id::VertexTypeMismatch);
    for (int varying = 0; varying < 10; ++varying) {
        if (fragment.varyings[varying] & ~vertex.varyings[varying])
            return refuseVarying(report, core, Id::VaryingNotWritten, varying);
        if (vertex.varyings[varying] != 0 && vertex.varyings[varying] != vessik::kFullMask)
            return refuseVarying(report, core, Id::VaryingPartlyWritten, varying);
    }
    if (fragment.outputs[0] != vessik::kFullMask) return refuse(report, core, Id::FragmentOutputIncomplete);
    bool gap = false;
    for (int output = 1; output < 4; ++output) {
        const uint8_t mask = fragment.outputs[output];
        if (mask != 0 && mask != vessik::kFullMask) return refuse(report, core, Id::FragmentOutputIncomplete);
        if (mask == 0)
            gap = true;
        else if (gap)
            return refuse(report, core, Id::NonConsecutiveOutputs);
    }
    if (vertex.outputs[0] != vessik::kFullMask) return refuse(report, core, Id::VertexOutputIncomplete);
    if (fragment.version != vertex.version) return refuse(report, core, Id::VersionMismatch);
    return true;
}

}  // namespace stage3d
