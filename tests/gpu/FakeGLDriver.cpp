#include "tests/gpu/FakeGLDriver.h"

#include <cassert>

namespace gputest {

FakeGLDriver* FakeGLDriver::current = nullptr;

namespace {

FakeGLDriver& driver() {
    assert(FakeGLDriver::current);
    return *FakeGLDriver::current;
}

template <typename... Args>
void record(const char* name, Args... args) {
    driver().calls.push_back(GLCall{name, {double(args)...}});
}

const GLubyte* GL_APIENTRY fakeGetString(GLenum name) {
    record("glGetString", name);
    FakeGLDriver& d = driver();
    const std::string* text = name == GL_VERSION      ? &d.version
                              : name == GL_VENDOR     ? &d.vendor
                              : name == GL_RENDERER   ? &d.renderer
                              : name == GL_EXTENSIONS ? (d.noExtensionString ? nullptr : &d.extensions)
                                                      : nullptr;
    return text ? reinterpret_cast<const GLubyte*>(text->c_str()) : nullptr;
}

void GL_APIENTRY fakeGetIntegerv(GLenum name, GLint* out) {
    record("glGetIntegerv", name);
    auto found = driver().integers.find(name);
    if (found == driver().integers.end()) {
        *out = 0;
        return;
    }
    for (size_t i = 0; i < found->second.size(); ++i) out[i] = found->second[i];
}

GLenum GL_APIENTRY fakeGetError() {
    record("glGetError");
    auto& errors = driver().pendingErrors;
    if (errors.empty()) return driver().stuckError;
    GLenum error = errors.front();
    errors.erase(errors.begin());
    return error;
}

void GL_APIENTRY fakeGenRenderbuffers(GLsizei count, GLuint* names) {
    record("glGenRenderbuffers", count);
    for (GLsizei i = 0; i < count; ++i) names[i] = GLuint(100 + i);
}

void GL_APIENTRY fakeStorageMultisample(GLenum target, GLsizei samples, GLenum format, GLsizei w, GLsizei h) {
    record("glRenderbufferStorageMultisample", target, samples, format, w, h);
    if (driver().refusedSampleCounts.count(samples)) driver().pendingErrors.push_back(GL_INVALID_OPERATION);
}

void GL_APIENTRY fakeStorageCoverage(GLenum target, GLsizei coverage, GLsizei color, GLenum format, GLsizei w,
                                     GLsizei h) {
    record("glRenderbufferStorageMultisampleCoverage", target, coverage, color, format, w, h);
}

void GL_APIENTRY fakeInvalidate(GLenum target, GLsizei count, const GLenum*) {
    record("glInvalidateFramebuffer", target, count);
}

void GL_APIENTRY fakeBlit(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum) {
    record("glBlitFramebuffer");
}

void GL_APIENTRY fakeResolve() {
    record("glResolveMultisampleFramebuffer");
}

using Proc = render::GLContext::GLProc;

template <typename F>
Proc asProc(F function) {
    return reinterpret_cast<Proc>(function);
}

std::map<std::string, Proc> entryPoints() {
    std::map<std::string, Proc> table{
        {"glGetString", asProc(&fakeGetString)},
        {"glGetIntegerv", asProc(&fakeGetIntegerv)},
        {"glGetError", asProc(&fakeGetError)},
        {"glGenRenderbuffers", asProc(&fakeGenRenderbuffers)},
        {"glBindRenderbuffer", asProc(+[](GLenum t, GLuint n) { record("glBindRenderbuffer", t, n); })},
        {"glRenderbufferStorage", asProc(+[](GLenum t, GLenum f, GLsizei w, GLsizei h) {
             record("glRenderbufferStorage", t, f, w, h);
         })},
        {"glDeleteRenderbuffers",
         asProc(+[](GLsizei c, const GLuint*) { record("glDeleteRenderbuffers", c); })},
        {"glBindFramebuffer", asProc(+[](GLenum t, GLuint n) { record("glBindFramebuffer", t, n); })},
        {"glViewport",
         asProc(+[](GLint x, GLint y, GLsizei w, GLsizei h) { record("glViewport", x, y, w, h); })},
        {"glScissor",
         asProc(+[](GLint x, GLint y, GLsizei w, GLsizei h) { record("glScissor", x, y, w, h); })},
        {"glEnable", asProc(+[](GLenum c) { record("glEnable", c); })},
        {"glDisable", asProc(+[](GLenum c) { record("glDisable", c); })},
        {"glColorMask", asProc(+[](GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
             record("glColorMask", r, g, b, a);
         })},
        {"glClearColor",
         asProc(+[](GLfloat r, GLfloat g, GLfloat b, GLfloat a) { record("glClearColor", r, g, b, a); })},
        {"glClear", asProc(+[](GLbitfield m) { record("glClear", m); })},
        {"glClearDepthf", asProc(+[](GLfloat d) { record("glClearDepthf", d); })},
        {"glClearStencil", asProc(+[](GLint s) { record("glClearStencil", s); })},
        {"glDepthFunc", asProc(+[](GLenum f) { record("glDepthFunc", f); })},
        {"glDepthMask", asProc(+[](GLboolean m) { record("glDepthMask", m); })},
        {"glStencilMask", asProc(+[](GLuint m) { record("glStencilMask", m); })},
        {"glCullFace", asProc(+[](GLenum f) { record("glCullFace", f); })},
        {"glActiveTexture", asProc(+[](GLenum u) { record("glActiveTexture", u); })},
        {"glBindTexture", asProc(+[](GLenum t, GLuint n) { record("glBindTexture", t, n); })},
        {"glTexParameteri", asProc(+[](GLenum t, GLenum p, GLint v) { record("glTexParameteri", t, p, v); })},
        {"glUseProgram", asProc(+[](GLuint p) { record("glUseProgram", p); })},
        {"glBindBuffer", asProc(+[](GLenum t, GLuint n) { record("glBindBuffer", t, n); })},
        {"glDisableVertexAttribArray", asProc(+[](GLuint i) { record("glDisableVertexAttribArray", i); })},
    };
    for (const char* suffix : {"", "ARB", "OES", "EXT", "NV", "APPLE"}) {
        std::string s = suffix;
        table["glRenderbufferStorageMultisample" + s] = asProc(&fakeStorageMultisample);
        table["glRenderbufferStorageMultisampleCoverage" + s] = asProc(&fakeStorageCoverage);
        table["glBlitFramebuffer" + s] = asProc(&fakeBlit);
        table["glDiscardFramebuffer" + s] = asProc(&fakeInvalidate);
    }
    table["glInvalidateFramebuffer"] = asProc(&fakeInvalidate);
    table["glResolveMultisampleFramebufferAPPLE"] = asProc(&fakeResolve);
    return table;
}

}  // namespace

FakeGLDriver::FakeGLDriver() {
    integers[GL_MAX_TEXTURE_SIZE] = {4096};
    integers[GL_MAX_RENDERBUFFER_SIZE] = {4096};
    integers[GL_MAX_VERTEX_ATTRIBS] = {8};
    current = this;
}

FakeGLDriver::~FakeGLDriver() {
    if (current == this) current = nullptr;
}

render::GLContext::GLProc FakeGLDriver::procAddress(const char* name) const {
    static const std::map<std::string, Proc> table = entryPoints();
    if (missing.count(name)) return nullptr;
    auto found = table.find(name);
    return found == table.end() ? nullptr : found->second;
}

size_t FakeGLDriver::countOf(const std::string& name) const {
    size_t count = 0;
    for (const GLCall& call : calls) count += call.name == name;
    return count;
}

std::vector<std::string> FakeGLDriver::namesSince(size_t start) const {
    std::vector<std::string> names;
    for (size_t i = start; i < calls.size(); ++i) names.push_back(calls[i].name);
    return names;
}

}  // namespace gputest
