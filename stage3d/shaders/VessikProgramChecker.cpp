#include "stage3d/shaders/VessikProgramChecker.h"

#include <algorithm>

#include "stage3d/core/Stage3DErrorId.h"
#include "stage3d/shaders/NativeShaderModel.h"
#include "stage3d/shaders/VessikFormat.h"
#include "stage3d/shaders/VessikValidation.h"
#include "vm/core/AvmCore.h"
#include "vm/runtime/Toplevel.h"

namespace stage3d {

namespace {

// What the core reads of a program's usage.
void summarise(const VessikUsage& usage, ShaderUsage& summary) {
    summary = {};
    summary.programType = usage.programType;
    std::copy_n(usage.fragmentSamplers, kFragmentSamplers, summary.fragmentSamplers);
    std::copy_n(usage.vertexSamplers, kVertexSamplers, summary.vertexSamplers);
    std::copy_n(usage.attributes, kVertexStreams, summary.attributes);
    std::copy_n(usage.outputs, kRenderTargetSlots, summary.outputs);
    summary.depthOutput = usage.depthOutput;
}

// The native limits of one program; a program the native model cannot express passes.
bool withinNativeLimits(NativeShaderModel& model, const uint8_t* bytes, uint32_t length, VessikUsage& usage,
                        VessikErrorReport& report) {
    if (!model.build(usage.programType, bytes, length, usage)) return true;
    return checkNativeLimits(model.counts, &report, usage.programType == vessik::kVertexProgram);
}

}  // namespace

bool VessikProgramChecker::validateAndAnalyze(const uint8_t* fragmentBytes, uint32_t fragmentLength,
                                              const uint8_t* vertexBytes, uint32_t vertexLength,
                                              uint32_t level, uint32_t profile, Quenvar::Toplevel* toplevel,
                                              ShaderUsage& fragmentUsage, ShaderUsage& vertexUsage,
                                              ProgramCheckError& error) {
    Quenvar::AvmCore* core = toplevel ? toplevel->core() : nullptr;
    VessikErrorReport& report = error.shaderReport;
    report.init(core, true, toplevel);
    auto refuse = [&] {
        // Without a core the checks answer only false; the upload still fails.
        error.errorId =
            report.failed() ? int32_t(report.errorId) : int32_t(Stage3DErrorId::Stage3DOperationFailed);
        error.errorClass = ErrorClass::Error;
        return false;
    };
    const int profileLevel = int(level);
    auto name = [&](const char* text) { return core ? core->internConstantStringLatin1(text) : nullptr; };
    if (!validateVessikProgram(fragmentBytes, fragmentLength, false, profileLevel, &report, core,
                               name("fragment")))
        return refuse();
    if (!validateVessikProgram(vertexBytes, vertexLength, false, profileLevel, &report, core, name("vertex")))
        return refuse();
    VessikUsage fragment{};
    VessikUsage vertex{};
    computeVessikUsage(fragmentBytes, fragmentLength, fragment);
    computeVessikUsage(vertexBytes, vertexLength, vertex);
    if (!checkVessikLinkage(fragment, vertex, &report, core)) return refuse();

    const bool constrained = profile == uint32_t(Profile::BaselineConstrained);
    if (constrained || profile == uint32_t(Profile::Baseline)) {
        NativeShaderModel model(constrained, false);
        if (!withinNativeLimits(model, vertexBytes, vertexLength, vertex, report)) return refuse();
        if (!withinNativeLimits(model, fragmentBytes, fragmentLength, fragment, report)) return refuse();
    }
    summarise(fragment, fragmentUsage);
    summarise(vertex, vertexUsage);
    return true;
}

}  // namespace stage3d
