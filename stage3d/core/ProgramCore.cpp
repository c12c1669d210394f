#include "stage3d/core/ProgramCore.h"

#include <atomic>

#include "stage3d/core/Context3DCore.h"
#include "stage3d/core/Stage3DErrorId.h"
#include "stage3d/shaders/VessikProgramChecker.h"
#include "vm/core/AvmCore.h"
#include "vm/runtime/Toplevel.h"

namespace stage3d {

namespace {

VessikProgramChecker s_vessikChecker;
std::atomic<ProgramChecker*> s_checker{&s_vessikChecker};

// The error the core records when no shader layer is installed.
constexpr int32_t kNoChecker = Stage3DErrorId::Stage3DOperationFailed;

}  // namespace

ProgramChecker* ProgramCore::setChecker(ProgramChecker* checker) {
    return s_checker.exchange(checker);
}

bool ProgramCore::validateAndAnalyze(const uint8_t* fragmentBytes, uint32_t fragmentLength,
                                     const uint8_t* vertexBytes, uint32_t vertexLength, uint32_t level,
                                     Quenvar::Toplevel* toplevel, ProgramCheckError& error) {
    ProgramChecker* checker = s_checker.load();
    if (!checker) {
        error.errorId = kNoChecker;
        return false;
    }
    fragmentUsage = {};
    vertexUsage = {};
    const uint32_t profile = context ? context->profile() : uint32_t(Profile::BaselineExtended);
    return checker->validateAndAnalyze(fragmentBytes, fragmentLength, vertexBytes, vertexLength, level,
                                       profile, toplevel, fragmentUsage, vertexUsage, error);
}

bool ProgramCore::uploadAndBind(const uint8_t* vertexBytes, uint32_t vertexLength,
                                const uint8_t* fragmentBytes, uint32_t fragmentLength,
                                Quenvar::Toplevel* toplevel) {
    ProgramCheckError error;
    if (upload(vertexBytes, vertexLength, fragmentBytes, fragmentLength, toplevel, error)) {
        uploaded = true;
        if (context) context->refreshProgram(this);
        return true;
    }
    uploaded = false;
    raiseError(toplevel, error);
    return false;
}

void ProgramCore::raiseError(Quenvar::Toplevel* toplevel, const ProgramCheckError& error) {
    if (!toplevel || error.errorId == 0) return;
    if (error.shaderReport.failed()) {
        VessikErrorReport report = error.shaderReport;
        report.core = toplevel->core();
        report.toplevel = toplevel;
        report.raise();
    }
    Quenvar::AvmCore* core = toplevel->core();
    Quenvar::String* texts[3] = {};
    for (int i = 0; i < 3; ++i)
        if (!error.arguments[i].empty())
            texts[i] = core->newStringUTF8FromCString(error.arguments[i].c_str());
    raiseScriptError(toplevel, error.errorClass, error.errorId, texts[0], texts[1], texts[2]);
}

void ProgramCore::releaseAccounting() {
    if (!counted) return;
    if (context) context->releaseResource(uint32_t(ResourceKind::Program), 1);
    counted = false;
}

}  // namespace stage3d
