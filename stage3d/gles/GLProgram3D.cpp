/*
 * Builds a linked GLSL program from two uploaded shader programs and manages its release. An
 * upload drops the old program, opens a work scope, validates both inputs, translates each stage
 * into a shared builder and links. `glslProgram` is set only by a successful link, so it alone
 * tells whether the program is valid. Release deletes within a usable scope or hands the program
 * to the context.
 */
#include "stage3d/gles/GLProgram3D.h"

#include "stage3d/GLSLProgramBuilder.h"
#include "stage3d/gles/GLContext3D.h"
#include "stage3d/shaders/ShaderErrorId.h"
#include "stage3d/shaders/VessikGLSLTranslation.h"
#include "stage3d/shaders/VessikValidation.h"
#include "vm/core/AvmCore.h"
#include "vm/runtime/Toplevel.h"

namespace stage3d {

GLProgram3D::GLProgram3D(GLContext3D* owner) : ProgramCore(owner) {
    counted = true;
}

// This may follow `detachContext`; the release then finds no program and returns at once.
GLProgram3D::~GLProgram3D() {
    releaseAccounting();
    releaseProgram();
}

GLContext3D* GLProgram3D::owner() const {
    return static_cast<GLContext3D*>(context);
}

void GLProgram3D::detachContext() {
    releaseAccounting();
    // Must run before the base class detaches, because deleting or retiring the program needs the
    // context.
    releaseProgram();
    ProgramCore::detachContext();
}

void GLProgram3D::releaseProgram() {
    if (!glslProgram) return;
    GLContext3D* gl = owner();
    if (!gl) {
        // Detaching released it while the context was there; nothing is left to reach GL.
        glslProgram.reset();
        return;
    }
    GLContext3D::WorkScope scope(*gl, false);
    if (scope.usable()) {
        gl->surface()->ensureReady();
        glslProgram.reset();
    } else {
        // The move leaves `glslProgram` null, so the program reads as invalid at once, although
        // its GL object still awaits deletion.
        gl->retireProgram(std::move(glslProgram));
    }
}

// The translation sees the device as the shared context reports it: vendor and renderer
// (for the workarounds), the GLSL ES generation and whether compressed textures with
// alpha come as two textures.
bool GLProgram3D::translateAndLink(const uint8_t* vertexBytes, uint32_t vertexLength,
                                   const uint8_t* fragmentBytes, uint32_t fragmentLength, std::string& log) {
    // The caller must have a context and hold a usable scope, since GL is queried right away.
    GLContext3D& gl = *owner();
    GLSLProgramBuilder builder(gl.gl());
    builder.reset();
    VessikTranslationTarget target;
    target.vendor = reinterpret_cast<const char*>(gl.gl().glGetString(GL_VENDOR));
    target.renderer = reinterpret_cast<const char*>(gl.gl().glGetString(GL_RENDERER));
    target.glslLevel = int(gl.surface()->glMajorVersion());
    target.separateAlpha = (gl.supportedCompressedEncodings() & CompressedEncoding::kEtc1Alpha) != 0;
    const struct {
        uint8_t type;
        const uint8_t* bytes;
        uint32_t length;
    } stages[] = {{0, vertexBytes, vertexLength}, {1, fragmentBytes, fragmentLength}};
    // Both stages feed the same builder, vertex as type 0 and fragment as type 1. A failed
    // translation returns before linking, with `log` still empty.
    for (const auto& stage : stages) {
        VessikUsage usage;
        computeVessikUsage(stage.bytes, stage.length, usage);
        VessikShaderText text;
        if (!translateVessikToGLSL(stage.type, stage.bytes, stage.length, usage, target, text)) return false;
        text.applyTo(builder, stage.type);
    }
    glslProgram = builder.link();
    if (!glslProgram) log = builder.lastError();
    return glslProgram != nullptr;
}

bool GLProgram3D::upload(const uint8_t* vertexBytes, uint32_t vertexLength, const uint8_t* fragmentBytes,
                         uint32_t fragmentLength, Quenvar::Toplevel* toplevel, ProgramCheckError& error) {
    // Comes before every check, so even an upload without a context or usable scope discards the
    // old program. The scope it opens is closed again before the one below.
    releaseProgram();
    GLContext3D* gl = owner();
    if (!gl) return false;
    GLContext3D::WorkScope scope(*gl);
    if (!scope.usable()) return false;
    // The cache must no longer name a program from before this upload, or a later bind could be
    // skipped.
    gl->stateCache().program = 0;
    // The fragment program comes first in this call, the reverse of this method's own order.
    if (!validateAndAnalyze(fragmentBytes, fragmentLength, vertexBytes, vertexLength,
                            gl->shaderValidationLevel(), toplevel, error))
        return false;
    std::string log;
    if (translateAndLink(vertexBytes, vertexLength, fragmentBytes, fragmentLength, log)) return true;
    // Without a toplevel there is no core to build the message string, so failure is told by the
    // return value alone.
    if (toplevel) {
        Quenvar::AvmCore* core = toplevel->core();
        error.errorId = int32_t(ShaderErrorId::NativeShaderCompilationFailed);
        error.shaderReport.init(core, true, toplevel);
        error.shaderReport.setArgumentError(ShaderErrorId::NativeShaderCompilationFailed,
                                            core->newStringUTF8FromCString(log.c_str()));
    }
    return false;
}

}  // namespace stage3d
