#pragma once
// The GL textures of the displacement filters' map bitmaps, kept by the drawing
// context across draws: a map is uploaded (unpremultiplied, rows top first) the first
// time a filter samples it and again only after its pixels change (its change count
// moves or it holds another canvas). A map that goes takes its texture with it at the
// next lookup; releasing the context's GL resources deletes them all, and a context
// that goes leaves their names to its GL context, as it does its buffers'.

#include <cstdint>
#include <memory>
#include <vector>

#include "render/gpu/context/GLFunctions.h"

namespace render {

class BitmapDataCore;
class Canvas;
class GLDrawContext;

class DisplacementMapTextures {
public:
    struct Texture {
        GLuint name = 0;
        int32_t width = 0;
        int32_t height = 0;
    };

    DisplacementMapTextures() = default;
    DisplacementMapTextures(const DisplacementMapTextures&) = delete;
    DisplacementMapTextures& operator=(const DisplacementMapTextures&) = delete;

    // The map's texture, current with its pixels; a name of 0 when the map has no
    // readable pixels, is larger than the driver's largest surface or GL refuses it.
    Texture textureFor(GLDrawContext& context, const std::shared_ptr<BitmapDataCore>& map);
    // Deletes every texture (the context must be current).
    void release(const GLFunctions& gl);

    size_t size() const { return m_entries.size(); }
    // How many times pixels were sent to GL.
    uint64_t uploads() const { return m_uploads; }

private:
    struct Entry {
        std::weak_ptr<BitmapDataCore> map;
        const BitmapDataCore* core = nullptr;
        const Canvas* canvas = nullptr;
        uint64_t changeCount = 0;
        Texture texture;
    };
    // Sends the canvas's pixels into the entry's texture, made when missing.
    bool upload(GLDrawContext& context, Entry& entry, Canvas& canvas);
    void dropGone(const GLFunctions& gl);

    std::vector<Entry> m_entries;
    uint64_t m_uploads = 0;
};

}  // namespace render
