/*
 * Gathers shader text and binding records piece by piece and turns them into a linked program in
 * `link`. Appending only concatenates, so a mistake in the text first shows when the driver
 * compiles it. Both the success and the failure paths of `link` drop the bindings, so they must be
 * recorded again before a second link of the same text.
 */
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

void GLSLProgramBuilder::clearStages() {
    for (Stage& stage : m_stages) stage = Stage{};
}

bool GLSLProgramBuilder::appendDeclarations(int stage, const char* text) {
    if (!isStage(stage)) return true;
    m_stages[stage].declarations += text;
    // Only an empty stage changes status, so text added after `markTranslated` leaves the stage
    // translated.
    if (m_stages[stage].status == StageStatus::Empty) m_stages[stage].status = StageStatus::Written;
    return true;
}

bool GLSLProgramBuilder::appendBody(int stage, const char* text) {
    if (!isStage(stage)) return true;
    m_stages[stage].body += text;
    if (m_stages[stage].status == StageStatus::Empty) m_stages[stage].status = StageStatus::Written;
    return true;
}

void GLSLProgramBuilder::markTranslated(int stage) {
    // A stage without text also stops being empty here, so `source` then gives it a bare `main`.
    if (isStage(stage)) m_stages[stage].status = StageStatus::Translated;
}

bool GLSLProgramBuilder::addAttributeBinding(GLuint location, const char* name) {
    m_attributes.push_back(GLSLProgram::AttributeBinding{location, keptName(name)});
    return true;
}

bool GLSLProgramBuilder::addSamplerBinding(GLint unit, const char* name, int stage) {
    if (stage == kFragmentStage) m_fragmentSamplers.push_back(SamplerBinding{unit, keptName(name)});
    if (stage == kVertexStage) m_vertexSamplers.push_back(SamplerBinding{unit, keptName(name)});
    return true;
}

std::string GLSLProgramBuilder::source(int stage) const {
    const Stage& s = m_stages[stage];
    if (s.status == StageStatus::Empty) return {};
    // The parts are joined without line breaks: declarations ending in a preprocessor line must
    // bring their own newline, and a body ending in a line comment would swallow the closing
    // brace.
    return s.declarations + "void main() {\n" + s.body + "}";
}

void GLSLProgramBuilder::releaseBindings() {
    m_attributes.clear();
    m_fragmentSamplers.clear();
    m_vertexSamplers.clear();
}

// Sampler units are set by location straight from GL: their names live in the binding
// records, which go away here, so they must not become keys of the program's location
// cache (a later name at the same address would find a stale location).
std::unique_ptr<GLSLProgram> GLSLProgramBuilder::link() {
    m_lastError.clear();
    auto program = std::make_unique<GLSLProgram>(m_gl);
    bool translated = false;
    for (const Stage& stage : m_stages) translated |= stage.status == StageStatus::Translated;
    // One translated stage is enough to turn the cache off for the whole program.
    if (translated) program->setLocationCacheEnabled(false);
    program->setSources(source(kVertexStage), source(kFragmentStage));
    if (program->vertexSource().empty() && program->fragmentSource().empty()) {
        releaseBindings();
        return program;
    }
    bool linked = program->compileAndLink(m_attributes);
    if (!linked) {
        // The log is copied because the program that holds it is destroyed on return.
        m_lastError = program->log().empty() ? "link failed" : program->log();
        releaseBindings();
        return nullptr;
    }
    // `glUniform1i` writes to the current program, so this must come before the sampler loop.
    program->use();
    for (const std::vector<SamplerBinding>* list : {&m_fragmentSamplers, &m_vertexSamplers}) {
        for (const SamplerBinding& binding : *list) {
            GLint location = m_gl.glGetUniformLocation(program->program(), binding.name.c_str());
            if (location >= 0) m_gl.glUniform1i(location, binding.unit);
        }
    }
    releaseBindings();
    if (translated) program->bindVessikUniforms();
    return program;
}

}  // namespace stage3d
