// A Context3D's look at its device: profile checks and the automatic choice, size limits,
// compressed encodings, texture format allocations and device flags, decided from
// described devices, then read from Mesa as it is and through a surface that reports
// OpenGL ES 2 with few extensions.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "render/gpu/context/DisplayGPULock.h"
#include "render/gpu/context/Stage3DSurface.h"
#include "stage3d/gles/GLDeviceCapabilities.h"
#include "tests/stage3d/MesaShaderWorld.h"
#include "tests/stage3d/MesaStage3DSurface.h"

namespace stage3d {
namespace {

// An OpenGL ES 3 device beyond every profile's needs.
GLDeviceReport roomyDevice() {
    // Only names, version and limits are filled in. The extension flags keep the report's
    // defaults, and tests set the ones they need.
    GLDeviceReport report;
    report.vendor = "Mesa";
    report.renderer = "llvmpipe";
    report.majorVersion = 3;
    report.maxTextureSize = report.maxRenderbufferSize = 8192;
    report.maxViewport[0] = report.maxViewport[1] = 8192;
    report.maxCubeTextureSize = 2048;
    // Exactly enough for profile 6: with 15 the automatic choice falls to 4.
    report.maxVertexAttribs = 16;
    report.maxVertexUniformVectors = 256;
    report.maxFragmentUniformVectors = 224;
    return report;
}

// An OpenGL ES 2 tile renderer with the half-float and derivatives extensions and few
// uniforms, whose exact name stands in for them.
GLDeviceReport sgx543() {
    // Limits not overridden below, such as the viewport and the 16 attributes, stay those of the
    // roomy device.
    GLDeviceReport report = roomyDevice();
    report.vendor = "Imagination Technologies";
    // The exact string counts: "PowerVR SGX 543MP2" with the same uniform counts gets profile 2
    // instead of 3.
    report.renderer = "PowerVR SGX 543";
    report.majorVersion = 2;
    report.maxTextureSize = 4096;
    report.maxVertexUniformVectors = 128;
    report.maxFragmentUniformVectors = 64;
    // Profile 3 on OpenGL ES 2 needs all three; the cases below take away one at a time and lose
    // it.
    report.halfFloat = report.halfFloatLinear = report.standardDerivatives = true;
    return report;
}

// applyGLDevice takes the profile by reference. Given kBestProfile it writes back the highest one
// the device can run; given a definite number it only accepts or refuses, and the number stays as
// it was.
TEST(GLDeviceCapabilities, TheProfileIsCheckedOrChosenFromTheDevice) {
    struct Case {
        const char* name;
        GLDeviceReport report;
        // Edits a copy of the report, so each case shows the effect of a small change from a known
        // device.
        std::function<void(GLDeviceReport&)> change;
        int32_t requested;
        bool accepted;
        int32_t profile;  // after the call
    };
    auto keep = [](GLDeviceReport&) {};
    // Most cases sit on either side of a threshold. A 2048 texel limit allows only profile 1, even
    // on OpenGL ES 3, and 1024 allows none, which leaves kBestProfile in place. On OpenGL ES 2
    // without the exact device name, 251 vertex uniforms give profile 3 and 250 give 2.
    const Case cases[] = {
        {"ES 3 with 16 attributes and 224 fragment uniforms", roomyDevice(), keep, kBestProfile, true, 6},
        {"15 attributes", roomyDevice(), [](GLDeviceReport& r) { r.maxVertexAttribs = 15; }, kBestProfile,
         true, 4},
        {"199 fragment uniforms", roomyDevice(), [](GLDeviceReport& r) { r.maxFragmentUniformVectors = 199; },
         kBestProfile, true, 4},
        {"ES 3 with 2048 texels", roomyDevice(), [](GLDeviceReport& r) { r.maxTextureSize = 2048; },
         kBestProfile, true, 1},
        {"below 2048 texels", roomyDevice(), [](GLDeviceReport& r) { r.maxTextureSize = 1024; }, kBestProfile,
         false, kBestProfile},
        {"ES 2 with the three features", sgx543(), keep, kBestProfile, true, 3},
        {"without linear half floats", sgx543(), [](GLDeviceReport& r) { r.halfFloatLinear = false; },
         kBestProfile, true, 2},
        {"without derivatives", sgx543(), [](GLDeviceReport& r) { r.standardDerivatives = false; },
         kBestProfile, true, 2},
        {"with 2048 texels", sgx543(), [](GLDeviceReport& r) { r.maxTextureSize = 2048; }, kBestProfile, true,
         1},
        {"a longer name is not the exact one the uniforms need", sgx543(),
         [](GLDeviceReport& r) { r.renderer = "PowerVR SGX 543MP2"; }, kBestProfile, true, 2},
        {"another vendor with enough uniforms", sgx543(),
         [](GLDeviceReport& r) {
             // The renderer keeps its exact name, but with another vendor it no longer stands in
             // for the uniforms, so the counts have to be enough by themselves.
             r.vendor = "Mesa";
             r.maxVertexUniformVectors = 251;
             r.maxFragmentUniformVectors = 65;
         },
         kBestProfile, true, 3},
        {"and with 250 vertex uniforms", sgx543(),
         [](GLDeviceReport& r) {
             r.vendor = "Mesa";
             r.maxVertexUniformVectors = 250;
             // Kept at 65 as in the case before, so the vertex count alone decides the difference.
             r.maxFragmentUniformVectors = 65;
         },
         kBestProfile, true, 2},
        {"standard on ES 2", sgx543(), keep, 4, false, 4},
        {"standardConstrained on ES 2 with the features", sgx543(), keep, 3, true, 3},
        {"standardConstrained without them", sgx543(), [](GLDeviceReport& r) { r.halfFloat = false; }, 3,
         false, 3},
        {"baselineExtended at 2048 texels", sgx543(), [](GLDeviceReport& r) { r.maxTextureSize = 2048; }, 2,
         false, 2},
        {"baseline at 2048 texels", sgx543(), [](GLDeviceReport& r) { r.maxTextureSize = 2048; }, 1, true, 1},
        {"standardExtended with 15 attributes", roomyDevice(),
         [](GLDeviceReport& r) { r.maxVertexAttribs = 15; }, 5, false, 5},
        {"enhanced on the roomy device", roomyDevice(), keep, 6, true, 6},
        {"a profile that does not exist", roomyDevice(), keep, 7, false, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GLDeviceReport report = c.report;
        c.change(report);
        int32_t profile = c.requested;
        // New for every case, so nothing written for one device can carry over to the next.
        GLDeviceCapabilities capabilities;
        EXPECT_EQ(applyGLDevice(report, profile, capabilities), c.accepted);
        // Checked after refusals as well: a refused request must not be replaced by a lower
        // profile.
        EXPECT_EQ(profile, c.profile);
    }
}

// The capabilities are filled in even when the device is refused, and the size test below relies
// on that.
struct Applied {
    bool accepted;
    GLDeviceCapabilities capabilities;
};
Applied apply(const GLDeviceReport& report) {
    Applied applied{};
    // Asking for the best profile means a refusal comes from the device and not from the request.
    // The profile chosen is dropped.
    int32_t profile = kBestProfile;
    applied.accepted = applyGLDevice(report, profile, applied.capabilities);
    return applied;
}

TEST(GLDeviceCapabilities, SizesAreTheSmallestLimitOfTheDevice) {
    GLDeviceReport report = roomyDevice();
    // The renderbuffer limit is now the smallest, so it sets the back buffer size although
    // textures and viewport allow 8192.
    report.maxRenderbufferSize = 4096;
    // Raised above the expected 1024 to show that cube textures are capped whatever the device
    // offers.
    report.maxCubeTextureSize = 4096;
    Applied applied = apply(report);
    ASSERT_TRUE(applied.accepted);
    EXPECT_EQ(applied.capabilities.maxBackBufferSize, 4096u);
    EXPECT_EQ(applied.capabilities.maxCubeTextureSize, 1024u);
    // With all the back buffer's limits at 32768, the cap of 16384 decides.
    report.maxRenderbufferSize = report.maxTextureSize = report.maxViewport[0] = report.maxViewport[1] =
        32768;
    EXPECT_EQ(apply(report).capabilities.maxBackBufferSize, 16384u);
    // One viewport dimension is enough to lower the size, and 2047 is just under the 2048 that the
    // lowest profile needs.
    report.maxViewport[1] = 2047;
    applied = apply(report);
    EXPECT_FALSE(applied.accepted);
    EXPECT_EQ(applied.capabilities.maxBackBufferSize, 2047u) << "what was written stays written";
}

// The report gains features step by step, and the expected value is a set of bits. PVRTC alone
// gives 0x44, that is 0x40 and 0x04. Adding S3TC brings 0x01 and 0x10, and the 0x10 takes the
// place of 0x40, leaving 0x15.
TEST(GLDeviceCapabilities, CompressedEncodingsPreferDxt5ToPvrtcWithAlpha) {
    GLDeviceReport report = sgx543();
    EXPECT_EQ(apply(report).capabilities.compressedEncodings, 0u);
    report.pvrtc = true;
    EXPECT_EQ(apply(report).capabilities.compressedEncodings, 0x44u);
    report.s3tc = true;
    EXPECT_EQ(apply(report).capabilities.compressedEncodings, 0x15u);
    // OpenGL ES 3 adds 0x88 and takes nothing away: 0x15 | 0x88 = 0x9D.
    report.majorVersion = 3;
    EXPECT_EQ(apply(report).capabilities.compressedEncodings, 0x9Du);
    // Starts over from a device without compressed formats, to show that separate DXT1 and DXT5
    // flags lead to the same 0x15 as the single S3TC flag.
    report = sgx543();
    report.dxt1 = true;
    EXPECT_EQ(apply(report).capabilities.compressedEncodings, 0x01u);
    report.dxt5 = report.pvrtc = true;
    EXPECT_EQ(apply(report).capabilities.compressedEncodings, 0x15u);
}

TEST(GLDeviceCapabilities, DeviceFlagsFollowTheVendorAndRenderer) {
    struct Case {
        const char* vendor;
        const char* renderer;
        uint8_t useBufferObjects, keepBufferCopies, adreno, cubeNearest, cubeDetach;
    };
    // The pairs show how strictly names are matched. "Qualcomm Inc." still gets the Adreno
    // workarounds but not the buffer copies. "PowerVR SGX 540" gets the detach quirk and "PowerVR
    // SGX 5400" does not, while "Imagination" alone gets none of that vendor's flags.
    const Case cases[] = {
        {"Mesa", "llvmpipe", 1, 0, 0, 0, 0},
        {"Qualcomm", "Adreno (TM) 320", 0, 1, 1, 0, 0},
        {"Qualcomm Inc.", "Adreno (TM) 320", 0, 0, 1, 0, 0},  // copies need the exact vendor
        {"Imagination Technologies", "PowerVR SGX 540", 1, 1, 0, 0, 1},
        {"Imagination Technologies", "PowerVR SGX 543MP2", 1, 1, 0, 1, 0},
        {"Imagination Technologies", "PowerVR SGX 5400", 1, 1, 0, 0, 0},
        {"Imagination", "PowerVR SGX 540", 1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.vendor) + " / " + c.renderer);
        // Every row shares the same version and limits, so only the two names can change the
        // flags.
        GLDeviceReport report = roomyDevice();
        report.vendor = c.vendor;
        report.renderer = c.renderer;
        const Applied applied = apply(report);
        ASSERT_TRUE(applied.accepted);
        EXPECT_EQ(applied.capabilities.useBufferObjects, c.useBufferObjects);
        EXPECT_EQ(applied.capabilities.keepBufferCopies, c.keepBufferCopies);
        EXPECT_EQ(applied.capabilities.adrenoWorkarounds, c.adreno);
        EXPECT_EQ(applied.capabilities.cubeNearestMipmapQuirk, c.cubeNearest);
        EXPECT_EQ(applied.capabilities.cubeTargetDetachQuirk, c.cubeDetach);
    }
}

TEST(GLDeviceCapabilities, TextureFormatsComeFromTheTableOfTheVersion) {
    const GLDeviceCapabilities es3 = apply(roomyDevice()).capabilities;
    const GLDeviceCapabilities es2 = apply(sgx543()).capabilities;
    // Each entry carries its own index as its code, including those with no allocation, such as 3
    // and 16, whose other fields are zero.
    for (uint32_t code = 0; code < kGLTextureFormatCount; ++code) {
        EXPECT_EQ(es3.textureFormats[code].code, code);
        EXPECT_EQ(es2.textureFormats[code].code, code);
    }
    struct Row {
        uint32_t code;
        // The OpenGL ES 2 format comes first in each row. Of the rows below only code 2 differs:
        // OpenGL ES 3 uses the sized GL_RGBA16F with GL_HALF_FLOAT, while OpenGL ES 2 repeats
        // GL_RGBA and takes GL_HALF_FLOAT_OES, an enum with another value.
        GLTextureFormat es2, es3;
    };
    const Row rows[] = {
        {1, {1, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE}, {1, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE}},
        {2, {2, GL_RGBA, GL_RGBA, GL_HALF_FLOAT_OES}, {2, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT}},
        {3, {3, 0, 0, 0}, {3, 0, 0, 0}},
        {9, {9, GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5}, {9, GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5}},
        {10,
         {10, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
         {10, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4}},
        {11, {11, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE}, {11, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE}},
        {16, {16, 0, 0, 0}, {16, 0, 0, 0}},
    };
    // As a vector, a whole format can be compared and printed by a single EXPECT_EQ.
    auto fields = [](const GLTextureFormat& f) {
        return std::vector<uint32_t>{f.code, f.internalFormat, f.format, f.type};
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(fields(es2.textureFormats[row.code]), fields(row.es2));
        EXPECT_EQ(fields(es3.textureFormats[row.code]), fields(row.es3));
    }
}

using MesaSurface = vessiktest::MesaStage3DSurface;

// Brings a live Mesa context; each test puts its own surface over it to decide what version and
// extensions are reported.
class GLDeviceOnMesa : public vessiktest::MesaShaderWorld {
protected:
    uint32_t mesaMajor() {
        int major = 0, minor = 0;
        // Reads 3 from "OpenGL ES 3.2". A string of another form leaves 0, which the version
        // assertion in the next test rejects.
        std::sscanf(reinterpret_cast<const char*>(gl.glGetString(GL_VERSION)), "OpenGL ES %d.%d", &major,
                    &minor);
        return uint32_t(major);
    }
};

TEST_F(GLDeviceOnMesa, MesaRunsTheEnhancedProfile) {
    ASSERT_GE(mesaMajor(), 3u);
    MesaSurface surface(egl, gl, mesaMajor());
    int32_t profile = kBestProfile;
    GLDeviceCapabilities capabilities;
    ASSERT_TRUE(initializeGLDevice(&surface, gl, profile, capabilities));
    EXPECT_EQ(profile, int32_t(Profile::Enhanced));
    // The exact size depends on Mesa's limits, so only the range is checked: an accepted device
    // has at least 2048, and the cap is 16384.
    EXPECT_GE(capabilities.maxBackBufferSize, 2048u);
    EXPECT_LE(capabilities.maxBackBufferSize, 16384u);
    EXPECT_EQ(capabilities.maxCubeTextureSize, 1024u);
    // Comparing with the mask itself demands both bits; a test for nonzero would pass with one.
    EXPECT_EQ(capabilities.compressedEncodings & 0x88u, 0x88u);
    EXPECT_EQ(capabilities.compressedEncodings & 0x44u, 0u);
    EXPECT_EQ(capabilities.textureFormats[2].internalFormat, uint32_t(GL_RGBA16F));
    EXPECT_TRUE(capabilities.useBufferObjects);
    EXPECT_EQ(surface.lock.operation, render::GpuLockOperation::Context3DWork) << "read as Context3D work";
    // A device that runs the highest profile must accept each lower one when asked, and must not
    // raise the request.
    for (int32_t requested = 0; requested <= 6; ++requested) {
        int32_t asked = requested;
        EXPECT_TRUE(initializeGLDevice(&surface, gl, asked, capabilities)) << requested;
        EXPECT_EQ(asked, requested);
    }
}

TEST_F(GLDeviceOnMesa, AnOpenGLES2SurfaceWithFewExtensionsGetsABaselineProfile) {
    MesaSurface surface(egl, gl, 2, {"GL_OES_standard_derivatives"}, false);
    int32_t profile = kBestProfile;
    GLDeviceCapabilities capabilities;
    ASSERT_TRUE(initializeGLDevice(&surface, gl, profile, capabilities));
    EXPECT_EQ(profile, int32_t(Profile::BaselineExtended)) << "no half-float textures";
    EXPECT_EQ(capabilities.compressedEncodings & 0x88u, 0u) << "no ETC2 on OpenGL ES 2";
    // The version the surface reports picks the format table, even though the context underneath
    // is the same.
    EXPECT_EQ(capabilities.textureFormats[2].type, uint32_t(GL_HALF_FLOAT_OES));
    // Profile 3 fails for lack of half floats, while 4 and 6 are beyond OpenGL ES 2 whatever its
    // extensions.
    for (int32_t refused : {3, 4, 6}) {
        int32_t asked = refused;
        EXPECT_FALSE(initializeGLDevice(&surface, gl, asked, capabilities)) << refused;
    }
    // With the half-float extensions, where Mesa lists them, the standard features are whole.
    MesaSurface halfFloats(
        egl, gl, 2,
        {"GL_OES_standard_derivatives", "GL_OES_texture_half_float", "GL_OES_texture_half_float_linear"},
        false);
    // Listing a name for the surface does not make Mesa have it, so this part runs only where both
    // extensions are really there.
    if (halfFloats.hasExtension("GL_OES_texture_half_float") &&
        halfFloats.hasExtension("GL_OES_texture_half_float_linear")) {
        // The earlier call left its choice here; without the reset this one would check that
        // profile instead of choosing anew.
        profile = kBestProfile;
        ASSERT_TRUE(initializeGLDevice(&halfFloats, gl, profile, capabilities));
        EXPECT_EQ(profile, int32_t(Profile::StandardConstrained));
    }
}

TEST_F(GLDeviceOnMesa, AnUnusableSurfaceFailsTheCreation) {
    MesaSurface surface(egl, gl, mesaMajor());
    surface.valid = false;
    int32_t profile = kBestProfile;
    GLDeviceCapabilities capabilities;
    EXPECT_FALSE(initializeGLDevice(&surface, gl, profile, capabilities));
    // The failure comes before any profile is chosen, so the request is left as it was.
    EXPECT_EQ(profile, kBestProfile);
}

}  // namespace
}  // namespace stage3d
