#include "stage3d/GLSLProgram.h"

namespace stage3d {

namespace {

// Calls `set` with the uniform's location; false, and nothing set, when the name has
// none in the program.
template <typename Setter>
bool setAtLocation(const render::GLFunctions& gl, GLuint program, const char* name, Setter set) {
    GLint location = gl.glGetUniformLocation(program, name);
    if (location < 0) return false;
    set(location);
    return true;
}

}  // namespace

GLSLProgram::~GLSLProgram() {
    if (m_program) m_gl.glDeleteProgram(m_program);
    if (m_vertexShader) m_gl.glDeleteShader(m_vertexShader);
    if (m_fragmentShader) m_gl.glDeleteShader(m_fragmentShader);
}

bool GLSLProgram::setUniform1f(const char* name, GLfloat value) const {
    return setAtLocation(m_gl, m_program, name, [&](GLint at) { m_gl.glUniform1f(at, value); });
}

bool GLSLProgram::setUniform3fv(const char* name, const GLfloat* values, GLsizei count) const {
    return setAtLocation(m_gl, m_program, name, [&](GLint at) { m_gl.glUniform3fv(at, count, values); });
}

bool GLSLProgram::setUniform4fv(const char* name, const GLfloat* values, GLsizei count) const {
    return setAtLocation(m_gl, m_program, name, [&](GLint at) { m_gl.glUniform4fv(at, count, values); });
}

bool GLSLProgram::setUniformMatrix3fv(const char* name, const GLfloat* values, GLsizei count) const {
    return setAtLocation(m_gl, m_program, name,
                         [&](GLint at) { m_gl.glUniformMatrix3fv(at, count, GL_FALSE, values); });
}

bool GLSLProgram::setUniformMatrix4fv(const char* name, const GLfloat* values, GLsizei count) const {
    return setAtLocation(m_gl, m_program, name,
                         [&](GLint at) { m_gl.glUniformMatrix4fv(at, count, GL_FALSE, values); });
}

}  // namespace stage3d
