#include "stage3d/GLSLProgramBuilder.h"

namespace stage3d {

namespace {

std::string keptName(const char* name) {
    std::string kept(name);
    if (kept.size() > GLSLProgramBuilder::kMaxNameLength) kept.resize(GLSLProgramBuilder::kMaxNameLength);
    return kept;
}

bool isStage(int stage) {
    return stage == GLSLProgramBuilder::kVertexStage || stage == GLSLProgramBuilder::kFragmentStage;
}

}  // namespace

void GLSLProgramBuilder::reset() {
    for (Stage& stage : m_stages) stage = Stage{};
    clearRecordedLists();
    m_lastError.clear();
}

bool GLSLProgramBuilder::addDeclarations(int stage, const char* text) {
    if (!isStage(stage)) return true;
    m_stages[stage].declarations += text;
    m_stages[stage].generated = true;
    return true;
}

bool GLSLProgramBuilder::addBody(int stage, const char* text) {
    if (!isStage(stage)) return true;
    m_stages[stage].body += text;
    m_stages[stage].generated = true;
    return true;
}

void GLSLProgramBuilder::bindAttribute(GLuint index, const char* name) {
    m_attributes.push_back(AttributeBinding{index, keptName(name)});
}

void GLSLProgramBuilder::bindSampler(GLint value, const char* name, int list) {
    m_samplers[list == 0 ? 0 : 1].push_back(SamplerSetting{value, keptName(name)});
}

std::string GLSLProgramBuilder::source(int stage) const {
    const Stage& s = m_stages[stage];
    return s.declarations + "void main() {\n" + s.body + "}";
}

void GLSLProgramBuilder::clearRecordedLists() {
    m_attributes.clear();
    m_samplers[0].clear();
    m_samplers[1].clear();
}

// Compiles one generated stage; 0 (with the driver's log kept) when the stage was never
// generated or does not compile.
GLuint GLSLProgramBuilder::compileStage(int stage) {
    if (!m_stages[stage].generated) {
        m_lastError = stage == kVertexStage ? "no vertex stage" : "no fragment stage";
        return 0;
    }
    GLuint shader = m_gl.glCreateShader(stage == kVertexStage ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    if (!shader) return 0;
    std::string text = source(stage);
    const GLchar* texts[] = {text.c_str()};
    m_gl.glShaderSource(shader, 1, texts, nullptr);
    m_gl.glCompileShader(shader);
    GLint compiled = GL_FALSE;
    m_gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_TRUE) return shader;
    char log[1024] = {};
    GLsizei length = 0;
    m_gl.glGetShaderInfoLog(shader, GLsizei(sizeof log), &length, log);
    m_lastError = log[0] ? log : "compile failed";
    m_gl.glDeleteShader(shader);
    return 0;
}

void GLSLProgramBuilder::applySamplerSettings(GLuint program) {
    bool any = !m_samplers[0].empty() || !m_samplers[1].empty();
    if (!any) return;
    m_gl.glUseProgram(program);
    for (const std::vector<SamplerSetting>& list : m_samplers) {
        for (const SamplerSetting& setting : list) {
            GLint location = m_gl.glGetUniformLocation(program, setting.name.c_str());
            if (location >= 0) m_gl.glUniform1i(location, setting.value);
        }
    }
}

std::unique_ptr<GLSLProgram> GLSLProgramBuilder::link() {
    m_lastError.clear();
    GLuint vertexShader = compileStage(kVertexStage);
    GLuint fragmentShader = vertexShader ? compileStage(kFragmentStage) : 0;
    GLuint program = fragmentShader ? m_gl.glCreateProgram() : 0;
    if (!program) {
        if (vertexShader) m_gl.glDeleteShader(vertexShader);
        if (fragmentShader) m_gl.glDeleteShader(fragmentShader);
        clearRecordedLists();
        return nullptr;
    }
    // The program object owns the names from here on, also when the link fails.
    auto linked = std::make_unique<GLSLProgram>(m_gl, program, vertexShader, fragmentShader);
    m_gl.glAttachShader(program, vertexShader);
    m_gl.glAttachShader(program, fragmentShader);
    for (const AttributeBinding& binding : m_attributes)
        m_gl.glBindAttribLocation(program, binding.index, binding.name.c_str());
    m_gl.glLinkProgram(program);
    GLint status = GL_FALSE;
    m_gl.glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status != GL_TRUE) {
        char log[1024] = {};
        GLsizei length = 0;
        m_gl.glGetProgramInfoLog(program, GLsizei(sizeof log), &length, log);
        m_lastError = log[0] ? log : "link failed";
        clearRecordedLists();
        return nullptr;
    }
    applySamplerSettings(program);
    clearRecordedLists();
    return linked;
}

}  // namespace stage3d
