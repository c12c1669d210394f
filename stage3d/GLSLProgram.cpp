/*
 * Turns GLSL source texts into a linked OpenGL program and sets its uniforms by name. setSources
 * stores the texts, and compileAndLink makes the GL objects that the destructor later frees; m_log
 * carries the failure text between the steps and decides the answer. The uniform setters find a
 * location through a small sorted cache and do nothing for names GL does not know. They act on the
 * program currently in use, so use() has to come first. bindVessikUniforms fills a separate table
 * of locations and bypasses the cache.
 */
#include "stage3d/GLSLProgram.h"

#include <algorithm>
#include <cstdio>

namespace stage3d {

// Needs the GL context of m_gl to be current. Shaders are detached first, because GL keeps a
// deleted shader alive while it is attached to a program.
GLSLProgram::~GLSLProgram() {
    for (GLuint shader : {m_vertexShader, m_fragmentShader}) {
        if (!shader) continue;
        if (m_program) m_gl.glDetachShader(m_program, shader);
        m_gl.glDeleteShader(shader);
    }
    if (m_program) m_gl.glDeleteProgram(m_program);
}

void GLSLProgram::setSources(std::string vertexSource, std::string fragmentSource) {
    m_vertexSource = std::move(vertexSource);
    m_fragmentSource = std::move(fragmentSource);
}

// GL is handed the text without its trailing NULs; a shader that does not compile is
// deleted and answers 0.
GLuint GLSLProgram::compileShader(GLenum type, const std::string& text) {
    GLuint shader = m_gl.glCreateShader(type);
    if (!shader) return 0;
    // An explicit length goes to GL, so a text of "abc" plus two NULs, size 5, is passed with
    // length 3.
    size_t length = text.size();
    while (length && text[length - 1] == '\0') --length;
    const GLchar* texts[] = {text.data()};
    const GLint lengths[] = {GLint(length)};
    m_gl.glShaderSource(shader, 1, texts, lengths);
    m_gl.glCompileShader(shader);
    GLint compiled = GL_FALSE;
    m_gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled) return shader;
    char driverLog[1024] = {};
    GLsizei logLength = 0;
    m_gl.glGetShaderInfoLog(shader, GLsizei(sizeof driverLog), &logLength, driverLog);
    // The fallback text keeps m_log non-empty when the driver says nothing, since compileAndLink
    // reads an empty log as success.
    m_log = driverLog[0] ? driverLog : "compile failed";
    m_gl.glDeleteShader(shader);
    return 0;
}

bool GLSLProgram::compileAndLink(const std::vector<AttributeBinding>& attributes) {
    if (!m_fragmentSource.empty()) m_fragmentShader = compileShader(GL_FRAGMENT_SHADER, m_fragmentSource);
    if (!m_vertexSource.empty()) m_vertexShader = compileShader(GL_VERTEX_SHADER, m_vertexSource);
    // With no shader at all, no program is made: the answer is true if there was no source to
    // compile and false if a compile left its text in m_log.
    if (!m_vertexShader && !m_fragmentShader) return m_log.empty();
    m_program = m_gl.glCreateProgram();
    if (!m_program) return false;
    if (m_vertexShader) m_gl.glAttachShader(m_program, m_vertexShader);
    if (m_fragmentShader) m_gl.glAttachShader(m_program, m_fragmentShader);
    // Attribute locations take effect only at the next link, so they are bound before
    // glLinkProgram.
    for (const AttributeBinding& binding : attributes)
        m_gl.glBindAttribLocation(m_program, binding.location, binding.name.c_str());
    m_gl.glLinkProgram(m_program);
    GLint status = GL_FALSE;
    m_gl.glGetProgramiv(m_program, GL_LINK_STATUS, &status);
    // When one shader failed to compile, the other is still linked alone; the log then makes the
    // answer false although the link succeeded.
    if (status) return m_log.empty();
    char driverLog[1024] = {};
    GLsizei logLength = 0;
    m_gl.glGetProgramInfoLog(m_program, GLsizei(sizeof driverLog), &logLength, driverLog);
    m_log = driverLog[0] ? driverLog : "link failed";
    return false;
}

bool GLSLProgram::use() const {
    m_gl.glUseProgram(m_program);
    return true;
}

bool GLSLProgram::unuse() const {
    m_gl.glUseProgram(0);
    return true;
}

GLint GLSLProgram::uniformLocation(const char* name) {
    auto byName = [](const CachedLocation& entry, const char* key) { return std::less<>()(entry.name, key); };
    // The cache is kept sorted by name. The position found here is also where a new entry belongs,
    // so inserting at it preserves the order the search depends on.
    auto at = std::lower_bound(m_locationCache.begin(), m_locationCache.end(), name, byName);
    if (at != m_locationCache.end() && at->name == name) return at->location;
    GLint location = m_gl.glGetUniformLocation(m_program, name);
    // Misses are not cached, so an unknown name asks GL on every call. Once the cache is full,
    // further names are also looked up each time.
    if (location >= 0 && !m_cacheDisabled && m_locationCache.size() < kLocationCacheCapacity)
        m_locationCache.insert(at, CachedLocation{name, location});
    return location;
}

void GLSLProgram::setLocationCacheEnabled(bool enabled) {
    m_cacheDisabled = !enabled;
    // Disabling drops the stored entries, so enabling again starts from an empty cache.
    if (!enabled) m_locationCache.clear();
}

bool GLSLProgram::hasUniform(const char* name) const {
    return m_program && m_gl.glGetUniformLocation(m_program, name) >= 0;
}

namespace {

// Calls `set` with the uniform's location; false, and nothing set, when it has none.
template <typename Setter>
bool setAt(GLint location, Setter set) {
    // Location 0 is valid; GL answers -1 for a name that is no active uniform.
    if (location < 0) return false;
    set(location);
    return true;
}

}  // namespace

bool GLSLProgram::setUniform1f(const char* name, GLfloat x) {
    return setAt(uniformLocation(name), [&](GLint at) { m_gl.glUniform1f(at, x); });
}

bool GLSLProgram::setUniform2f(const char* name, GLfloat x, GLfloat y) {
    return setAt(uniformLocation(name), [&](GLint at) { m_gl.glUniform2f(at, x, y); });
}

bool GLSLProgram::setUniform3f(const char* name, GLfloat x, GLfloat y, GLfloat z) {
    return setAt(uniformLocation(name), [&](GLint at) { m_gl.glUniform3f(at, x, y, z); });
}

bool GLSLProgram::setUniform1i(const char* name, GLint value) {
    return setAt(uniformLocation(name), [&](GLint at) { m_gl.glUniform1i(at, value); });
}

bool GLSLProgram::setUniform1fv(const char* name, const GLfloat* values, GLsizei count) {
    return setAt(uniformLocation(name), [&](GLint at) { m_gl.glUniform1fv(at, count, values); });
}

bool GLSLProgram::setUniform2fv(const char* name, const GLfloat* values, GLsizei count) {
    return setAt(uniformLocation(name), [&](GLint at) { m_gl.glUniform2fv(at, count, values); });
}

bool GLSLProgram::setUniform3fv(const char* name, const GLfloat* values, GLsizei count) {
    return setAt(uniformLocation(name), [&](GLint at) { m_gl.glUniform3fv(at, count, values); });
}

// count is a number of vectors, not of floats: a count of 2 reads 8 values.
bool GLSLProgram::setUniform4fv(const char* name, const GLfloat* values, GLsizei count) {
    return setAt(uniformLocation(name), [&](GLint at) { m_gl.glUniform4fv(at, count, values); });
}

bool GLSLProgram::setUniformColor(const char* name, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
    // Maps a byte to the range 0 to 1: 255 becomes 1.0 and 51 becomes about 0.2.
    constexpr float kScale = 1.0f / 255.0f;
    const GLfloat color[4] = {red * kScale, green * kScale, blue * kScale, alpha * kScale};
    return setUniform4fv(name, color, 1);
}

bool GLSLProgram::setUniformMatrix3fv(const char* name, const GLfloat* values, GLsizei count) {
    // GL_FALSE means no transposing, so the values must be in column-major order.
    return setAt(uniformLocation(name),
                 [&](GLint at) { m_gl.glUniformMatrix3fv(at, count, GL_FALSE, values); });
}

bool GLSLProgram::setUniformMatrix4fv(const char* name, const GLfloat* values, GLsizei count) {
    return setAt(uniformLocation(name),
                 [&](GLint at) { m_gl.glUniformMatrix4fv(at, count, GL_FALSE, values); });
}

// Run after linking a translated program. The vertex constants are the elements of
// "vcarrr" when the program declares that array (indirect addressing), else single
// uniforms. Every query goes straight to GL.
void GLSLProgram::bindVessikUniforms() {
    if (!m_vessikUniforms) m_vessikUniforms = std::make_unique<VessikUniformTable>();
    VessikUniformTable& table = *m_vessikUniforms;
    char name[32];
    m_gl.glGetUniformLocation(m_program, "vcarrr[5]");
    table.vertexConstantArray = m_gl.glGetUniformLocation(m_program, "vcarrr");
    // The highest index stays -1 when no constant is active. With only fc0 and fc3 active it ends
    // as 3, and entries 1 and 2 hold -1, so a user of the range must still check each location.
    table.highestFragmentConstant = -1;
    for (int i = 0; i < VessikUniformTable::kFragmentConstants; ++i) {
        std::snprintf(name, sizeof name, "fc%d", i);
        table.fragmentConstants[i] = m_gl.glGetUniformLocation(m_program, name);
        if (table.fragmentConstants[i] != -1) table.highestFragmentConstant = i;
    }
    table.highestVertexConstant = -1;
    for (int i = 0; i < VessikUniformTable::kVertexConstants; ++i) {
        if (table.vertexConstantArray != -1)
            std::snprintf(name, sizeof name, "vcarrr[%d]", i);
        else
            std::snprintf(name, sizeof name, "vc%d", i);
        table.vertexConstants[i] = m_gl.glGetUniformLocation(m_program, name);
        if (table.vertexConstants[i] != -1) table.highestVertexConstant = i;
    }
    table.yFlip = m_gl.glGetUniformLocation(m_program, "yflip");
}

// Gives "fc3" for fragment constant 3 and "vc3" for the vertex one. The text lives in one static
// buffer that the next call overwrites, so copy it before asking for another name, and do not call
// this from several threads at once.
const char* GLSLProgram::constantRegisterName(bool fragment, int index) {
    static char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%cc%d", fragment ? 'f' : 'v', index);
    return buffer;
}

}  // namespace stage3d
