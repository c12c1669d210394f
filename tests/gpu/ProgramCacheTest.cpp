// The program cache: its hash and bucket arithmetic, growth, equality of keys, and what a
// failed link leaves behind, over the recording driver.

#include <gtest/gtest.h>

#include <string>

#include "render/gpu/programs/ProgramAssembly.h"
#include "render/gpu/programs/ProgramCache.h"
#include "tests/gpu/FakeGLDriver.h"

using namespace render;
using gputest::FakeConfigOwner;
using gputest::FakeGLContext;
using gputest::FakeGLDriver;

namespace {

// The order of the members matters. The context is built from the owner and the driver, so they
// come first. The cache comes last and is therefore destroyed first, while the context and driver
// that its programs were made with still exist.
struct ProgramCacheFixture : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(context.initialize(&scratch)); }
    std::unique_ptr<stage3d::GLSLProgram> newProgram() {
        // Raising the driver's own counter gives each program made here a different object name.
        return std::make_unique<stage3d::GLSLProgram>(context.gl(), ++driver.lastObjectName, 0, 0);
    }

    FakeGLDriver driver;
    FakeConfigOwner owner;
    FakeGLContext context{&owner, &driver};
    DisplayConfig scratch;
    ProgramCache cache;
};

}  // namespace

TEST(ProgramCacheHash, FoldsTheKeyWordsAndPicksABucket) {
    struct Case {
        ShaderKey key;
        uint32_t hash;
        size_t bucketOf16;
    };
    // The fields are combined by exclusive or. Blend mode 1 moves up to 0x00010000 and cancels the
    // equal kind word, which leaves 0. `strokeAndGradient` 0x31 goes into the top byte and gives
    // 0x31030000. Of the owner's address only the low 32 bits count, here 0x70.
    const Case cases[] = {
        {ShaderKey{.kindWord = 0x00010000, .blendMode = 1}, 0x00000000, 0},
        {ShaderKey{.kindWord = 0x00020000, .flags = 0x0001}, 0x00020001, 3},
        {ShaderKey{.kindWord = 0x00030000, .strokeAndGradient = 0x31}, 0x31030000, 1},
        {ShaderKey{.kindWord = 0, .owner = reinterpret_cast<const void*>(uintptr_t(0x1234500000070ULL))},
         0x00000070, 7},
        // Extra words fold in shifted by their index: (1 >> 0) ^ (1 << 0) is 0, (1 >> 1) ^ (1 << 1) is 2.
        {ShaderKey{.extraWords = {1, 1}}, 0x00000002, 2},
        {ShaderKey{.extraWords = std::vector<uint32_t>(17, 0)}, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProgramCache::hashOf(c.key), c.hash) << c.key.kindWord;
        // The bucket matches the hash's hex digits combined by exclusive or: 0x31030000 gives 3 ^
        // 1 ^ 0 ^ 3 = 1, and 0x00020001 gives 2 ^ 1 = 3.
        EXPECT_EQ(ProgramCache::bucketOf(c.hash, 16), c.bucketOf16) << c.key.kindWord;
    }
    // Only the bucket count's low bits of the folded hash count.
    EXPECT_EQ(ProgramCache::bucketOf(0x31030000, 32), 17u);
}

TEST_F(ProgramCacheFixture, TheNinthProgramGrowsTheTableFrom16To32Buckets) {
    EXPECT_EQ(cache.bucketCount(), 16u);
    for (uint8_t mode = 0; mode < 8; ++mode)
        cache.insert(newProgram(), ShaderKey{.kindWord = kSolidFillProgram, .blendMode = mode});
    // The table may be half full but no fuller: 8 programs stay in 16 buckets and the ninth
    // doubles them. In the same way 16 stay in 32 buckets, and the seventeenth program brings 64.
    EXPECT_EQ(cache.bucketCount(), 16u);
    cache.insert(newProgram(), ShaderKey{.kindWord = kSolidFillProgram, .blendMode = 8});
    EXPECT_EQ(cache.bucketCount(), 32u);
    EXPECT_EQ(cache.size(), 9u);
    // A key's bucket depends on the bucket count, so entries must have been placed anew during
    // growth for these lookups to succeed.
    for (uint8_t mode = 0; mode <= 8; ++mode)
        EXPECT_NE(cache.find(ShaderKey{.kindWord = kSolidFillProgram, .blendMode = mode}), nullptr)
            << int(mode);
    for (uint8_t mode = 9; mode < 16; ++mode)
        cache.insert(newProgram(), ShaderKey{.kindWord = kSolidFillProgram, .blendMode = mode});
    EXPECT_EQ(cache.bucketCount(), 32u);
    cache.insert(newProgram(), ShaderKey{.kindWord = kBitmapFillProgram});
    EXPECT_EQ(cache.bucketCount(), 64u);

    size_t deletesBefore = driver.countOf("glDeleteProgram");
    cache.clear();
    // Clearing deletes all 17 programs, counted from the figure taken just before, and goes back
    // to the first table size instead of keeping the grown one.
    EXPECT_EQ(driver.countOf("glDeleteProgram") - deletesBefore, 17u);
    EXPECT_EQ(cache.bucketCount(), 16u);
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.find(ShaderKey{.kindWord = kSolidFillProgram}), nullptr);
}

TEST_F(ProgramCacheFixture, KeysDifferingInAnyFieldFindTheirOwnPrograms) {
    // Only the addresses are used, as two distinct owners; the values are never read.
    int owners[2];
    // An extra word at index 0 cancels itself in the hash and a zero word adds nothing, so the
    // keys with {7}, {7, 0} and {8} share one hash with the first key. Only the comparison of the
    // full lists keeps them apart.
    const ShaderKey keys[] = {
        {.kindWord = kBitmapFillProgram, .owner = &owners[0]},
        {.kindWord = kGradientFillProgram, .owner = &owners[0]},
        {.kindWord = kBitmapFillProgram, .flags = kShaderRepeat, .owner = &owners[0]},
        {.kindWord = kBitmapFillProgram, .blendMode = 3, .owner = &owners[0]},
        {.kindWord = kBitmapFillProgram, .strokeAndGradient = 0x20, .owner = &owners[0]},
        {.kindWord = kBitmapFillProgram, .owner = &owners[1]},
        {.kindWord = kBitmapFillProgram, .owner = &owners[0], .extraWords = {7}},
        {.kindWord = kBitmapFillProgram, .owner = &owners[0], .extraWords = {7, 0}},
        {.kindWord = kBitmapFillProgram, .owner = &owners[0], .extraWords = {8}},
    };
    std::vector<stage3d::GLSLProgram*> programs;
    // The cache owns the programs and these are plain pointers. The ninth insert grows the table,
    // so the check below also shows that growth leaves the program objects in place.
    for (const ShaderKey& key : keys) programs.push_back(cache.insert(newProgram(), key)->program.get());
    for (size_t i = 0; i < std::size(keys); ++i) {
        ShaderKey probe = keys[i];  // an equal copy, not the cached one
        EXPECT_EQ(cache.findProgram(probe), programs[i]) << i;
    }
    // Without extra words a key is not equal to one that has them.
    ShaderKey bare{.kindWord = kBitmapFillProgram, .owner = &owners[0]};
    EXPECT_TRUE(cache.find(bare)->key.extraWords.empty());
}

TEST_F(ProgramCacheFixture, AFailedLinkIsReportedAndLeavesNothingCached) {
    driver.failLinks = true;
    ShaderKey key{.kindWord = kSolidFillProgram, .blendMode = 1};
    std::string error;
    EXPECT_EQ(buildFillProgram(context.gl(), cache, key, {}, &error), nullptr);
    EXPECT_FALSE(error.empty());
    // The cache must not hold an entry for the failed key; otherwise a later lookup would find it
    // and never link again.
    EXPECT_EQ(cache.size(), 0u);
    // The program and both shaders are deleted; the next use tries again.
    EXPECT_EQ(driver.countOf("glDeleteProgram"), 1u);
    EXPECT_EQ(driver.countOf("glDeleteShader"), 2u);
    EXPECT_EQ(programFor(context.gl(), cache, key, {}), nullptr);
    EXPECT_EQ(driver.countOf("glLinkProgram"), 2u);

    driver.failLinks = false;
    stage3d::GLSLProgram* program = programFor(context.gl(), cache, key, {});
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(cache.size(), 1u);
    // Served from the cache. The count below stays at three links: two failed ones and the one
    // that succeeded.
    EXPECT_EQ(programFor(context.gl(), cache, key, {}), program);
    EXPECT_EQ(driver.countOf("glLinkProgram"), 3u);
}

TEST_F(ProgramCacheFixture, LinkBindsAttributesBeforeAndSamplersAfterLinking) {
    driver.activeUniforms = {"u_texture"};
    ShaderKey key{.kindWord = kBitmapFillProgram, .strokeAndGradient = 0x30};
    ASSERT_NE(buildFillProgram(context.gl(), cache, key, {}), nullptr);
    std::vector<std::string> calls = driver.namesSince(0);
    // A name that was never called gives `calls.size()`, which would pass a greater-than check, so
    // the count of `glUniform1i` is tested before its position.
    auto firstOf = [&](const std::string& name) {
        return std::find(calls.begin(), calls.end(), name) - calls.begin();
    };
    auto lastOf = [&](const std::string& name) {
        // The distance from the found reverse iterator to `rend` is one more than the forward
        // index, hence the subtraction. A missing name gives -1.
        return calls.rend() - std::find(calls.rbegin(), calls.rend(), name) - 1;
    };
    EXPECT_EQ(driver.countOf("glBindAttribLocation"), 2u);  // a_position and a_normal
    // An attribute binding takes effect only at the next link, so each must come before it.
    EXPECT_LT(lastOf("glBindAttribLocation"), firstOf("glLinkProgram"));
    EXPECT_EQ(driver.countOf("glUniform1i"), 1u);
    EXPECT_GT(firstOf("glUniform1i"), firstOf("glLinkProgram"));
    // `glUniform1i` writes to the program in use, so the program has to be made current first, and
    // its uniform locations exist only once it is linked.
    EXPECT_GT(firstOf("glUniform1i"), firstOf("glUseProgram"));
}

TEST_F(ProgramCacheFixture, UniformSettersSkipNamesWithoutALocation) {
    // Each setter is tried with a name from this list, which has a location, and with one outside
    // it, which must return false.
    driver.activeUniforms = {"u_solidColor", "u_alpha_scale", "u_yuvoffset", "u_yuvtorgb", "u_textureMatrix"};
    stage3d::GLSLProgram program(context.gl(), 5, 0, 0);
    // Sixteen floats cover the largest upload, one 4 by 4 matrix.
    const GLfloat values[16] = {};
    struct Case {
        const char* name;
        bool set;
    };
    for (auto [name, set] : {Case{"u_solidColor", true}, {"u_ct_scale", false}}) {
        EXPECT_EQ(program.setUniform4fv(name, values, 1), set) << name;
    }
    EXPECT_TRUE(program.setUniform1f("u_alpha_scale", 0.5f));
    EXPECT_FALSE(program.setUniform1f("u_focal", 0.5f));
    EXPECT_TRUE(program.setUniform3fv("u_yuvoffset", values, 1));
    EXPECT_FALSE(program.setUniform3fv("u_missing", values, 1));
    EXPECT_TRUE(program.setUniformMatrix3fv("u_yuvtorgb", values, 1));
    EXPECT_FALSE(program.setUniformMatrix3fv("s9_toRoot", values, 1));
    EXPECT_TRUE(program.setUniformMatrix4fv("u_textureMatrix", values, 1));
    EXPECT_FALSE(program.setUniformMatrix4fv("s9_mapping", values, 1));
    // Every setter was called twice but may reach GL only once, so an unknown name must cause no
    // call at all.
    EXPECT_EQ(driver.countOf("glUniform4fv"), 1u);
    EXPECT_EQ(driver.countOf("glUniform1f"), 1u);
    EXPECT_EQ(driver.countOf("glUniform3fv"), 1u);
    EXPECT_EQ(driver.countOf("glUniformMatrix3fv"), 1u);
    EXPECT_EQ(driver.countOf("glUniformMatrix4fv"), 1u);
    for (const gputest::GLCall& call : driver.calls) {
        if (call.name.starts_with("glUniformMatrix")) {
            // Argument 2 is the transpose flag, for which OpenGL ES 2 accepts only `GL_FALSE`.
            EXPECT_EQ(call.args[2], double(GL_FALSE));
        }
    }
}
