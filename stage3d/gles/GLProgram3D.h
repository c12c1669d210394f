#pragma once
// A Context3D program on OpenGL ES: the `GLSLProgram` that the Vessik-to-GLSL
// translation makes of the two Vessik programs a script uploads. Every upload discards
// the previous program first, so a failed upload leaves the program invalid. Nothing
// reaches GL before both programs passed validation (and, under the baseline profiles,
// the native shader limits).
//
// A program released while its context's GL cannot be used (a lost plane, the
// application in the background) is handed to the context, which deletes it at its
// next usable scope: GL is never called outside the shared context's lock.

#include <cstdint>
#include <memory>

#include "stage3d/GLSLProgram.h"
#include "stage3d/core/ProgramCore.h"

namespace stage3d {

class GLContext3D;

class GLProgram3D final : public ProgramCore {
public:
    explicit GLProgram3D(GLContext3D* owner);
    ~GLProgram3D() override;

    void detachContext() override;
    bool isValid() const override { return glslProgram != nullptr; }
    bool upload(const uint8_t* vertexBytes, uint32_t vertexLength, const uint8_t* fragmentBytes,
                uint32_t fragmentLength, Quenvar::Toplevel* toplevel, ProgramCheckError& error) override;

    std::unique_ptr<GLSLProgram> glslProgram;

private:
    GLContext3D* owner() const;
    bool translateAndLink(const uint8_t* vertexBytes, uint32_t vertexLength, const uint8_t* fragmentBytes,
                          uint32_t fragmentLength, std::string& log);
    void releaseProgram();
};

}  // namespace stage3d
