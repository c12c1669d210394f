/*
 * Packs coverage images into one block of pixels in memory and draws a quad for each packed image.
 * `build` fills the pixel, vertex, colour and index arrays without creating a texture; that waits
 * for `bind`, which calls `upload` when no valid texture is there. `draw` hands the atlas to the
 * context as texture source, then issues the quads in calls that share one index list. `release`
 * gives up the texture but keeps the pixels, so a later `bind` can upload them again.
 */
#include "render/gpu/draw/GLGlyphAtlas.h"

#include <algorithm>
#include <cstring>

#include "render/gpu/draw/GLDrawContext.h"
#include "render/gpu/draw/QuadTriangles.h"
#include "render/gpu/textures/GLTexture.h"
#include "render/gpu/textures/TextureFormats.h"

namespace render {

namespace {

// Texels left empty between packed images (and around the atlas's edge).
constexpr int32_t kImageGap = 1;

}  // namespace

// Shelf packing: images go left to right along the current shelf, whose height is its
// tallest image; one that does not fit the row starts a new shelf below.
std::unique_ptr<GLGlyphAtlas> GLGlyphAtlas::build(GLDrawContext& context,
                                                  const std::vector<GlyphImagePlacement>& images) {
    // A limit of zero is taken as 4096 texels. The atlas takes the full shelf width however few
    // images it holds.
    const int32_t largest = context.maxTextureSize ? int32_t(context.maxTextureSize) : 4096;
    const int32_t width = std::min(kShelfWidth, largest);
    struct Packed {
        // Points into the caller's `images`, so it must not be kept beyond this function.
        const GlyphImagePlacement* image;
        int32_t u, v;
    };
    std::vector<Packed> packed;
    packed.reserve(images.size());
    int32_t shelfX = kImageGap, shelfY = kImageGap, shelfHeight = 0;
    for (const GlyphImagePlacement& image : images) {
        if (!image.rows || image.width == 0 || image.height == 0 || image.width > kLargestImage ||
            image.height > kLargestImage || image.width + 2 * kImageGap > width)
            continue;
        // The gap to the right counts towards the fit. A first image of 10 by 12 goes to (1, 1)
        // and moves `shelfX` to 12; if the next one starts a new shelf, `shelfY` becomes 1 + 12 +
        // 1 = 14.
        if (shelfX + image.width + kImageGap > width) {
            shelfY += shelfHeight + kImageGap;
            shelfX = kImageGap;
            shelfHeight = 0;
        }
        if (shelfY + image.height + kImageGap > largest) break;
        packed.push_back(Packed{&image, shelfX, shelfY});
        shelfX += image.width + kImageGap;
        shelfHeight = std::max<int32_t>(shelfHeight, image.height);
    }
    if (packed.empty()) return nullptr;

    std::unique_ptr<GLGlyphAtlas> atlas(new GLGlyphAtlas(context));
    atlas->m_width = width;
    atlas->m_height = shelfY + shelfHeight + kImageGap;
    // Zero coverage throughout, so the gaps between the copied images stay blank.
    atlas->m_pixels.assign(size_t(atlas->m_width) * size_t(atlas->m_height), 0);
    atlas->m_positions.reserve(packed.size() * 8);
    atlas->m_texels.reserve(packed.size() * 8);
    atlas->m_colours.reserve(packed.size() * 4);
    for (const Packed& each : packed) {
        const GlyphImagePlacement& image = *each.image;
        for (int32_t row = 0; row < image.height; ++row)
            std::memcpy(atlas->m_pixels.data() + size_t(each.v + row) * size_t(width) + size_t(each.u),
                        image.rows + int64_t(row) * image.rowStep, image.width);
        const float x0 = float(image.x), y0 = float(image.y);
        const float x1 = x0 + float(image.width), y1 = y0 + float(image.height);
        const float u0 = float(each.u), v0 = float(each.v);
        const float u1 = u0 + float(image.width), v1 = v0 + float(image.height);
        // Corners run top left, top right, bottom left, bottom right, and `texels` must keep the
        // same order. A 10 by 12 image at (100, 50), packed at (1, 1), spans (100, 50) to (110,
        // 62) on the target and (1, 1) to (11, 13) in the atlas.
        const float positions[8] = {x0, y0, x1, y0, x0, y1, x1, y1};
        const float texels[8] = {u0, v0, u1, v0, u0, v1, u1, v1};
        atlas->m_positions.insert(atlas->m_positions.end(), positions, positions + 8);
        atlas->m_texels.insert(atlas->m_texels.end(), texels, texels + 8);
        atlas->m_colours.insert(atlas->m_colours.end(), 4, image.colour);
    }
    // Indices for the largest call are enough, because `draw` moves the vertex pointers forward
    // instead. A full call of 16,383 quads has 65,532 vertices, which 16-bit indices can still
    // address.
    const size_t quadsInCall = std::min(packed.size(), kQuadsPerIndexedCall);
    atlas->m_indices.reserve(quadsInCall * 6);
    for (size_t quad = 0; quad < quadsInCall; ++quad)
        appendQuadTriangles(atlas->m_indices, uint16_t(quad * 4));
    // Positions and texels have equal lengths, hence the factor of two.
    atlas->addSize(atlas->m_pixels.size() + atlas->m_positions.size() * sizeof(float) * 2 +
                   atlas->m_colours.size() * sizeof(uint32_t) + atlas->m_indices.size() * sizeof(uint16_t));
    return atlas;
}

GLGlyphAtlas::~GLGlyphAtlas() {
    if (m_texture) m_texture->releaseTexture(m_context, false);
}

bool GLGlyphAtlas::upload() {
    if (!m_texture) m_texture = m_context->createTexture(this);
    // The pixels are sent only if the storage could be allocated, and the flag records the success
    // of both steps.
    m_uploaded = m_texture->allocate(m_context, m_width, m_height, kFormatAlpha8) &&
                 m_texture->upload(m_context, 0, 0, uint32_t(m_width), uint32_t(m_height), m_pixels.data(),
                                   size_t(m_width), kFormatAlpha8, nullptr);
    return m_uploaded;
}

bool GLGlyphAtlas::bind(GLDrawContext* context, uint32_t unit, int32_t, int32_t) {
    if (context != m_context) return false;
    // Covers the first use, a use after `release`, and a texture that has become invalid.
    if ((!m_uploaded || !m_texture || !m_texture->isValid()) && !upload()) return false;
    return m_texture->bind(m_context, unit, kFilterNearest);
}

void GLGlyphAtlas::unbind(GLDrawContext* context, uint32_t unit) {
    if (m_texture) m_texture->unbind(context, unit);
}

void GLGlyphAtlas::release() {
    if (m_texture) m_texture->releaseTexture(m_context, false);
    m_uploaded = false;
}

// The quads are placed in pixels: the model transform scales them by the coordinate
// scale, as every other draw is placed in pixels times that scale.
bool GLGlyphAtlas::draw(GLDrawContext& context, const DrawState& state) {
    if (&context != m_context) return false;
    if (!context.setupGlyphQuads(state, this)) return false;
    const size_t quads = quadCount();
    // With 20,000 quads the first call draws 16,383 and the second 3,617, starting at float
    // 131,064 of the positions and texels and at colour 65,532.
    for (size_t first = 0; first < quads; first += kQuadsPerIndexedCall) {
        const size_t count = std::min(kQuadsPerIndexedCall, quads - first);
        if (!context.drawColoredGlyphs(m_positions.data() + first * 8, m_texels.data() + first * 8,
                                       reinterpret_cast<const uint8_t*>(m_colours.data() + first * 4),
                                       m_indices.data(), uint32_t(count * 6)))
            return false;
    }
    // Reached only when all calls succeeded; a failed draw does not touch the cache entry.
    context.meshCache.touch(this);
    return true;
}

}  // namespace render
