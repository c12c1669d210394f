#include "stage3d/GLSLProgram.h"

namespace stage3d {

GLSLProgram::~GLSLProgram() {
    if (m_program) m_gl.glDeleteProgram(m_program);
    if (m_vertexShader) m_gl.glDeleteShader(m_vertexShader);
    if (m_fragmentShader) m_gl.glDeleteShader(m_fragmentShader);
}

bool GLSLProgram::setUniform1f(const char* name, GLfloat value) const {
    GLint location = m_gl.glGetUniformLocation(m_program, name);
    if (location < 0) return false;
    m_gl.glUniform1f(location, value);
    return true;
}

bool GLSLProgram::setUniform3fv(const char* name, const GLfloat* values, GLsizei count) const {
    GLint location = m_gl.glGetUniformLocation(m_program, name);
    if (location < 0) return false;
    m_gl.glUniform3fv(location, count, values);
    return true;
}

bool GLSLProgram::setUniform4fv(const char* name, const GLfloat* values, GLsizei count) const {
    GLint location = m_gl.glGetUniformLocation(m_program, name);
    if (location < 0) return false;
    m_gl.glUniform4fv(location, count, values);
    return true;
}

bool GLSLProgram::setUniformMatrix3fv(const char* name, const GLfloat* values, GLsizei count) const {
    GLint location = m_gl.glGetUniformLocation(m_program, name);
    if (location < 0) return false;
    m_gl.glUniformMatrix3fv(location, count, GL_FALSE, values);
    return true;
}

bool GLSLProgram::setUniformMatrix4fv(const char* name, const GLfloat* values, GLsizei count) const {
    GLint location = m_gl.glGetUniformLocation(m_program, name);
    if (location < 0) return false;
    m_gl.glUniformMatrix4fv(location, count, GL_FALSE, values);
    return true;
}

}  // namespace stage3d
