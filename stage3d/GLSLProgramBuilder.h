#pragma once
// Builds one GLSL ES program of two stages (0 vertex, 1 fragment). Each stage keeps a
// declarations text and a body text, appended to piece by piece, and a status: empty,
// written by hand, or translated from Vessik. `link` writes each stage that has text as
// its declarations, the head of `main`, its body and the closing brace, compiles and
// links them into a `GLSLProgram`, and then sets the recorded sampler units (leaving
// the new program current). Linking releases the recorded bindings; the texts stay until
// `clearStages` or `reset`, so a second link compiles the same text again.
//
// A builder with no text links to a program without GL objects. A stage that does not
// compile, or a program that does not link, answers null and keeps the driver's log in
// `lastError`.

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

    enum class StageStatus : uint32_t { Empty = 0, Written = 2, Translated = 3 };

    explicit GLSLProgramBuilder(const render::GLFunctions& gl) : m_gl(gl) {}
    GLSLProgramBuilder(const GLSLProgramBuilder&) = delete;
    GLSLProgramBuilder& operator=(const GLSLProgramBuilder&) = delete;

    void reset() { clearStages(); }
    // Empties both stages' texts and statuses; bindings and flags stay.
    void clearStages();
    // Append to a stage (0 or 1; any other stage is ignored). An empty stage becomes written.
    bool appendDeclarations(int stage, const char* text);
    bool appendBody(int stage, const char* text);
    // Names are kept to their first 63 characters.
    bool addAttributeBinding(GLuint location, const char* name);
    // `stage` 1 binds a fragment sampler, 0 a vertex sampler; any other value is dropped.
    bool addSamplerBinding(GLint unit, const char* name, int stage);
    // Marks a stage as translated from Vessik: its program reaches constants through the
    // Vessik uniform table rather than the location cache.
    void markTranslated(int stage);
    std::unique_ptr<GLSLProgram> link();

    // The source `link` compiles for a stage (empty for an empty stage).
    std::string source(int stage) const;
    StageStatus status(int stage) const { return m_stages[stage].status; }
    const std::string& lastError() const { return m_lastError; }

    // Settings a translation makes for the program it writes.
    bool constantsAsArray = false;
    bool multipleOutputs = false;
    bool normalizeWorkaround = false;

private:
    struct Stage {
        std::string declarations;
        std::string body;
        StageStatus status = StageStatus::Empty;
    };
    struct SamplerBinding {
        GLint unit;
        std::string name;
    };

    void releaseBindings();

    const render::GLFunctions& m_gl;
    Stage m_stages[2];
    std::vector<GLSLProgram::AttributeBinding> m_attributes;
    std::vector<SamplerBinding> m_fragmentSamplers;
    std::vector<SamplerBinding> m_vertexSamplers;
    std::string m_lastError;
};

}  // namespace stage3d
