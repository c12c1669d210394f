#include "tests/gpu/FakeGLDriver.h"

#include <cassert>
#include <cstdint>

namespace gputest {

FakeGLDriver* FakeGLDriver::current = nullptr;

namespace {

FakeGLDriver& driver() {
    assert(FakeGLDriver::current);
    return *FakeGLDriver::current;
}

template <typename... Args>
void record(const char* name, Args... args) {
    if (!driver().recording) return;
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

// The target, the count, then each attachment.
void GL_APIENTRY fakeInvalidate(GLenum target, GLsizei count, const GLenum* attachments) {
    record("glInvalidateFramebuffer", target, count);
    for (GLsizei i = 0; attachments && i < count; ++i)
        driver().calls.back().args.push_back(double(attachments[i]));
}

void GL_APIENTRY fakeBlit(GLint sx0, GLint sy0, GLint sx1, GLint sy1, GLint dx0, GLint dy0, GLint dx1,
                          GLint dy1, GLbitfield mask, GLenum filter) {
    record("glBlitFramebuffer", sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, filter);
}

void GL_APIENTRY fakeResolve() {
    record("glResolveMultisampleFramebuffer");
}

// Shaders and programs: names count up from 1, compiles succeed, a link fails while
// the driver's `failLinks` is set, and a uniform has a location only when listed in
// `activeUniforms`.
GLuint GL_APIENTRY fakeCreateObject() {
    record("glCreateProgram");
    return ++driver().lastObjectName;
}

GLuint GL_APIENTRY fakeCreateShader(GLenum type) {
    record("glCreateShader", type);
    return ++driver().lastObjectName;
}

void GL_APIENTRY fakeGetShaderiv(GLuint shader, GLenum name, GLint* out) {
    record("glGetShaderiv", shader, name);
    *out = name == GL_COMPILE_STATUS ? GL_TRUE : 0;
}

void GL_APIENTRY fakeGetProgramiv(GLuint program, GLenum name, GLint* out) {
    record("glGetProgramiv", program, name);
    *out = name == GL_LINK_STATUS ? (driver().failLinks ? GL_FALSE : GL_TRUE) : 0;
}

void GL_APIENTRY fakeInfoLog(GLuint, GLsizei size, GLsizei* length, GLchar* log) {
    if (length) *length = 0;
    if (size > 0) log[0] = 0;
}

GLint GL_APIENTRY fakeGetUniformLocation(GLuint program, const GLchar* name) {
    record("glGetUniformLocation", program);
    auto& active = driver().activeUniforms;
    for (size_t i = 0; i < active.size(); ++i)
        if (active[i] == name) return GLint(i);
    return -1;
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
        {"glStencilFunc", asProc(+[](GLenum f, GLint r, GLuint m) { record("glStencilFunc", f, r, m); })},
        {"glStencilOp", asProc(+[](GLenum a, GLenum b, GLenum c) { record("glStencilOp", a, b, c); })},
        {"glStencilOpSeparate", asProc(+[](GLenum face, GLenum a, GLenum b, GLenum c) {
             record("glStencilOpSeparate", face, a, b, c);
         })},
        {"glCullFace", asProc(+[](GLenum f) { record("glCullFace", f); })},
        {"glActiveTexture", asProc(+[](GLenum u) { record("glActiveTexture", u); })},
        {"glBindTexture", asProc(+[](GLenum t, GLuint n) { record("glBindTexture", t, n); })},
        {"glTexParameteri", asProc(+[](GLenum t, GLenum p, GLint v) { record("glTexParameteri", t, p, v); })},
        {"glUseProgram", asProc(+[](GLuint p) { record("glUseProgram", p); })},
        {"glBindBuffer", asProc(+[](GLenum t, GLuint n) { record("glBindBuffer", t, n); })},
        {"glDisableVertexAttribArray", asProc(+[](GLuint i) { record("glDisableVertexAttribArray", i); })},
        {"glGenFramebuffers", asProc(+[](GLsizei c, GLuint* names) {
             record("glGenFramebuffers", c);
             for (GLsizei i = 0; i < c; ++i) names[i] = ++driver().lastObjectName;
         })},
        {"glDeleteFramebuffers",
         asProc(+[](GLsizei c, const GLuint*) { record("glDeleteFramebuffers", c); })},
        {"glFramebufferRenderbuffer", asProc(+[](GLenum t, GLenum a, GLenum rt, GLuint n) {
             record("glFramebufferRenderbuffer", t, a, rt, n);
         })},
        {"glCheckFramebufferStatus", asProc(+[](GLenum t) -> GLenum {
             record("glCheckFramebufferStatus", t);
             return GL_FRAMEBUFFER_COMPLETE;
         })},
        {"glGetRenderbufferParameteriv", asProc(+[](GLenum t, GLenum p, GLint* out) {
             record("glGetRenderbufferParameteriv", t, p);
             *out = 0;
         })},
        {"glFlush", asProc(+[] { record("glFlush"); })},
        {"glGenTextures", asProc(+[](GLsizei c, GLuint* names) {
             record("glGenTextures", c);
             for (GLsizei i = 0; i < c; ++i) names[i] = ++driver().lastObjectName;
         })},
        {"glDeleteTextures", asProc(+[](GLsizei c, const GLuint*) { record("glDeleteTextures", c); })},
        {"glTexImage2D",
         asProc(+[](GLenum t, GLint l, GLint f, GLsizei w, GLsizei h, GLint b, GLenum pf, GLenum ty,
                    const void*) { record("glTexImage2D", t, l, f, w, h, b, pf, ty); })},
        {"glTexSubImage2D",
         asProc(+[](GLenum t, GLint l, GLint x, GLint y, GLsizei w, GLsizei h, GLenum pf, GLenum ty,
                    const void*) { record("glTexSubImage2D", t, l, x, y, w, h, pf, ty); })},
        {"glCompressedTexImage2D",
         asProc(+[](GLenum t, GLint l, GLenum f, GLsizei w, GLsizei h, GLint b, GLsizei n, const void*) {
             record("glCompressedTexImage2D", t, l, f, w, h, b, n);
         })},
        {"glPixelStorei", asProc(+[](GLenum p, GLint v) { record("glPixelStorei", p, v); })},
        {"glBlendFuncSeparate",
         asProc(+[](GLenum a, GLenum b, GLenum c, GLenum d) { record("glBlendFuncSeparate", a, b, c, d); })},
        {"glBlendEquationSeparate",
         asProc(+[](GLenum a, GLenum b) { record("glBlendEquationSeparate", a, b); })},
        {"glLineWidth", asProc(+[](GLfloat w) { record("glLineWidth", w); })},
        {"glCreateShader", asProc(&fakeCreateShader)},
        {"glShaderSource", asProc(+[](GLuint s, GLsizei c, const GLchar* const*, const GLint*) {
             record("glShaderSource", s, c);
         })},
        {"glCompileShader", asProc(+[](GLuint s) { record("glCompileShader", s); })},
        {"glGetShaderiv", asProc(&fakeGetShaderiv)},
        {"glGetShaderInfoLog", asProc(&fakeInfoLog)},
        {"glDeleteShader", asProc(+[](GLuint s) { record("glDeleteShader", s); })},
        {"glCreateProgram", asProc(&fakeCreateObject)},
        {"glAttachShader", asProc(+[](GLuint p, GLuint s) { record("glAttachShader", p, s); })},
        {"glDetachShader", asProc(+[](GLuint p, GLuint s) { record("glDetachShader", p, s); })},
        {"glBindAttribLocation",
         asProc(+[](GLuint p, GLuint i, const GLchar*) { record("glBindAttribLocation", p, i); })},
        {"glLinkProgram", asProc(+[](GLuint p) { record("glLinkProgram", p); })},
        {"glGetProgramiv", asProc(&fakeGetProgramiv)},
        {"glGetProgramInfoLog", asProc(&fakeInfoLog)},
        {"glDeleteProgram", asProc(+[](GLuint p) { record("glDeleteProgram", p); })},
        {"glGetUniformLocation", asProc(&fakeGetUniformLocation)},
        {"glUniform1i", asProc(+[](GLint l, GLint v) { record("glUniform1i", l, v); })},
        {"glUniform1f", asProc(+[](GLint l, GLfloat v) { record("glUniform1f", l, v); })},
        {"glUniform2f", asProc(+[](GLint l, GLfloat x, GLfloat y) { record("glUniform2f", l, x, y); })},
        {"glUniform3f",
         asProc(+[](GLint l, GLfloat x, GLfloat y, GLfloat z) { record("glUniform3f", l, x, y, z); })},
        {"glUniform1fv", asProc(+[](GLint l, GLsizei c, const GLfloat*) { record("glUniform1fv", l, c); })},
        {"glUniform2fv", asProc(+[](GLint l, GLsizei c, const GLfloat*) { record("glUniform2fv", l, c); })},
        {"glUniform3fv", asProc(+[](GLint l, GLsizei c, const GLfloat*) { record("glUniform3fv", l, c); })},
        {"glUniform4fv", asProc(+[](GLint l, GLsizei c, const GLfloat*) { record("glUniform4fv", l, c); })},
        {"glUniformMatrix3fv", asProc(+[](GLint l, GLsizei c, GLboolean t, const GLfloat*) {
             record("glUniformMatrix3fv", l, c, t);
         })},
        {"glUniformMatrix4fv", asProc(+[](GLint l, GLsizei c, GLboolean t, const GLfloat*) {
             record("glUniformMatrix4fv", l, c, t);
         })},
        {"glVertexAttribPointer",
         asProc(+[](GLuint i, GLint s, GLenum t, GLboolean n, GLsizei st, const void* p) {
             record("glVertexAttribPointer", i, s, t, n, st, double(reinterpret_cast<uintptr_t>(p)));
         })},
        {"glEnableVertexAttribArray", asProc(+[](GLuint i) { record("glEnableVertexAttribArray", i); })},
        {"glDrawArrays", asProc(+[](GLenum m, GLint f, GLsizei c) { record("glDrawArrays", m, f, c); })},
        {"glDrawElements", asProc(+[](GLenum m, GLsizei c, GLenum t, const void* p) {
             record("glDrawElements", m, c, t, double(reinterpret_cast<uintptr_t>(p)));
         })},
        {"glGenBuffers", asProc(+[](GLsizei c, GLuint* names) {
             record("glGenBuffers", c);
             for (GLsizei i = 0; i < c; ++i) names[i] = ++driver().lastObjectName;
         })},
        {"glDeleteBuffers", asProc(+[](GLsizei c, const GLuint* names) {
             for (GLsizei i = 0; i < c; ++i) record("glDeleteBuffers", names[i]);
         })},
        {"glBufferData",
         asProc(+[](GLenum t, GLsizeiptr s, const void*, GLenum u) { record("glBufferData", t, s, u); })},
        {"glFramebufferTexture2D", asProc(+[](GLenum t, GLenum a, GLenum tt, GLuint n, GLint l) {
             record("glFramebufferTexture2D", t, a, tt, n, l);
         })},
        {"glGetAttribLocation", asProc(+[](GLuint program, const GLchar* name) -> GLint {
             record("glGetAttribLocation", program);
             auto& active = driver().activeAttributes;
             for (size_t i = 0; i < active.size(); ++i)
                 if (active[i] == name) return GLint(i);
             return -1;
         })},
        {"glReadPixels", asProc(+[](GLint x, GLint y, GLsizei w, GLsizei h, GLenum f, GLenum t, void*) {
             record("glReadPixels", x, y, w, h, f, t);
         })},
        {"glCopyTexSubImage2D",
         asProc(+[](GLenum t, GLint l, GLint xo, GLint yo, GLint x, GLint y, GLsizei w, GLsizei h) {
             record("glCopyTexSubImage2D", t, l, xo, yo, x, y, w, h);
         })},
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
