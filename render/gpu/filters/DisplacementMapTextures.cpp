/*
 * Keeps one GL texture per displacement map and refreshes it only when the map's pixels have
 * changed. textureFor first drops the entries of maps that are gone, then finds or adds the map's
 * entry and either returns its texture or has upload convert the canvas to RGBA bytes and send
 * them. The entries hold maps weakly, so the cache does not keep a map alive. These methods issue
 * GL calls, so the context must be current.
 */
#include "render/gpu/filters/DisplacementMapTextures.h"

#include <algorithm>
#include <cstddef>

#include "base/geom/ColorARGB.h"
#include "render/bitmaps/Canvas.h"
#include "render/gpu/context/GLContext.h"
#include "render/gpu/context/SurfaceSize.h"
#include "render/gpu/draw/GLDrawContext.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"

namespace render {

namespace {

// Maps are uploaded on the unit the filter samples them from, so the bindings the
// drawing context knows of on the other units stay as they were.
constexpr uint32_t kDisplacementUploadUnit = 2;

}  // namespace

// The GL names are deleted before the entries are erased, since the entries are the only place
// here that holds them.
void DisplacementMapTextures::dropGone(const GLFunctions& gl) {
    for (Entry& entry : m_entries)
        if (entry.map.expired() && entry.texture.name) gl.glDeleteTextures(1, &entry.texture.name);
    std::erase_if(m_entries, [](const Entry& entry) { return entry.map.expired(); });
}

DisplacementMapTextures::Texture DisplacementMapTextures::textureFor(
    GLDrawContext& context, const std::shared_ptr<BitmapDataCore>& map) {
    const GLFunctions& gl = context.gl();
    dropGone(gl);
    Canvas* canvas = map ? map->canvas() : nullptr;
    if (!canvas) return {};
    // Matching by raw address works because dropGone has just run: a new map at the address of a
    // destroyed one cannot find the old entry.
    auto found = std::find_if(m_entries.begin(), m_entries.end(),
                              [&](const Entry& entry) { return entry.core == map.get(); });
    if (found == m_entries.end()) {
        m_entries.push_back(Entry{map, map.get(), nullptr, 0, {}});
        // push_back may move the vector's storage, so the iterator is taken again.
        found = m_entries.end() - 1;
    }
    Entry& entry = *found;
    if (entry.texture.name && entry.canvas == canvas && entry.changeCount == map->changeCount())
        return entry.texture;
    if (!upload(context, entry, *canvas)) {
        // After a failure the entry stays but has no texture, so the next lookup tries the upload
        // again.
        if (entry.texture.name) gl.glDeleteTextures(1, &entry.texture.name);
        entry.texture = {};
        entry.canvas = nullptr;
        return {};
    }
    entry.canvas = canvas;
    entry.changeCount = map->changeCount();
    return entry.texture;
}

bool DisplacementMapTextures::upload(GLDrawContext& context, Entry& entry, Canvas& canvas) {
    const int32_t w = canvas.width.get(), h = canvas.height.get();
    const int32_t largest = context.glContext ? context.glContext->maxSurfaceSize : 0;
    const uint32_t kind = canvas.kind.get();
    if (w <= 0 || h <= 0 || !fitsSurface(w, h, largest) ||
        (kind != Canvas::kOpaque32 && kind != Canvas::kAlpha32))
        return false;
    if (!canvas.lock(nullptr, 0)) return false;
    std::vector<uint8_t> bytes(size_t(w) * size_t(h) * 4);
    const uint8_t* base = canvas.getBaseAddress();
    const int64_t rowBytes = canvas.getRowBytes();
    // A null base skips the loop rather than returning, so that the unlock below is still reached.
    for (int32_t y = 0; y < h && base; ++y) {
        // For a bottom-up canvas of 3 rows, output row 0 reads stored row 2.
        const int32_t row = canvas.isBottomUp() ? h - 1 - y : y;
        const auto* words = reinterpret_cast<const uint32_t*>(base + rowBytes * row);
        for (int32_t x = 0; x < w; ++x) {
            uint32_t p = words[x];
            p = kind == Canvas::kAlpha32 ? Zunder::unpremultiplyARGB(p) : p | 0xFF000000u;
            uint8_t* out = &bytes[(size_t(y) * size_t(w) + size_t(x)) * 4];
            // The word is ARGB with alpha in the top byte: 0x80FF4020 is written as 255, 64, 32,
            // 128.
            out[0] = uint8_t(p >> 16);
            out[1] = uint8_t(p >> 8);
            out[2] = uint8_t(p);
            out[3] = uint8_t(p >> 24);
        }
    }
    canvas.unlock(Canvas::kUnchanged);
    if (!base) return false;
    const GLFunctions& gl = context.gl();
    const bool fresh = entry.texture.name == 0;
    if (fresh) gl.glGenTextures(1, &entry.texture.name);
    if (!entry.texture.name) return false;
    gl.glActiveTexture(GL_TEXTURE0 + kDisplacementUploadUnit);
    gl.glBindTexture(GL_TEXTURE_2D, entry.texture.name);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Storage of the same size is overwritten in place; a new texture or a changed size needs
    // glTexImage2D to allocate it.
    if (!fresh && entry.texture.width == w && entry.texture.height == h)
        gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    else
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    if (fresh) {
        // GL's default minifying filter expects mipmaps, which are not made here, so the filter
        // must be set for the texture to be complete.
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    gl.glActiveTexture(GL_TEXTURE0);
    ++m_uploads;
    if (context.drainGLErrors() != GL_NO_ERROR) return false;
    // The size is recorded only after GL has accepted the pixels, as the next upload relies on it
    // to choose between the two calls.
    entry.texture.width = w;
    entry.texture.height = h;
    return true;
}

void DisplacementMapTextures::release(const GLFunctions& gl) {
    for (Entry& entry : m_entries)
        if (entry.texture.name) gl.glDeleteTextures(1, &entry.texture.name);
    m_entries.clear();
}

}  // namespace render
