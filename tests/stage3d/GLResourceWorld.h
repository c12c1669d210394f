/*
 * Gives texture and render target tests a live GL context by standing in for the plane and for the
 * Context3D that own such resources. The fixture makes the EGL context current, resolves the GL
 * entries, then builds the surface and, over it, the owner, whose constructor sets up the device.
 * Textures made through the owner are registered with its core and see its state through public
 * fields, which tests read and overwrite directly to watch what an upload does. The texel readers
 * call GL without going through the owner, so they put its framebuffer record back in step
 * afterwards. Teardown runs the other way round, owner first.
 */
#pragma once
// The GL textures and render targets of Stage3D on a headless Mesa context: an owner that
// is a Context3D core with a plain GL state cache, a plane surface over the context that
// can be lost or made to need power-of-two sizes, and readers that fetch a texture's
// texels back through a framebuffer or a texel-fetching draw.

#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "render/gpu/context/DisplayGPULock.h"
#include "render/gpu/context/GLFunctions.h"
#include "render/gpu/context/Stage3DSurface.h"
#include "stage3d/core/BufferCores.h"
#include "stage3d/core/Context3DCore.h"
#include "stage3d/core/ProgramCore.h"
#include "stage3d/gles/GLCubeTexture.h"
#include "stage3d/gles/GLDeviceCapabilities.h"
#include "stage3d/gles/GLRectangleTexture.h"
#include "stage3d/gles/GLRenderTarget.h"
#include "stage3d/gles/GLResourceOwner.h"
#include "stage3d/gles/GLTexture.h"
#include "tests/gpu/HeadlessEGL.h"

namespace stage3d::gltest {

// Serves as the size of the headless surface, the height of the plane and the largest back buffer
// it accepts: 16 x 16 is configured, 17 x 16 is refused.
constexpr int32_t kPlaneSide = 16;

class MesaPlaneSurface final : public render::Stage3DSurface {
public:
    // Keeps references only, so the EGL context and the GL table must outlive the surface.
    MesaPlaneSurface(gputest::HeadlessEGL& egl, const render::GLFunctions& gl) : egl(egl), gl(gl) {}
    bool isValid() override { return true; }
    void release() override {}
    bool ensureReady() override { return true; }
    // The attempt is counted before the lost flag is looked at, so a refused call counts as well.
    // While lost is set EGL is not touched, which leaves the real context intact: clearing the
    // flag makes the surface usable again.
    bool makeCurrent(bool) override {
        ++makeCurrentCalls;
        return !lost && egl.makeCurrent();
    }
    void done() override {}
    void setPlatformSamples(uint32_t antiAlias) override { platformAntiAlias = antiAlias; }
    uint32_t textureTarget() override { return GL_TEXTURE_2D; }
    bool needsPowerOfTwo() override { return powerOfTwo; }
    // A null extension list answers false before strstr is reached, so each extension then counts
    // as absent.
    bool hasExtension(const char* name) override {
        const char* list = reinterpret_cast<const char*>(gl.glGetString(GL_EXTENSIONS));
        return list && std::strstr(list, name);
    }
    uint32_t glMajorVersion() override { return 3; }
    render::DisplayGPULock* gpuLock() override { return &lock; }
    bool hasPlatformFramebuffer() override { return true; }
    bool configurePlatformBackBuffer(uint32_t w, uint32_t h, uint32_t, bool) override {
        ++configures;
        return w <= uint32_t(kPlaneSide) && h <= uint32_t(kPlaneSide);
    }
    // Name 0 is the default framebuffer of the current context. The owner's cached framebuffer is
    // not updated here.
    bool bindPlatformFramebuffer() override {
        gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return true;
    }
    uint32_t height() override { return kPlaneSide; }

    gputest::HeadlessEGL& egl;
    const render::GLFunctions& gl;
    // Affects makeCurrent() of this surface alone. The fixture's readers go to egl directly, so
    // they still work while a test holds this true.
    bool lost = false;
    bool powerOfTwo = false;
    int makeCurrentCalls = 0;
    uint32_t platformAntiAlias = 0;
    int configures = 0;
    render::DisplayGPULock lock{nullptr};
};

// A core whose textures are the GL ones, with the device Mesa reports.
class MesaOwner final : public Context3DCore, public GLResourceOwner {
public:
    // The surface must already be able to make its context current, because the device is set up
    // during construction. Failure is kept in ready, which the fixture asserts before a test body
    // runs.
    MesaOwner(MesaPlaneSurface& surface, const render::GLFunctions& functions)
        : Context3DCore(uint32_t(Profile::Standard)), m_surface(surface), m_gl(functions) {
        int32_t profile = int32_t(Profile::Standard);
        ready = initializeGLDevice(&surface, functions, profile, capabilities);
        // Copied only after initializeGLDevice has filled capabilities. From then on the two are
        // independent: a test can change the encodings offered to textures and still ask
        // capabilities what the driver really takes.
        encodings = capabilities.compressedEncodings;
    }
    // The shutdown runs here, while the object is still a MesaOwner. In a base destructor the
    // overrides of surface() and gl() could no longer be reached through virtual calls.
    ~MesaOwner() override {
        shutdown();
        releaseRenderTargetPool();
    }

    // ---- GLResourceOwner
    Context3DCore* core() override { return this; }
    render::Stage3DSurface* surface() override { return &m_surface; }
    const render::GLFunctions& gl() override { return m_gl; }
    const GLDeviceCapabilities& device() override { return capabilities; }
    // The unit indexes the array unchecked, so it must be below kTextureUnits.
    uint32_t cachedUnitTexture(uint32_t unit) override { return units[unit]; }
    void setCachedUnitTexture(uint32_t unit, uint32_t id) override { units[unit] = id; }
    uint32_t cachedFramebuffer() override { return framebuffer; }
    void setCachedFramebuffer(uint32_t name) override { framebuffer = name; }
    // No viewport, scissor or write mask is cached here, so there is nothing to drop; the calls
    // are counted for tests to compare.
    void invalidateViewport() override { ++viewportInvalidations; }
    void invalidateScissor() override { ++scissorInvalidations; }
    void setCachedScissorBox(int32_t, int32_t, int32_t, int32_t) override {}
    void noteFullWriteMasks() override { ++fullMaskNotes; }

    // ---- Context3DCore
    void setReadRectangle(uint32_t, uint32_t, uint32_t, uint32_t) override {}
    void setReadOffset(uint32_t, uint32_t) override {}
    bool executeCommand() override { return true; }
    Texture2DCore* createTexture(uint32_t w, uint32_t h, uint32_t format, bool optimize,
                                 uint32_t streaming) override {
        return keep(new GLTexture(this, w, h, format, optimize, streaming));
    }
    CubeTextureCore* createCubeTexture(uint32_t size, uint32_t format, bool optimize,
                                       uint32_t streaming) override {
        return keep(new GLCubeTexture(this, size, format, optimize, streaming));
    }
    RectangleTextureCore* createRectangleTexture(uint32_t w, uint32_t h, uint32_t format,
                                                 bool optimize) override {
        return keep(new GLRectangleTexture(this, w, h, format, optimize));
    }
    // Programs and buffers are answered with null: this owner makes only textures and render
    // targets, so a test cannot draw through it.
    ProgramCore* createProgram() override { return nullptr; }
    IndexBufferCore* createIndexBuffer(uint32_t, uint32_t) override { return nullptr; }
    VertexBufferCore* createVertexBuffer(uint32_t, uint32_t, uint32_t, uint32_t) override { return nullptr; }
    bool presentToDisplay() override { return false; }
    bool drawToBitmap(render::Canvas*) override { return false; }
    uint32_t driverKind() override { return 2; }
    void getDriverInfo(std::string& info) override { info = "Mesa"; }
    bool isContextLost(bool) override { return false; }
    uint32_t supportedCompressedEncodings() override { return encodings; }
    std::unique_ptr<RenderTarget3D> createRenderTarget(bool backBuffer) override {
        return std::make_unique<GLRenderTarget>(this, &m_surface, backBuffer);
    }

    bool ready = false;
    GLDeviceCapabilities capabilities;
    uint32_t encodings = 0;
    // Starts as all zero, meaning no texture is recorded on a unit. Tests plant a value such as 77
    // and look afterwards whether an upload cleared it.
    std::array<uint32_t, kTextureUnits> units{};
    uint32_t framebuffer = 0;
    int viewportInvalidations = 0;
    int scissorInvalidations = 0;
    int fullMaskNotes = 0;

private:
    // Registers the new resource with the core, whose shutdown() the destructor runs, and hands
    // the pointer back in its concrete type so that each create method can convert it to its own
    // return type.
    template <typename Resource>
    Resource* keep(Resource* resource) {
        registerResource(resource);
        return resource;
    }

    MesaPlaneSurface& m_surface;
    const render::GLFunctions& m_gl;
};

using Rgba = std::array<uint8_t, 4>;

class GLResourceWorld : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, but TearDown still runs.
        if (!egl.ready() || !egl.makeCurrent()) GTEST_SKIP() << "no headless GL ES context";
// Expands once for each entry in the list. The one name serves both as the member to assign and,
// turned into a string, as the entry to look up.
#define RESOLVE_ENTRY(type, name) gl.name = reinterpret_cast<type>(eglGetProcAddress(#name));
        RENDER_GPU_CORE_GL_ENTRY_POINTS(RESOLVE_ENTRY)
#undef RESOLVE_ENTRY
        gl.blitFramebufferProc =
            reinterpret_cast<PFNGLBLITFRAMEBUFFERPROC>(eglGetProcAddress("glBlitFramebuffer"));
        // These members are not spelled like their GL entries, so the macro, which uses one name
        // for both, cannot fill them.
        gl.renderbufferStorageMultisampleProc = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC>(
            eglGetProcAddress("glRenderbufferStorageMultisample"));
        gl.drawBuffersProc = reinterpret_cast<PFNGLDRAWBUFFERSPROC>(eglGetProcAddress("glDrawBuffers"));
        surface = std::make_unique<MesaPlaneSurface>(egl, gl);
        owner = std::make_unique<MesaOwner>(*surface, gl);
        ASSERT_TRUE(owner->ready);
    }
    // The owner goes first because its destructor shuts down resources that work through the
    // surface. After a skipped SetUp both pointers are null and the resets do nothing.
    void TearDown() override {
        owner.reset();
        surface.reset();
    }

    // The cast holds because the owner's createTexture makes a GLTexture and nothing else. The
    // caller ends its use with release().
    GLTexture* texture2D(uint32_t w, uint32_t h, uint32_t format, uint32_t streaming = 0) {
        return static_cast<GLTexture*>(owner->createTexture(w, h, format, false, streaming));
    }
    GLCubeTexture* cube(uint32_t edge, uint32_t format, uint32_t streaming = 0) {
        return static_cast<GLCubeTexture*>(owner->createCubeTexture(edge, format, false, streaming));
    }

    // The RGBA texels of a level of a colour-renderable texture (or one face of a cube),
    // read through a framebuffer, first row first.
    std::vector<Rgba> readAttached(uint32_t name, GLenum target, uint32_t level, uint32_t w, uint32_t h) {
        // Made current through egl rather than the surface, so reading neither fails while the
        // surface is lost nor raises its call counter.
        egl.makeCurrent();
        GLuint fbo = 0;
        gl.glGenFramebuffers(1, &fbo);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, name, GLint(level));
        std::vector<Rgba> texels(size_t(w) * h);
        // An incomplete framebuffer gives an empty vector, so callers check the size before they
        // index.
        if (gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
            gl.glReadPixels(0, 0, GLsizei(w), GLsizei(h), GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        else
            texels.clear();
        gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.glDeleteFramebuffers(1, &fbo);
        // The binds above bypassed the owner. Its record must say 0 as GL now does, or code that
        // trusts the record could skip a bind it needs.
        owner->framebuffer = 0;
        return texels;
    }

    // A program of two stages with `position` at attribute 0.
    GLuint linkProgram(const char* vertexText, const char* fragmentText) {
        const GLuint program = gl.glCreateProgram();
        for (auto [kind, text] : {std::pair{GLenum(GL_VERTEX_SHADER), vertexText},
                                  std::pair{GLenum(GL_FRAGMENT_SHADER), fragmentText}}) {
            const GLuint shader = gl.glCreateShader(kind);
            gl.glShaderSource(shader, 1, &text, nullptr);
            gl.glCompileShader(shader);
            gl.glAttachShader(program, shader);
            // Only marks the shader for deletion: it lives on while attached and goes with the
            // program.
            gl.glDeleteShader(shader);
        }
        // Attribute locations are fixed at link, so the binding has to come before it.
        gl.glBindAttribLocation(program, 0, "position");
        gl.glLinkProgram(program);
        return program;
    }

    // The RGBA texels of a level of any 2D texture, compressed ones included, fetched
    // texel for texel by a draw into a framebuffer of the level's size.
    std::vector<Rgba> fetchTexels(uint32_t name, uint32_t level, uint32_t w, uint32_t h) {
        // The level is sampled instead of attached, which is why formats that cannot be rendered
        // to work here too; only the plain RGBA target is read back.
        egl.makeCurrent();
        static const char* const vertexText =
            "#version 300 es\nin vec2 position;\nvoid main() { gl_Position = vec4(position, 0.0, 1.0); }\n";
        static const char* const fragmentText =
            "#version 300 es\nprecision highp float;\nuniform highp sampler2D image;\nuniform int level;\n"
            "out vec4 colour;\nvoid main() { colour = texelFetch(image, ivec2(gl_FragCoord.xy), level); }\n";
        const GLuint program = linkProgram(vertexText, fragmentText);
        GLuint target = 0, fbo = 0;
        gl.glGenTextures(1, &target);
        gl.glBindTexture(GL_TEXTURE_2D, target);
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(w), GLsizei(h), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                        nullptr);
        gl.glGenFramebuffers(1, &fbo);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
        // With the viewport as large as the level, each fragment stands for one texel: in an 8 x 4
        // level the fragment centred at (7.5, 3.5) truncates to (7, 3) and fetches that texel.
        gl.glViewport(0, 0, GLsizei(w), GLsizei(h));
        // A scissor box or depth test left on by earlier work could discard fragments and leave
        // texels unwritten.
        gl.glDisable(GL_SCISSOR_TEST);
        gl.glDisable(GL_DEPTH_TEST);
        gl.glUseProgram(program);
        gl.glActiveTexture(GL_TEXTURE0);
        gl.glBindTexture(GL_TEXTURE_2D, name);
        gl.glUniform1i(gl.glGetUniformLocation(program, "image"), 0);
        gl.glUniform1i(gl.glGetUniformLocation(program, "level"), GLint(level));
        static const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        // With no array buffer bound, the pointer below is taken as an address in client memory;
        // with one bound it would be an offset into that buffer.
        gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
        gl.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, quad);
        gl.glEnableVertexAttribArray(0);
        gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        std::vector<Rgba> texels(size_t(w) * h);
        gl.glReadPixels(0, 0, GLsizei(w), GLsizei(h), GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        gl.glDisableVertexAttribArray(0);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.glDeleteFramebuffers(1, &fbo);
        gl.glDeleteTextures(1, &target);
        gl.glDeleteProgram(program);
        gl.glUseProgram(0);
        // Framebuffer 0 was bound behind the owner's back, so its record is set to match.
        owner->framebuffer = 0;
        return texels;
    }

    // Members are destroyed in reverse order, so the context and the GL table outlive the surface
    // and the owner that refer to them.
    gputest::HeadlessEGL egl{kPlaneSide, kPlaneSide};
    render::GLFunctions gl;
    std::unique_ptr<MesaPlaneSurface> surface;
    std::unique_ptr<MesaOwner> owner;
};

}  // namespace stage3d::gltest
