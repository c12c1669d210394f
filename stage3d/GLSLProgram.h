#pragma once
// A linked GLSL ES program and its two shaders, owned by this object and deleted with
// it (the GL context that made them must be current then). Uniforms are set by name:
// a name that has no location in the linked program (undeclared, or optimised out by
// the driver) sets nothing and answers false, so callers may set uniforms a program
// does not use.

#include "render/gpu/context/GLFunctions.h"

namespace stage3d {

class GLSLProgram {
public:
    GLSLProgram(const render::GLFunctions& gl, GLuint program, GLuint vertexShader, GLuint fragmentShader)
        : m_gl(gl), m_program(program), m_vertexShader(vertexShader), m_fragmentShader(fragmentShader) {}
    ~GLSLProgram();
    GLSLProgram(const GLSLProgram&) = delete;
    GLSLProgram& operator=(const GLSLProgram&) = delete;

    void use() const { m_gl.glUseProgram(m_program); }

    bool setUniform1f(const char* name, GLfloat value) const;
    bool setUniform3fv(const char* name, const GLfloat* values, GLsizei count) const;
    bool setUniform4fv(const char* name, const GLfloat* values, GLsizei count) const;
    bool setUniformMatrix3fv(const char* name, const GLfloat* values, GLsizei count) const;
    bool setUniformMatrix4fv(const char* name, const GLfloat* values, GLsizei count) const;

private:
    const render::GLFunctions& m_gl;
    GLuint m_program;
    GLuint m_vertexShader;
    GLuint m_fragmentShader;
};

}  // namespace stage3d
