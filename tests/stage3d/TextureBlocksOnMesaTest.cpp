// The ETC2 and EAC decoders against Mesa: the same random blocks are uploaded as a
// compressed GL texture, drawn texel for texel into the framebuffer and read back.

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "stage3d/zqt/TextureBlockDecoders.h"
#include "tests/gpu/HeadlessEGL.h"

namespace stage3d {
namespace {

// These are the GL ES 3.0 values of the two formats, spelled out because the ES 2 header does not
// declare them.
constexpr GLenum kCompressedRgb8Etc2 = 0x9274;
constexpr GLenum kCompressedRgba8Etc2Eac = 0x9278;
// One side serves both texture and framebuffer, so pixels and texels pair one to one. It must stay
// a multiple of 4 for whole blocks (64 / 4 = 16 per row) and a power of two, since ES 2 does not
// sample other sizes under the default repeat wrapping.
constexpr int32_t kSide = 64;

// Positions -1 to 1 become coordinates 0 to 1, so pixel x samples at (x + 0.5) / 64, the centre of
// texel x. Nothing is flipped: the first texture row lands in the bottom row, which glReadPixels
// returns first.
const char* const kVertexShader = R"(
attribute vec2 position;
varying vec2 coordinate;
void main() {
    coordinate = position * 0.5 + 0.5;
    gl_Position = vec4(position, 0.0, 1.0);
})";

const char* const kFragmentShader = R"(
precision mediump float;
uniform sampler2D blocks;
varying vec2 coordinate;
void main() {
    gl_FragColor = texture2D(blocks, coordinate);
})";

GLuint compile(GLenum kind, const char* text) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
}

// The pixels Mesa samples from `blocks` of `format`, as RGBA rows from the first
// texture row; empty when the driver refuses the format.
std::vector<uint8_t> sampleOnMesa(GLenum format, const std::vector<uint8_t>& blocks) {
    GLuint texture;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The default minifying filter needs mipmaps; with level 0 alone the texture would be
    // incomplete and sample as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glCompressedTexImage2D(GL_TEXTURE_2D, 0, format, kSide, kSide, 0, GLsizei(blocks.size()), blocks.data());
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &texture);
        return {};
    }
    const GLuint program = glCreateProgram();
    const GLuint vertex = compile(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, kFragmentShader);
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    // The binding only takes effect at the link, so it has to come first; index 0 is the one the
    // quad's array uses below.
    glBindAttribLocation(program, 0, "position");
    glLinkProgram(program);
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "blocks"), 0);
    const GLfloat quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, quad);
    glEnableVertexAttribArray(0);
    glViewport(0, 0, kSide, kSide);
    // The random alpha values must reach the framebuffer unblended for the read back to return
    // them.
    glDisable(GL_BLEND);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    std::vector<uint8_t> pixels(size_t(kSide) * kSide * 4);
    glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glDeleteProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    glDeleteTextures(1, &texture);
    return pixels;
}

void expectSameAsMesa(bool withAlpha, uint32_t seed) {
    // The context has to outlive sampleOnMesa and the glGetString call below.
    gputest::HeadlessEGL egl(kSide, kSide);
    if (!egl.ready()) GTEST_SKIP() << "no headless GL ES context";
    std::mt19937 random(seed);
    const size_t blockBytes = withAlpha ? 16 : 8;
    std::vector<uint8_t> blocks(size_t(kSide / 4) * (kSide / 4) * blockBytes);
    for (uint8_t& byte : blocks) byte = uint8_t(random());

    const std::vector<uint8_t> expected =
        sampleOnMesa(withAlpha ? kCompressedRgba8Etc2Eac : kCompressedRgb8Etc2, blocks);
    if (expected.empty())
        GTEST_SKIP() << "the driver takes no ETC2 textures: "
                     << reinterpret_cast<const char*>(glGetString(GL_VERSION));
    std::vector<uint8_t> actual(expected.size(), 0);
    decodeEtc2ToArgb(blocks.data(), actual.data(), kSide, kSide, withAlpha);

    int mismatches = 0;
    for (size_t i = 0; i < expected.size() / 4 && mismatches < 8; ++i) {
        const uint8_t* rgba = &expected[i * 4];
        const uint8_t* bgra = &actual[i * 4];
        // Mesa's bytes are RGBA and the decoder's BGRA, so red and blue are compared crosswise,
        // with no tolerance. Alpha counts only for the format that stores it.
        const bool same = rgba[0] == bgra[2] && rgba[1] == bgra[1] && rgba[2] == bgra[0] &&
                          (!withAlpha || rgba[3] == bgra[3]);
        if (same) continue;
        ++mismatches;
        const size_t x = i % kSide, y = i / kSide;
        // Blocks run in rows of 16. Pixel (5, 9) lies in block 2 * 16 + 1 = 33, at byte 264 with
        // 8-byte blocks or 528 with 16-byte ones.
        const uint8_t* block = &blocks[((y / 4) * (kSide / 4) + x / 4) * blockBytes];
        std::string bytes;
        for (size_t b = 0; b < blockBytes; ++b) bytes += std::to_string(block[b]) + " ";
        ADD_FAILURE() << "pixel (" << x << ", " << y << "): Mesa " << int(rgba[0]) << "," << int(rgba[1])
                      << "," << int(rgba[2]) << "," << int(rgba[3]) << " decoder " << int(bgra[2]) << ","
                      << int(bgra[1]) << "," << int(bgra[0]) << "," << int(bgra[3]) << " block " << bytes;
    }
}

// The fixed seed gives the same blocks on each run, so a reported pixel can be reproduced.
TEST(Etc2DecoderOnMesa, RandomRgbBlocksOfEveryMode) {
    expectSameAsMesa(false, 11);
}

TEST(Etc2DecoderOnMesa, RandomRgbaBlocksWithEacAlpha) {
    expectSameAsMesa(true, 12);
}

}  // namespace
}  // namespace stage3d
