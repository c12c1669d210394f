#pragma once
// The platform-independent base of the GL context the display renderer draws through.
// It keeps the display configuration its owner hands it and accumulates what changed
// between frames in `changeFlags`; it detects the driver once (vendor, version,
// extensions), fills the table of GL entry points, and builds the table of
// antialiasing modes from which render targets take their sample counts. The platform
// (making the context current, drawable storage, presenting) is the subclass's.
//
// Capabilities and the sample-mode table are fixed once `initialize` succeeded. Every
// capability word is an extension prefix index (0 = absent). A level of the sample-mode
// table is empty while its `quality` is 0; level 0 of each row is never written by the
// build.

#include <cstdint>
#include <vector>

#include "render/gpu/context/DisplayConfig.h"
#include "render/gpu/context/GLFunctions.h"

namespace render {

class GLRenderTarget;

// What the GL context asks of the platform player that owns it.
class GLContextOwner {
public:
    // Fills `out`; false when the player cannot supply a configuration.
    virtual bool getDisplayConfig(DisplayConfig* out) = 0;

protected:
    ~GLContextOwner() = default;
};

// Which extension family provides a capability; also the suffix of its entry points.
enum ExtensionPrefix : int32_t {
    kPrefixNone = 0,
    kPrefixCore = 1,
    kPrefixARB = 2,
    kPrefixOES = 3,
    kPrefixEXT = 4,
    kPrefixNV = 5,
    kPrefixAPPLE = 6,
};

enum GpuVendor : int32_t {
    kVendorOther = 1,
    kVendorNVIDIA = 2,
    kVendorQualcomm = 3,
    kVendorPowerVR = 4,
    kVendorARM = 5
};

enum ApiKind : int32_t { kDesktopGL = 1, kOpenGLES = 2 };

// Change bits of `updateConfig`.
enum DisplayConfigChange : uint32_t {
    kChangedSurfaceKind = 0x01,
    kChangedView = 0x02,
    kChangedVisibility = 0x04,
    kChangedSurfaceParams = 0x08,
    kChangedFullScreen = 0x10,
    kChangedSize = 0x20,
    kNoDisplayConfig = 0x80,
};

struct SampleMode {
    int32_t quality = 0;  // 0-3; 0 = no antialiasing
    int32_t colorSamples = 0;
    int32_t coverageSamples = 0;
    int32_t supersample = 0;  // 4 when the level was filled by upgrading the one below
    uint8_t coverageOnly = 0;
};

enum SampleModeRow : int32_t { kOffscreenRow = 0, kScreenRow = 1 };

class GLContext {
public:
    using GLProc = void (*)();
    static constexpr int32_t kQualityLevels = 4;
    // A pixel-format record of `pixelFormats`: eleven words.
    enum PixelFormatWord : uint32_t {
        kRedBits = 0,
        kGreenBits = 1,
        kBlueBits = 2,
        kAlphaBits = 3,
        kColorBits = 4,
        kDepthBits = 5,
        kStencilBits = 6,
        kFormatLevel = 7,
        kCoverageSamples = 8,
        kRetainedBacking = 9,
        kEntryIndex = 10,
        kPixelFormatWords = 11,
    };

    explicit GLContext(GLContextOwner* owner) : owner(owner) {}
    virtual ~GLContext() = default;
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    uint64_t takePendingFault() {
        uint64_t fault = pendingFault;
        pendingFault = 0;
        return fault;
    }
    // Takes the first configuration, attaches, detects the driver and builds the
    // sample-mode table; on any failure shuts down and answers false.
    virtual bool initialize(DisplayConfig* scratch);
    virtual bool shutdown() { return true; }
    // Asks the owner for a fresh configuration into `scratch` and answers the
    // accumulated change bits.
    virtual uint32_t updateConfig(DisplayConfig* scratch);
    virtual const uint32_t* pixelFormats(uint32_t surface, uint32_t* count) = 0;
    virtual bool setPixelFormat(uint32_t surface, uint32_t index) = 0;
    virtual bool createSurfaces() = 0;
    virtual void destroySurfaces() = 0;
    virtual bool makeCurrent() = 0;
    // Whether the context takes an offscreen target as its screen target.
    virtual bool queryA() { return false; }
    virtual bool setScreenTarget(GLRenderTarget* target) { return false; }
    virtual void requestSampleCount(int32_t count) {}
    virtual bool queryB() = 0;
    virtual bool present() = 0;
    virtual bool queryC() { return true; }
    static void destroy(GLContext* context) { delete context; }
    virtual bool drawableSize(int32_t* width, int32_t* height) = 0;
    virtual bool querySurfaceOption(uint8_t* out) { return false; }
    virtual bool queryD() { return false; }
    void setUserFlag(uint8_t flag) { m_userFlag = flag; }
    uint8_t userFlag() const { return m_userFlag; }
    virtual bool attachToView() = 0;
    // Reads the driver's strings and limits through the GL table (filled here from
    // `procAddress`); false without an extension string, without framebuffer objects,
    // or when a core entry point is missing.
    virtual bool detectCapabilities();
    virtual bool applyPlatformCapabilities() = 0;
    // The shell's antialiasing, which every context drawing its frames takes: colour
    // samples up to quality 2 (four of them where the driver has four), on the screen
    // only, no coverage samples and no supersampled level made up for one the driver
    // lacks.
    void applyShellAntialiasing();
    // Null for an entry point the driver lacks.
    virtual GLProc procAddress(const char* name) = 0;

    // The first of prefixes 2 to 6 whose "GL_<prefix>_<name>" occurs in `extensions`.
    static int32_t extensionPrefix(const char* extensions, const char* name);
    // Whether `extensions` lists `name` whole: it ends at a space or at the end of the
    // string, since a longer name that starts the same is another extension. False for
    // a null list.
    static bool listsExtension(const char* extensions, const char* name);
    GLProc procWithSuffix(const char* name, int32_t prefix);
    SampleMode* sampleMode(int32_t quality, int32_t row) { return &sampleModeTable[row][quality]; }
    void setSampleModeColorSamples(int32_t quality, int32_t row, int32_t samples) {
        sampleModeTable[row][quality].colorSamples = samples;
    }
    void buildSampleModeTable();

    const GLFunctions& gl() const { return m_gl; }
    // The multisample storage with the best entry point the driver has.
    void renderbufferStorageSamples(GLenum target, GLsizei coverageSamples, GLsizei colorSamples,
                                    GLenum internalFormat, GLsizei width, GLsizei height);
    void blitFramebuffer(GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0,
                         GLint dstX1, GLint dstY1, GLbitfield mask, GLenum filter);
    void resolveMultisampleFramebuffer();
    void discardAttachments(GLenum target, GLsizei count, const GLenum* attachments);

    uint64_t pendingFault = 0;
    GLContextOwner* owner;
    DisplayConfig config;
    uint32_t changeFlags = kNoDisplayConfig;
    int32_t vendor = 0;
    int32_t apiKind = 0;
    int32_t majorVersion = 0;
    int32_t minorVersion = 0;
    int32_t maxAntialiasQuality = 1;

    uint8_t rendererOption1 = 0;
    uint8_t rendererOption2 = 0;
    uint8_t allowScreenColorSamples = 1;
    uint8_t allowScreenCoverageSamples = 0;
    uint8_t allowOffscreenColorSamples = 1;
    uint8_t allowOffscreenCoverageSamples = 1;
    uint8_t upgradeFilledLevels = 0;
    uint8_t rendererOption3 = 1;
    uint8_t rendererOption4 = 1;
    uint8_t rendererOption5 = 0;
    uint8_t lowPrecisionTargets = 0;
    uint8_t renderToTextures = 1;
    uint8_t needsPowerOfTwoTextures = 0;
    uint8_t rendererOption6 = 0;
    uint8_t packedDepthStencil = 0;
    uint8_t configGpuModeA = 0;
    uint8_t rendererOptionBytes[4] = {};
    // The background clear colour in its low three bytes (blue, green, red).
    int32_t rendererOptionWord = -1;
    uint8_t rendererOption8 = 0;
    uint8_t useTextureProj = 1;

    int32_t unpackSubimage = 0;
    int32_t framebufferObject = 0;
    int32_t framebufferObjectNonOES = 0;
    int32_t framebufferBlit = 0;
    int32_t framebufferMultisample = 0;
    int32_t multisampleCoverage = 0;
    int32_t coverageSample = 0;
    int32_t s3tcUpdate = 0;
    int32_t framebufferFetch = 0;
    int32_t bgraRead = 0;
    int32_t bgraTexture = 0;
    int32_t discardFramebuffer = 0;

    int32_t maxSurfaceSize = 0;
    std::vector<SampleMode> sampleModes;  // entry 0 is the mode without antialiasing
    SampleMode sampleModeTable[2][kQualityLevels] = {};

protected:
    GLFunctions m_gl;

private:
    void detectVersion(const char* version);
    static int32_t vendorFrom(const char* vendor);
    void detectSampleModes();
    void appendColorSampleModes(GLint maxSamples);
    void takeIntoRow(const SampleMode& mode, int32_t row);
    void fillEmptyLevels(int32_t row);

    uint8_t m_userFlag = 0;
};

}  // namespace render
