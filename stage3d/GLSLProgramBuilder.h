#pragma once
// Builds one GLSL ES program of two stages (0 vertex, 1 fragment). Each stage keeps a
// declarations text and a body text, appended to piece by piece; a stage that received
// any text is generated. `link` writes each generated stage as its declarations, the
// head of `main`, its body and the closing brace, compiles both, binds the recorded
// attribute locations, links, and then sets the recorded sampler uniforms (leaving the
// new program current). The recorded bindings and settings are cleared by every link;
// the texts only by `reset`.
//
// A failed compile or link answers null and keeps the driver's log in `lastError`.

#include <memory>
#include <string>
#include <vector>

#include "render/gpu/context/GLFunctions.h"
#include "stage3d/GLSLProgram.h"

namespace stage3d {

class GLSLProgramBuilder {
public:
    static constexpr int kVertexStage = 0;
    static constexpr int kFragmentStage = 1;
    static constexpr size_t kMaxNameLength = 63;

    explicit GLSLProgramBuilder(const render::GLFunctions& gl) : m_gl(gl) {}
    GLSLProgramBuilder(const GLSLProgramBuilder&) = delete;
    GLSLProgramBuilder& operator=(const GLSLProgramBuilder&) = delete;

    void reset();
    bool addDeclarations(int stage, const char* text);
    bool addBody(int stage, const char* text);
    void bindAttribute(GLuint index, const char* name);
    // `list` picks one of the two lists of settings; the display renderer uses 1.
    void bindSampler(GLint value, const char* name, int list);
    std::unique_ptr<GLSLProgram> link();

    // The source `link` compiles for a stage.
    std::string source(int stage) const;
    const std::string& lastError() const { return m_lastError; }

private:
    struct Stage {
        std::string declarations;
        std::string body;
        bool generated = false;
    };
    struct AttributeBinding {
        GLuint index;
        std::string name;
    };
    struct SamplerSetting {
        GLint value;
        std::string name;
    };

    GLuint compileStage(int stage);
    void applySamplerSettings(GLuint program);
    void clearRecordedLists();

    const render::GLFunctions& m_gl;
    Stage m_stages[2];
    std::vector<AttributeBinding> m_attributes;
    std::vector<SamplerSetting> m_samplers[2];
    std::string m_lastError;
};

}  // namespace stage3d
