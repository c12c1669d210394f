#pragma once
// A linked GLSL ES program and its two shaders, owned by this object and deleted with
// it (the GL context that made them must be current then). Uniforms are set by name:
// a name that has no location in the linked program (undeclared, or optimised out by
// the driver) sets nothing and answers false, so callers may set uniforms a program
// does not use.
//
// Locations found by name are kept in a cache of at most 64 entries sorted by the
// address of the name, not its text: callers pass the same string constant for the
// same uniform every frame, so a lookup is a bisection over pointers that never touches
// GL. Negative locations are never cached. Programs translated from Vessik turn the
// cache off (their names are formatted at run time) and reach their constants through
// the `VessikUniformTable` instead, indexed by register number.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/gpu/context/GLFunctions.h"

namespace stage3d {

// The uniform locations of a program translated from Vessik, by constant register.
struct VessikUniformTable {
    static constexpr int kFragmentConstants = 200;
    static constexpr int kVertexConstants = 250;

    // Location of the vertex constant array "vcarrr", -1 when the program has none.
    int32_t vertexConstantArray = -1;
    // Highest fragment constant index that has a location, -1 when none.
    int32_t highestFragmentConstant = -1;
    std::array<int32_t, kFragmentConstants> fragmentConstants{};
    int32_t highestVertexConstant = -1;
    std::array<int32_t, kVertexConstants> vertexConstants{};
    int32_t yFlip = -1;
};

class GLSLProgram {
public:
    static constexpr int kLocationCacheCapacity = 64;

    // The last constant values uploaded, kept for the Stage3D backend so that it can skip
    // unchanged uploads: fragment constants, vertex constants, then "yflip".
    struct ConstantValues {
        float fragment[VessikUniformTable::kFragmentConstants][4] = {};
        float vertex[VessikUniformTable::kVertexConstants][4] = {};
        float yFlip = 0;
    };

    // Takes ownership of the GL names (0 = none).
    GLSLProgram(const render::GLFunctions& gl, GLuint program, GLuint vertexShader, GLuint fragmentShader)
        : m_gl(gl), m_program(program), m_vertexShader(vertexShader), m_fragmentShader(fragmentShader) {}
    // A program with no GL objects yet, for `compileAndLink`.
    explicit GLSLProgram(const render::GLFunctions& gl) : GLSLProgram(gl, 0, 0, 0) {}
    ~GLSLProgram();
    GLSLProgram(const GLSLProgram&) = delete;
    GLSLProgram& operator=(const GLSLProgram&) = delete;

    struct AttributeBinding {
        GLuint location;
        std::string name;
    };
    // Compiles the fragment then the vertex source (each when not empty), binds the
    // attribute locations and links. True when linked; a shader that does not compile is
    // deleted and left out, and its driver log kept in `log`.
    bool compileAndLink(const std::vector<AttributeBinding>& attributes);
    void setSources(std::string vertexSource, std::string fragmentSource);

    bool use() const;
    bool unuse() const;

    bool setUniform1f(const char* name, GLfloat x);
    bool setUniform2f(const char* name, GLfloat x, GLfloat y);
    bool setUniform3f(const char* name, GLfloat x, GLfloat y, GLfloat z);
    bool setUniform1i(const char* name, GLint value);
    bool setUniform1fv(const char* name, const GLfloat* values, GLsizei count);
    bool setUniform2fv(const char* name, const GLfloat* values, GLsizei count);
    bool setUniform3fv(const char* name, const GLfloat* values, GLsizei count);
    bool setUniform4fv(const char* name, const GLfloat* values, GLsizei count);
    // Each byte times 1/255.
    bool setUniformColor(const char* name, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
    bool setUniformMatrix3fv(const char* name, const GLfloat* values, GLsizei count);
    bool setUniformMatrix4fv(const char* name, const GLfloat* values, GLsizei count);
    // Asks GL, bypassing the cache.
    bool hasUniform(const char* name) const;

    // The location of `name`, through the cache.
    GLint uniformLocation(const char* name);
    // Disabling also empties the cache.
    void setLocationCacheEnabled(bool enabled);
    int locationCacheCount() const { return int(m_locationCache.size()); }

    // Fills the Vessik uniform table from the linked program, straight from GL.
    void bindVessikUniforms();
    const VessikUniformTable* vessikUniforms() const { return m_vessikUniforms.get(); }

    // "fc<index>" or "vc<index>" in a buffer shared by all programs, valid until the next call.
    static const char* constantRegisterName(bool fragment, int index);

    ConstantValues& constantValues() { return *m_constantValues; }
    GLuint program() const { return m_program; }
    GLuint vertexShader() const { return m_vertexShader; }
    GLuint fragmentShader() const { return m_fragmentShader; }
    const std::string& vertexSource() const { return m_vertexSource; }
    const std::string& fragmentSource() const { return m_fragmentSource; }
    const std::string& log() const { return m_log; }

private:
    struct CachedLocation {
        const char* name;
        GLint location;
    };

    GLuint compileShader(GLenum type, const std::string& text);

    const render::GLFunctions& m_gl;
    std::unique_ptr<ConstantValues> m_constantValues = std::make_unique<ConstantValues>();
    std::vector<CachedLocation> m_locationCache;
    bool m_cacheDisabled = false;
    GLuint m_program;
    GLuint m_vertexShader;
    GLuint m_fragmentShader;
    std::string m_vertexSource;
    std::string m_fragmentSource;
    std::unique_ptr<VessikUniformTable> m_vessikUniforms;
    std::string m_log;
};

}  // namespace stage3d
