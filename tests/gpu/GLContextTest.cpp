/*
 * Drives GLContext's driver detection with a fake driver whose strings, integers and missing entry
 * points the tests set beforehand, then reads back what the context concluded. detect() can run
 * repeatedly on one context, so a test changes the driver and detects again to compare outcomes.
 * The sample modes found this way feed a table indexed by quality level and row, which is rebuilt
 * after its options change. Configuration updates are checked by comparing the owner's settings
 * with those the context holds. One test replaces the fake lookup with real EGL entry points and
 * skips if there is no context.
 */
#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <cstring>

#include "render/gpu/context/GLContext.h"
#include "tests/gpu/FakeGLDriver.h"
#include "tests/gpu/HeadlessEGL.h"

using namespace render;
using gputest::FakeConfigOwner;
using gputest::FakeGLContext;
using gputest::FakeGLDriver;

namespace {

// The driver and the owner are declared before the context, which takes their addresses, and are
// destroyed after it. Googletest makes a new fixture for each test, so driver settings do not
// carry over between tests.
struct DetectionFixture : ::testing::Test {
    bool detect() { return context.initialize(&scratch); }

    FakeGLDriver driver;
    FakeConfigOwner owner;
    FakeGLContext context{&owner, &driver};
    DisplayConfig scratch;
};

// The options the iOS context sets after detection: colour multisampling on the screen
// only, up to quality 2.
void applyScreenOnlyAntialiasing(GLContext& context) {
    context.maxAntialiasQuality = 2;
    context.allowScreenCoverageSamples = 0;
    context.allowOffscreenColorSamples = 0;
    context.allowOffscreenCoverageSamples = 0;
    // The table is computed from the options above, so building it comes last.
    context.buildSampleModeTable();
}

}  // namespace

TEST_F(DetectionFixture, VersionIsTheFirstDotWithDigitsOnBothSides) {
    struct Case {
        const char* version;
        int32_t major, minor;
    };
    // In the first string 2.0 comes before 1.5 and wins. In the fourth, the dot in ".5" has a
    // space before it and is passed over for 12.34, whose numbers are read with all their digits.
    // When no dot qualifies, both numbers are 0.
    for (auto [version, major, minor] : {Case{"OpenGL ES 2.0 Vendor 1.5", 2, 0},
                                         {"OpenGL ES 3.2 Mesa 22.3.6", 3, 2},
                                         {"OpenGL ES-CM 1.1", 1, 1},
                                         {"ES .5 then 12.34", 12, 34},
                                         {"no. digits .here", 0, 0}}) {
        driver.version = version;
        // Versions below 2.0 need an extension for framebuffer objects. Without this one, the 1.1
        // and 0.0 cases would fail to initialize before their numbers could be checked.
        driver.extensions = "GL_OES_framebuffer_object";
        ASSERT_TRUE(detect()) << version;
        EXPECT_EQ(context.majorVersion, major) << version;
        EXPECT_EQ(context.minorVersion, minor) << version;
        EXPECT_EQ(context.apiKind, kOpenGLES);
    }
}

TEST_F(DetectionFixture, VendorIsTheFirstKnownNameInTheString) {
    struct Case {
        const char* vendor;
        int32_t kind;
    };
    // The first string also contains ARM, yet must give NVIDIA. Three different strings map to
    // PowerVR, and an unknown vendor gives kVendorOther instead of making detection fail.
    for (auto [vendor, kind] : {Case{"NVIDIA Corporation (ARM build)", kVendorNVIDIA},
                                {"Qualcomm", kVendorQualcomm},
                                {"Imagination Technologies", kVendorPowerVR},
                                {"Apple Computer, Inc.", kVendorPowerVR},
                                {"QNX Software Systems", kVendorPowerVR},
                                {"ARM", kVendorARM},
                                {"Mesa", kVendorOther}}) {
        driver.vendor = vendor;
        ASSERT_TRUE(detect());
        EXPECT_EQ(context.vendor, kind) << vendor;
    }
}

TEST_F(DetectionFixture, CapabilityWordsAreTheExtensionPrefixes) {
    struct Case {
        const char* extensions;
        int32_t GLContext::*capability;
        int32_t expected;
    };
    // Each row sets one extension string and names the capability word to read through a member
    // pointer. Reading BGRA and BGRA textures are separate words, so GL_EXT_bgra grants only the
    // first and the APPLE extension only the second. The empty string still gives core framebuffer
    // objects, which come from the version.
    const Case cases[] = {
        {"GL_EXT_shader_framebuffer_fetch", &GLContext::framebufferFetch, kPrefixNone},
        {"GL_NV_shader_framebuffer_fetch", &GLContext::framebufferFetch, kPrefixNV},
        {"GL_OES_framebuffer_object", &GLContext::framebufferObject, kPrefixOES},
        {"GL_OES_framebuffer_object", &GLContext::framebufferObjectNonOES, kPrefixNone},
        {"GL_EXT_framebuffer_object", &GLContext::framebufferObjectNonOES, kPrefixEXT},
        {"", &GLContext::framebufferObject, kPrefixCore},
        {"GL_EXT_bgra", &GLContext::bgraRead, kPrefixEXT},
        {"GL_APPLE_texture_format_BGRA8888", &GLContext::bgraRead, kPrefixNone},
        {"GL_APPLE_texture_format_BGRA8888", &GLContext::bgraTexture, kPrefixAPPLE},
        {"GL_EXT_bgra GL_NV_texture_compression_s3tc_update", &GLContext::bgraTexture, kPrefixNone},
        {"GL_EXT_unpack_subimage", &GLContext::unpackSubimage, kPrefixEXT},
        {"GL_EXT_discard_framebuffer", &GLContext::discardFramebuffer, kPrefixEXT},
        {"GL_APPLE_framebuffer_multisample", &GLContext::framebufferMultisample, kPrefixAPPLE},
        {"GL_NV_framebuffer_blit", &GLContext::framebufferBlit, kPrefixNV},
        {"GL_NV_coverage_sample", &GLContext::coverageSample, kPrefixNV},
    };
    for (const Case& c : cases) {
        driver.extensions = c.extensions;
        // The same context is detected again for each row, so old words must be cleared.
        // bgraTexture, for example, goes from kPrefixAPPLE in one row back to kPrefixNone in the
        // next.
        ASSERT_TRUE(detect()) << c.extensions;
        EXPECT_EQ(context.*c.capability, c.expected) << c.extensions;
    }
}

TEST_F(DetectionFixture, EntryPointsFollowTheVersionAndTheirExtension) {
    driver.extensions = "GL_EXT_discard_framebuffer GL_APPLE_framebuffer_multisample";
    ASSERT_TRUE(detect());
    EXPECT_NE(context.gl().discardFramebufferProc, nullptr);
    EXPECT_NE(context.gl().resolveMultisampleProc, nullptr);
    // Neither an extension nor the version offers a blit here, so its pointer stays null. Callers
    // can test the pointer itself before calling.
    EXPECT_EQ(context.gl().blitFramebufferProc, nullptr);
    EXPECT_FALSE(context.packedDepthStencil);

    // A discard the driver cannot resolve is no discard.
    driver.missing = {"glDiscardFramebufferEXT"};
    ASSERT_TRUE(detect());
    // The capability word drops to none together with the pointer. If the word kept its prefix,
    // code that trusts it would call a null function.
    EXPECT_EQ(context.discardFramebuffer, kPrefixNone);
    EXPECT_EQ(context.gl().discardFramebufferProc, nullptr);

    // From 3.0 these features are core and need no extension. The list of missing names persists
    // between detections, so it is cleared first.
    driver.version = "OpenGL ES 3.0";
    driver.extensions = "";
    driver.missing.clear();
    ASSERT_TRUE(detect());
    EXPECT_EQ(context.discardFramebuffer, kPrefixCore);
    EXPECT_EQ(context.framebufferMultisample, kPrefixCore);
    EXPECT_EQ(context.framebufferBlit, kPrefixCore);
    EXPECT_NE(context.gl().blitFramebufferProc, nullptr);
    EXPECT_TRUE(context.packedDepthStencil);
}

TEST_F(DetectionFixture, FallbacksRunWhereAnEntryPointIsMissing) {
    driver.extensions = "";
    ASSERT_TRUE(detect());
    // The fake logs every call, detection's own included. Remembering the length of the log limits
    // the check to the calls made after it.
    size_t start = driver.calls.size();
    context.renderbufferStorageSamples(GL_RENDERBUFFER, 0, 4, GL_RGBA8, 8, 8);
    context.blitFramebuffer(0, 0, 1, 1, 0, 0, 1, 1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    context.resolveMultisampleFramebuffer();
    context.discardAttachments(GL_FRAMEBUFFER, 0, nullptr);
    // With no extensions, the request for 4 samples falls back to plain storage, while blit,
    // resolve and discard issue no GL call at all.
    EXPECT_EQ(driver.namesSince(start), std::vector<std::string>{"glRenderbufferStorage"});

    driver.extensions = "GL_NV_framebuffer_multisample_coverage";
    ASSERT_TRUE(detect());
    start = driver.calls.size();
    context.renderbufferStorageSamples(GL_RENDERBUFFER, 8, 4, GL_RGBA8, 8, 8);
    ASSERT_EQ(driver.namesSince(start), std::vector<std::string>{"glRenderbufferStorageMultisampleCoverage"});
    // The coverage count of 8 comes before the colour count of 4, and both reach the driver in the
    // order they were passed. Swapping them would still compile, since both are plain integers.
    EXPECT_EQ(driver.calls.back().args, (std::vector<double>{GL_RENDERBUFFER, 8, 4, GL_RGBA8, 8, 8}));
}

TEST_F(DetectionFixture, InitializeFailsAndShutsDownWithoutWhatTheRendererNeeds) {
    struct Case {
        const char* what;
        void (*breakDriver)(FakeGLDriver&, FakeGLContext&);
    };
    const Case cases[] = {
        {"no extension string", [](FakeGLDriver& d, FakeGLContext&) { d.noExtensionString = true; }},
        {"no framebuffer objects before 2.0",
         [](FakeGLDriver& d, FakeGLContext&) { d.version = "OpenGL ES-CM 1.1"; }},
        {"a missing core entry point", [](FakeGLDriver& d, FakeGLContext&) { d.missing = {"glScissor"}; }},
        {"no attachment to the view", [](FakeGLDriver&, FakeGLContext& c) { c.attaches = false; }},
    };
    for (const Case& c : cases) {
        // Each case gets its own driver and context, so one broken setting cannot cause the next
        // case's failure and the shutdown count starts fresh.
        FakeGLDriver brokenDriver;
        FakeGLContext broken(&owner, &brokenDriver);
        c.breakDriver(brokenDriver, broken);
        EXPECT_FALSE(broken.initialize(&scratch)) << c.what;
        EXPECT_EQ(broken.shutdowns, 1) << c.what;
    }
    // The drivers made in the loop are destroyed at the end of each pass, so the static current
    // pointer is set back to the fixture's driver before detecting again.
    FakeGLDriver::current = &driver;

    owner.available = false;
    EXPECT_FALSE(detect());
    // Without a configuration, initialize fails before there is anything to undo, so unlike the
    // cases above it does not shut the context down.
    EXPECT_EQ(context.shutdowns, 0);
}

TEST_F(DetectionFixture, InitializeTakesTheOptionDefaultsFromTheConfiguration) {
    owner.config.gpuModeA = 1;
    owner.config.gpuModeB = 1;
    ASSERT_TRUE(detect());
    EXPECT_EQ(context.config, owner.config);
    EXPECT_EQ(context.allowScreenCoverageSamples, 1);
    EXPECT_EQ(context.configGpuModeA, 1);
    EXPECT_EQ(context.maxAntialiasQuality, 1);
    EXPECT_EQ(context.rendererOptionWord, -1);
    EXPECT_EQ(context.takePendingFault(), 0u);
}

TEST_F(DetectionFixture, ColorSampleModesAreTheCountsTheDriverAccepts) {
    driver.extensions = "GL_APPLE_framebuffer_multisample";
    driver.integers[GL_MAX_SAMPLES] = {4};
    ASSERT_TRUE(detect());
    std::vector<int32_t> counts;
    for (const SampleMode& mode : context.sampleModes) counts.push_back(mode.colorSamples);
    // The first mode has 0 samples and stands for no multisampling. Counts then run from 2 up to
    // the driver's maximum of 4; a single sample is not listed.
    EXPECT_EQ(counts, (std::vector<int32_t>{0, 2, 3, 4}));

    // Storage the driver refuses leaves its count out.
    driver.refusedSampleCounts = {3};
    ASSERT_TRUE(detect());
    counts.clear();
    for (const SampleMode& mode : context.sampleModes) counts.push_back(mode.colorSamples);
    EXPECT_EQ(counts, (std::vector<int32_t>{0, 2, 4}));
    // There is one deletion for each of the two detections, so the renderbuffer used to try the
    // counts is released even when one of them was refused.
    EXPECT_EQ(driver.countOf("glDeleteRenderbuffers"), 2u);
}

TEST_F(DetectionFixture, CoverageModesComeBeforeColourModesAndCoverageOnlyLast) {
    driver.extensions = "GL_NV_framebuffer_multisample_coverage GL_NV_coverage_sample";
    // The driver first reports how many pairs there are and then the pairs, coverage before
    // colour, so {8, 4, 16, 4} gives 4 colour samples with 8 and with 16 coverage samples. Index 0
    // remains the empty mode.
    driver.integers[kGLMaxMultisampleCoverageModes] = {2};
    driver.integers[kGLMultisampleCoverageModes] = {8, 4, 16, 4};  // (coverage, colour) pairs
    ASSERT_TRUE(detect());
    ASSERT_EQ(context.sampleModes.size(), 4u);
    EXPECT_EQ(context.sampleModes[1].colorSamples, 4);
    EXPECT_EQ(context.sampleModes[1].coverageSamples, 8);
    EXPECT_EQ(context.sampleModes[2].coverageSamples, 16);
    EXPECT_EQ(context.sampleModes[3].colorSamples, 0);
    EXPECT_EQ(context.sampleModes[3].coverageSamples, 4);
    EXPECT_EQ(context.sampleModes[3].coverageOnly, 1);
}

TEST_F(DetectionFixture, ScreenRowTakesTheBestColourCountPerLevel) {
    driver.extensions = "GL_APPLE_framebuffer_multisample";
    driver.integers[GL_MAX_SAMPLES] = {4};
    ASSERT_TRUE(detect());
    applyScreenOnlyAntialiasing(context);
    struct Case {
        int32_t level, quality, colorSamples;
    };
    // Level 3 keeps the copy of the 2-sample entry made when level 1 was first taken.
    for (auto [level, quality, colorSamples] : {Case{0, 0, 0}, {1, 1, 2}, {2, 2, 4}, {3, 1, 2}}) {
        EXPECT_EQ(context.sampleMode(level, kScreenRow)->quality, quality) << level;
        EXPECT_EQ(context.sampleMode(level, kScreenRow)->colorSamples, colorSamples) << level;
    }
    // Offscreen samples were switched off before the table was built, so every level of that row
    // falls back to quality 0 even though the driver supports multisampling.
    for (int32_t level = 0; level < GLContext::kQualityLevels; ++level)
        EXPECT_EQ(context.sampleMode(level, kOffscreenRow)->quality, 0) << level;

    // This writes straight into one table entry: level 0 now reports 4 samples without the table
    // being rebuilt.
    context.setSampleModeColorSamples(0, kScreenRow, 4);
    EXPECT_EQ(context.sampleMode(0, kScreenRow)->colorSamples, 4);
}

TEST_F(DetectionFixture, SampleModeTableChoosesByTheComparisonRules) {
    struct Mode {
        int32_t color, coverage;
    };
    struct Case {
        const char* what;
        std::vector<Mode> modes;
        int32_t maxQuality;
        uint8_t upgrade;
        int32_t level, quality, color, coverage, supersample;
    };
    // The order of the modes matters, as each one is compared with the mode held so far. At equal
    // coverage above the colour count, 3 colour samples replace 4, but 1 does not replace 2. In
    // the upgrade rows, level 2 starts from the 2-sample mode of quality 1 and reaches quality 2
    // through 4 × supersampling; level 3 copies that result without raising it further.
    const Case cases[] = {
        {"more coverage wins", {{2, 2}, {2, 4}}, 1, 0, 1, 1, 2, 4, 0},
        {"at most one colour sample yields to more", {{0, 4}, {2, 4}}, 1, 0, 1, 1, 2, 4, 0},
        {"more colour samples keep against at most one", {{2, 4}, {1, 4}}, 1, 0, 1, 1, 2, 4, 0},
        {"coverage above colour prefers fewer colour samples", {{4, 8}, {3, 8}}, 2, 0, 2, 2, 3, 8, 0},
        {"modes above the highest quality are skipped", {{4, 0}}, 1, 0, 2, 0, 0, 0, 0},
        {"a filled level is upgraded by supersampling", {{2, 0}}, 3, 1, 2, 2, 2, 0, 4},
        {"an upgraded copy is not upgraded again", {{2, 0}}, 3, 1, 3, 2, 2, 0, 4},
        {"no upgrade beyond the highest quality", {{2, 0}}, 1, 1, 2, 1, 2, 0, 0},
    };
    for (const Case& c : cases) {
        // Detection does not run here; the modes are filled in by hand. The default mode goes
        // first because the table needs an entry to fall back on when no other mode fits.
        context.sampleModes = {SampleMode{}};
        for (Mode mode : c.modes)
            context.sampleModes.push_back(SampleMode{0, mode.color, mode.coverage, 0, 0});
        context.maxAntialiasQuality = c.maxQuality;
        context.upgradeFilledLevels = c.upgrade;
        context.buildSampleModeTable();
        // When the only mode has 4 samples and the limit is quality 1, the mode is skipped and
        // this entry reads all zeros.
        const SampleMode& held = *context.sampleMode(c.level, kOffscreenRow);
        EXPECT_EQ(held.quality, c.quality) << c.what;
        EXPECT_EQ(held.colorSamples, c.color) << c.what;
        EXPECT_EQ(held.coverageSamples, c.coverage) << c.what;
        EXPECT_EQ(held.supersample, c.supersample) << c.what;
    }
}

TEST_F(DetectionFixture, UpdateConfigReportsWhatChanged) {
    ASSERT_TRUE(detect());
    struct Case {
        const char* what;
        void (*change)(DisplayConfig&);
        uint32_t bits;
    };
    // Each row changes one setting and expects only its own bit. The alpha bits and the GPU mode
    // share kChangedSurfaceParams, and a forced update reports a changed view although nothing
    // differs. The view case needs only a different pointer, so the configuration's own address
    // serves.
    const Case cases[] = {
        {"nothing", [](DisplayConfig&) {}, 0},
        {"surface kind", [](DisplayConfig& c) { c.surfaceKind = 3; }, kChangedSurfaceKind},
        {"view", [](DisplayConfig& c) { c.view = &c; }, kChangedView},
        {"forced update of the same configuration", [](DisplayConfig& c) { c.forceUpdate = 1; },
         kChangedView},
        {"visibility", [](DisplayConfig& c) { c.visible = 0; }, kChangedVisibility},
        {"alpha bits", [](DisplayConfig& c) { c.surfaceParams[3] = 0; }, kChangedSurfaceParams},
        {"gpu mode", [](DisplayConfig& c) { c.gpuModeC = 1; }, kChangedSurfaceParams},
        {"full screen", [](DisplayConfig& c) { c.fullScreen = 1; }, kChangedFullScreen},
        {"size", [](DisplayConfig& c) { c.height = 100; }, kChangedSize},
    };
    DisplayConfig base = owner.config;
    for (const Case& c : cases) {
        // Both sides and the flags are reset before each case, so the difference is exactly the
        // one change and no bit from an earlier case is left over.
        context.config = base;
        context.changeFlags = 0;
        owner.config = base;
        c.change(owner.config);
        EXPECT_EQ(context.updateConfig(&scratch), c.bits) << c.what;
        // Reporting a change also adopts it: the context now holds the owner's settings, so a
        // second update would find no difference in them.
        EXPECT_EQ(context.config, owner.config) << c.what;
    }

    owner.available = false;
    // Only this bit is compared, because the flags were not reset and may hold others. Losing the
    // configuration also destroys the surfaces, and the bit is cleared once a configuration is
    // available again.
    EXPECT_EQ(context.updateConfig(&scratch) & kNoDisplayConfig, kNoDisplayConfig);
    EXPECT_EQ(context.surfacesDestroyed, 1);
    owner.available = true;
    EXPECT_EQ(context.updateConfig(&scratch) & kNoDisplayConfig, 0u);
}

namespace {

class ContextTestMesaGL : public FakeGLContext {
public:
    using FakeGLContext::FakeGLContext;
    // Names resolve to the driver's real functions, so the fake driver is not needed and the test
    // passes null for it.
    GLProc procAddress(const char* name) override { return eglGetProcAddress(name); }
};

}  // namespace

TEST(GLContextOnMesa, DetectsTheSoftwareDriver) {
    // The headless context is made first and outlives the GLContext, because real GL calls need a
    // current context throughout.
    gputest::HeadlessEGL egl(16, 16);
    if (!egl.ready()) GTEST_SKIP() << "no headless EGL context";
    FakeConfigOwner owner;
    ContextTestMesaGL context(&owner, nullptr);
    DisplayConfig scratch;
    ASSERT_TRUE(context.initialize(&scratch));
    EXPECT_GE(context.majorVersion, 2);
    EXPECT_EQ(context.vendor, kVendorOther);
    EXPECT_GE(context.maxSurfaceSize, 1024);
    EXPECT_NE(context.framebufferObject, kPrefixNone);
    const char* version = reinterpret_cast<const char*>(context.gl().glGetString(GL_VERSION));
    // A null string would crash strncmp, so this check stops the test. The comparison covers the 9
    // characters of "OpenGL ES".
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(std::strncmp(version, "OpenGL ES", 9), 0) << version;
    // Mesa's software driver multisamples: every mode but the first has colour samples.
    ASSERT_GE(context.sampleModes.size(), 1u);
    for (size_t i = 1; i < context.sampleModes.size(); ++i) EXPECT_GE(context.sampleModes[i].colorSamples, 2);
    // Trying out sample counts must leave no error pending, or a later error check would blame an
    // unrelated call.
    EXPECT_EQ(context.gl().glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(DetectionFixture, NegativeDriverCountsGiveNoModes) {
    driver.extensions = "GL_EXT_framebuffer_multisample GL_NV_framebuffer_multisample_coverage";
    // Negative counts must act like zero. Used as a loop bound or a buffer size without a check,
    // -2 could turn into a huge unsigned number; here only the first mode, without antialiasing,
    // remains.
    driver.integers[GL_MAX_SAMPLES] = {-1};
    driver.integers[kGLMaxMultisampleCoverageModes] = {-2};
    ASSERT_TRUE(detect());
    EXPECT_EQ(context.sampleModes.size(), 1u);
}
