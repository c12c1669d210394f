/*
 * Probes an OpenGL ES driver, tracks configuration changes between frames, and sorts the sample
 * counts the driver accepts into a table indexed by row and quality. Initialization has a fixed
 * order, since detection needs an attached context and the table reads limits that the platform
 * step may change. Detection stores extension prefixes and entry pointers in members, and the
 * wrappers at the end pick their GL call by testing those pointers. Both need the context to be
 * current.
 */
#include "render/gpu/context/GLContext.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace render {

namespace {

// Indexed by ExtensionPrefix, so the order must match that enum. Entry 1 is empty because core
// functions carry no suffix; procWithSuffix rejects 0 before it reads the table.
const char* const kPrefixSuffixes[] = {"", "", "ARB", "OES", "EXT", "NV", "APPLE"};

const char* glString(const GLFunctions& gl, GLenum name) {
    return reinterpret_cast<const char*>(gl.glGetString(name));
}

GLint glInteger(const GLFunctions& gl, GLenum name) {
    // A failed query leaves the variable untouched, so starting at 0 makes an unsupported limit
    // read as 0.
    GLint value = 0;
    gl.glGetIntegerv(name, &value);
    return value;
}

// GL may hold several error flags and each call clears one. Without draining them, an old error
// would make the first storage probe look refused.
void drainErrors(const GLFunctions& gl) {
    while (gl.glGetError() != GL_NO_ERROR) {
    }
}

// A quality level for a mode of n colour and v coverage samples; 0 for no antialiasing.
int32_t qualityOf(int32_t n, int32_t v) {
    // Counts of 0 and 1 both mean a single sample. Four colour samples without coverage give 2 and
    // eight give 3; with 8 coverage samples, 4 colour samples still give 2.
    if (v <= 1 && n < 2) return 0;
    if (v <= 4) return n <= 2 ? 1 : n <= 4 ? 2 : 3;
    if (v <= 8) return n <= 4 ? 2 : 3;
    return 3;
}

enum class ModeChoice { KeepHeld, TakeNew, Equal };

// Which of the held entry of a level and a new mode of the same quality the level keeps.
ModeChoice chooseMode(const SampleMode& held, const SampleMode& mode, int32_t level) {
    int32_t heldColor = held.colorSamples, newColor = mode.colorSamples;
    if (heldColor != newColor) {
        if (heldColor <= 1 && heldColor < newColor) return ModeChoice::TakeNew;
        if (newColor <= 1 && newColor < heldColor) return ModeChoice::KeepHeld;
    }
    if (held.coverageSamples != mode.coverageSamples)
        return mode.coverageSamples > held.coverageSamples ? ModeChoice::TakeNew : ModeChoice::KeepHeld;
    if (heldColor == newColor) return ModeChoice::Equal;
    // Here coverage is equal and both colour counts are above 1. At level 2 without coverage, a
    // held 3 against a new 4 makes both flags false, so the 4 is taken. Once coverage reaches the
    // new colour count, the smaller count wins.
    bool preferFewerColorSamples = level == 1 || mode.coverageSamples >= newColor;
    bool newHasFewer = newColor < heldColor;
    return newHasFewer == preferFewerColorSamples ? ModeChoice::TakeNew : ModeChoice::KeepHeld;
}

}  // namespace

bool GLContext::initialize(DisplayConfig* scratch) {
    *scratch = DisplayConfig{};
    if (!owner->getDisplayConfig(scratch)) return false;
    config = *scratch;
    allowScreenCoverageSamples = config.gpuModeB;
    configGpuModeA = config.gpuModeA;
    maxAntialiasQuality = 1;
    // The short circuit stops at the first step that fails, so shutdown must cope with a context
    // that is only partly set up.
    if (!attachToView() || !detectCapabilities() || !applyPlatformCapabilities()) {
        shutdown();
        return false;
    }
    buildSampleModeTable();
    return true;
}

// `scratch` must not be `config` itself: the owner overwrites it before the comparisons, which
// need the old values. Apart from kNoDisplayConfig, bits are only added here, so the changes of
// several calls add up.
uint32_t GLContext::updateConfig(DisplayConfig* scratch) {
    if (!owner->getDisplayConfig(scratch)) {
        // `config` keeps its last good values, and the next successful call is compared with
        // those.
        changeFlags |= kNoDisplayConfig;
        destroySurfaces();
        return changeFlags;
    }
    changeFlags &= ~uint32_t(kNoDisplayConfig);
    const DisplayConfig& fresh = *scratch;
    if (fresh == config && !fresh.forceUpdate) return changeFlags;
    if (fresh.surfaceKind != config.surfaceKind) changeFlags |= kChangedSurfaceKind;
    // A forced update sets this bit even when no field differs, so it is never reported as
    // unchanged.
    if (fresh.view != config.view || fresh.forceUpdate) changeFlags |= kChangedView;
    if (fresh.visible != config.visible) changeFlags |= kChangedVisibility;
    if (std::memcmp(fresh.surfaceParams, config.surfaceParams, sizeof fresh.surfaceParams) != 0 ||
        fresh.depthAndStencil != config.depthAndStencil || fresh.gpuModeA != config.gpuModeA ||
        fresh.gpuModeC != config.gpuModeC || fresh.gpuModeB != config.gpuModeB)
        changeFlags |= kChangedSurfaceParams;
    if (fresh.fullScreen != config.fullScreen) changeFlags |= kChangedFullScreen;
    if (fresh.width != config.width || fresh.height != config.height) changeFlags |= kChangedSize;
    config = fresh;
    return changeFlags;
}

int32_t GLContext::extensionPrefix(const char* extensions, const char* name) {
    if (!extensions) return kPrefixNone;
    char wanted[128];
    for (int32_t prefix = kPrefixARB; prefix <= kPrefixAPPLE; ++prefix) {
        std::snprintf(wanted, sizeof wanted, "GL_%s_%s", kPrefixSuffixes[prefix], name);
        if (std::strstr(extensions, wanted)) return prefix;
    }
    return kPrefixNone;
}

bool GLContext::listsExtension(const char* extensions, const char* name) {
    if (!extensions || !name || !*name) return false;
    const size_t length = std::strlen(name);
    // A hit inside a longer name is passed over and the search resumes one character later.
    // Looking for "GL_EXT_bgra" in "GL_EXT_bgra8 GL_EXT_bgra", the 8 rejects the first hit and the
    // string's end accepts the second.
    for (const char* at = std::strstr(extensions, name); at; at = std::strstr(at + 1, name)) {
        const bool startsName = at == extensions || at[-1] == ' ';
        const char after = at[length];
        if (startsName && (after == ' ' || after == 0)) return true;
    }
    return false;
}

// An absent capability answers null without asking the driver, so callers can pass a prefix word
// straight in. Core keeps the plain name, while kPrefixAPPLE turns glBlitFramebuffer into
// glBlitFramebufferAPPLE.
GLContext::GLProc GLContext::procWithSuffix(const char* name, int32_t prefix) {
    if (prefix <= kPrefixNone || prefix > kPrefixAPPLE) return nullptr;
    char full[128];
    std::snprintf(full, sizeof full, "%s%s", name, kPrefixSuffixes[prefix]);
    return procAddress(full);
}

// The first "." with a digit on both sides splits the major and the minor version.
void GLContext::detectVersion(const char* version) {
    // A string without a readable version leaves 0.0, which counts as older than 2, so framebuffer
    // objects must then come from an extension.
    majorVersion = minorVersion = 0;
    if (!version) return;
    for (const char* dot = std::strchr(version, '.'); dot; dot = std::strchr(dot + 1, '.')) {
        // The first test keeps dot[-1] inside the string, and the casts keep negative char values
        // out of isdigit. "OpenGL ES 3.0" gives 3 and 0.
        if (dot == version || !std::isdigit(uint8_t(dot[-1])) || !std::isdigit(uint8_t(dot[1]))) continue;
        const char* start = dot;
        while (start > version && std::isdigit(uint8_t(start[-1]))) --start;
        for (const char* digit = start; digit < dot; ++digit)
            majorVersion = majorVersion * 10 + (*digit - '0');
        for (const char* digit = dot + 1; std::isdigit(uint8_t(*digit)); ++digit)
            minorVersion = minorVersion * 10 + (*digit - '0');
        return;
    }
}

int32_t GLContext::vendorFrom(const char* vendor) {
    if (!vendor) return kVendorOther;
    if (std::strstr(vendor, "NVIDIA")) return kVendorNVIDIA;
    if (std::strstr(vendor, "Qualcomm")) return kVendorQualcomm;
    if (std::strstr(vendor, "Imagination Technologies") || std::strstr(vendor, "Apple Computer, Inc.") ||
        std::strstr(vendor, "QNX Software Systems"))
        return kVendorPowerVR;
    if (std::strstr(vendor, "ARM")) return kVendorARM;
    return kVendorOther;
}

bool GLContext::detectCapabilities() {
    // Clears the pointers of an earlier detection, so an optional entry not looked up this time is
    // null.
    m_gl = GLFunctions{};
#define RENDER_GPU_LOAD_ENTRY(type, name) m_gl.name = reinterpret_cast<type>(procAddress(#name));
    RENDER_GPU_CORE_GL_ENTRY_POINTS(RENDER_GPU_LOAD_ENTRY)
#undef RENDER_GPU_LOAD_ENTRY
    if (!m_gl.hasEveryCoreEntryPoint()) return false;

    detectVersion(glString(m_gl, GL_VERSION));
    apiKind = kOpenGLES;
    vendor = vendorFrom(glString(m_gl, GL_VENDOR));
    GLint maxTexture = glInteger(m_gl, GL_MAX_TEXTURE_SIZE);
    GLint maxRenderbuffer = glInteger(m_gl, GL_MAX_RENDERBUFFER_SIZE);
    maxSurfaceSize = maxTexture < maxRenderbuffer ? maxTexture : maxRenderbuffer;

    const char* extensions = glString(m_gl, GL_EXTENSIONS);
    if (!extensions) return false;
    unpackSubimage = apiKind == kDesktopGL ? kPrefixCore : extensionPrefix(extensions, "unpack_subimage");
    framebufferObject = extensionPrefix(extensions, "framebuffer_object");
    // Version 2 has framebuffer objects in core, so a missing extension is fatal only below it. A
    // listed extension keeps its own prefix on any version.
    if (framebufferObject == kPrefixNone) {
        if (majorVersion < 2) return false;
        framebufferObject = kPrefixCore;
    }
    framebufferObjectNonOES = framebufferObject == kPrefixOES ? kPrefixNone : framebufferObject;

    int32_t fetch = extensionPrefix(extensions, "shader_framebuffer_fetch");
    framebufferFetch = fetch == kPrefixNV ? fetch : kPrefixNone;
    bgraRead = bgraTexture = extensionPrefix(extensions, "bgra");
    if (bgraTexture == kPrefixNone) bgraTexture = extensionPrefix(extensions, "texture_format_BGRA8888");

    framebufferMultisample =
        majorVersion > 2 ? kPrefixCore : extensionPrefix(extensions, "framebuffer_multisample");
    multisampleCoverage = extensionPrefix(extensions, "framebuffer_multisample_coverage");
    m_gl.renderbufferStorageMultisampleProc = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC>(
        procWithSuffix("glRenderbufferStorageMultisample", framebufferMultisample));
    m_gl.renderbufferStorageCoverageProc = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEMULTISAMPLECOVERAGEPROC>(
        procWithSuffix("glRenderbufferStorageMultisampleCoverage", multisampleCoverage));
    coverageSample = extensionPrefix(extensions, "coverage_sample");
    s3tcUpdate = extensionPrefix(extensions, "texture_compression_s3tc_update");

    framebufferBlit = majorVersion > 2 ? kPrefixCore : extensionPrefix(extensions, "framebuffer_blit");
    m_gl.blitFramebufferProc =
        reinterpret_cast<PFNGLBLITFRAMEBUFFERPROC>(procWithSuffix("glBlitFramebuffer", framebufferBlit));
    // The APPLE extension resolves through its own call. With any other prefix the pointer stays
    // null and resolveMultisampleFramebuffer does nothing.
    if (framebufferMultisample == kPrefixAPPLE)
        m_gl.resolveMultisampleProc = reinterpret_cast<PFNGLRESOLVEMULTISAMPLEFRAMEBUFFERAPPLEPROC>(
            procAddress("glResolveMultisampleFramebufferAPPLE"));

    packedDepthStencil =
        majorVersion >= 3 || extensionPrefix(extensions, "packed_depth_stencil") != kPrefixNone;

    if (majorVersion >= 3) {
        m_gl.drawBuffersProc = reinterpret_cast<PFNGLDRAWBUFFERSPROC>(procAddress("glDrawBuffers"));
        discardFramebuffer = kPrefixCore;
        m_gl.discardFramebufferProc =
            reinterpret_cast<PFNGLINVALIDATEFRAMEBUFFERPROC>(procAddress("glInvalidateFramebuffer"));
    } else {
        discardFramebuffer = extensionPrefix(extensions, "discard_framebuffer");
        m_gl.discardFramebufferProc = reinterpret_cast<PFNGLINVALIDATEFRAMEBUFFERPROC>(
            procWithSuffix("glDiscardFramebuffer", discardFramebuffer));
    }
    // Withdraws the capability when its entry point was not found, so a nonzero word implies a
    // callable pointer.
    if (!m_gl.discardFramebufferProc) discardFramebuffer = kPrefixNone;

    detectSampleModes();
    if (s3tcUpdate != kPrefixNone) bgraRead = bgraTexture = kPrefixNone;
    return true;
}

// Entry 0 is the mode without antialiasing, then the driver's coverage modes, the
// colour sample counts whose storage the driver accepts, and the coverage-only mode.
// A driver's negative count is read as none.
void GLContext::detectSampleModes() {
    GLint coverageModes = multisampleCoverage ? glInteger(m_gl, kGLMaxMultisampleCoverageModes) : 0;
    GLint maxSamples = framebufferMultisample ? glInteger(m_gl, GL_MAX_SAMPLES) : 0;
    if (coverageModes < 0) coverageModes = 0;
    if (maxSamples < 0) maxSamples = 0;
    sampleModes.clear();
    sampleModes.reserve(size_t(1) + size_t(coverageModes) + size_t(maxSamples) + (coverageSample ? 1 : 0));
    sampleModes.push_back(SampleMode{});

    if (coverageModes > 0) {
        // The driver writes two integers per mode, coverage first, hence the swapped indexes: the
        // pair (8, 4) becomes 4 colour and 8 coverage samples, later rated quality 2.
        std::vector<GLint> pairs(size_t(coverageModes) * 2);
        m_gl.glGetIntegerv(kGLMultisampleCoverageModes, pairs.data());
        for (size_t i = 0; i < pairs.size(); i += 2)
            sampleModes.push_back(SampleMode{0, pairs[i + 1], pairs[i], 0, 0});
    }
    if (maxSamples >= 2) appendColorSampleModes(maxSamples);
    if (coverageSample) sampleModes.push_back(SampleMode{0, 0, 4, 0, 1});
}

void GLContext::appendColorSampleModes(GLint maxSamples) {
    GLuint renderbuffer = 0;
    m_gl.glGenRenderbuffers(1, &renderbuffer);
    m_gl.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    drainErrors(m_gl);
    // Each count is tried, not just powers of two. A limit of 4 tries 2, 3 and 4; if 3 is accepted
    // as well, chooseMode later prefers 4 for level 2.
    for (GLint samples = 2; samples <= maxSamples; ++samples) {
        if (m_gl.renderbufferStorageMultisampleProc)
            m_gl.renderbufferStorageMultisampleProc(GL_RENDERBUFFER, samples, GL_RGBA8, 16, 16);
        else
            m_gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 16, 16);
        bool accepted = m_gl.glGetError() == GL_NO_ERROR;
        drainErrors(m_gl);
        if (accepted) sampleModes.push_back(SampleMode{0, samples, 0, 0, 0});
    }
    m_gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    m_gl.glDeleteRenderbuffers(1, &renderbuffer);
}

// Takes effect only when buildSampleModeTable next runs. It replaces the coverage setting that
// initialize took from the configuration, and with both offscreen flags at 0 the offscreen row
// stays empty.
void GLContext::applyShellAntialiasing() {
    maxAntialiasQuality = 2;
    allowScreenColorSamples = 1;
    allowScreenCoverageSamples = allowOffscreenColorSamples = allowOffscreenCoverageSamples = 0;
    upgradeFilledLevels = 0;
}

void GLContext::buildSampleModeTable() {
    for (auto& row : sampleModeTable)
        for (SampleMode& level : row) level = SampleMode{};
    for (SampleMode mode : sampleModes) {
        mode.quality = qualityOf(mode.colorSamples, mode.coverageSamples);
        // Drops entry 0 and the modes above the limit. Quality is at most 3, which keeps the
        // column index in range.
        if (mode.quality == 0 || mode.quality > maxAntialiasQuality) continue;
        takeIntoRow(mode, kOffscreenRow);
        takeIntoRow(mode, kScreenRow);
    }
}

void GLContext::takeIntoRow(const SampleMode& mode, int32_t row) {
    bool colorAllowed = row == kScreenRow ? allowScreenColorSamples : allowOffscreenColorSamples;
    bool coverageAllowed = row == kScreenRow ? allowScreenCoverageSamples : allowOffscreenCoverageSamples;
    if ((mode.colorSamples > 1 && !colorAllowed) || (mode.coverageSamples > 1 && !coverageAllowed)) return;
    SampleMode& held = sampleModeTable[row][mode.quality];
    // A level filled from below carries the lower quality, not 0, so a mode that belongs there
    // must win through chooseMode: at level 2, a copied 2-sample entry gives way to a 4-sample
    // mode.
    ModeChoice choice = held.quality == 0 ? ModeChoice::TakeNew : chooseMode(held, mode, mode.quality);
    if (choice == ModeChoice::KeepHeld) return;
    if (choice == ModeChoice::TakeNew) held = mode;
    fillEmptyLevels(row);
}

// Empty levels take a copy of the level below, so a quality asked for that the driver
// lacks falls back to the next lower one (upgraded by supersampling when allowed).
void GLContext::fillEmptyLevels(int32_t row) {
    SampleMode* levels = sampleModeTable[row];
    // Ascending order lets a copy travel up through several empty levels. Level 1 copies the empty
    // level 0 and so stays empty itself.
    for (int32_t level = 1; level < kQualityLevels; ++level) {
        if (levels[level].quality != 0) continue;
        levels[level] = levels[level - 1];
        // When upgrading reaches level 3, a quality 1 entry copied to level 2 becomes quality 2
        // with supersample 4. Level 3 copies that unchanged, because supersample is already set.
        if (upgradeFilledLevels && level <= maxAntialiasQuality && levels[level].supersample == 0 &&
            levels[level].quality != 0) {
            levels[level].supersample = 4;
            levels[level].quality += 1;
        }
    }
}

void GLContext::renderbufferStorageSamples(GLenum target, GLsizei coverageSamples, GLsizei colorSamples,
                                           GLenum internalFormat, GLsizei width, GLsizei height) {
    // Each fallback drops counts: multisample storage ignores coverageSamples, and plain storage
    // ignores both, giving a single-sampled buffer.
    if (m_gl.renderbufferStorageCoverageProc)
        m_gl.renderbufferStorageCoverageProc(target, coverageSamples, colorSamples, internalFormat, width,
                                             height);
    else if (m_gl.renderbufferStorageMultisampleProc)
        m_gl.renderbufferStorageMultisampleProc(target, colorSamples, internalFormat, width, height);
    else
        m_gl.glRenderbufferStorage(target, internalFormat, width, height);
}

void GLContext::blitFramebuffer(GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0,
                                GLint dstX1, GLint dstY1, GLbitfield mask, GLenum filter) {
    if (m_gl.blitFramebufferProc)
        m_gl.blitFramebufferProc(srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, mask, filter);
}

void GLContext::resolveMultisampleFramebuffer() {
    if (m_gl.resolveMultisampleProc) m_gl.resolveMultisampleProc();
}

void GLContext::discardAttachments(GLenum target, GLsizei count, const GLenum* attachments) {
    // A discard only tells the driver that contents need not be kept, so skipping it does not
    // change the picture.
    if (m_gl.discardFramebufferProc) m_gl.discardFramebufferProc(target, count, attachments);
}

}  // namespace render
