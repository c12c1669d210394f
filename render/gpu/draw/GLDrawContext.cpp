/*
 * Sets up the GPU drawing context, keeps its registers of textures and vertex buffers, and tears
 * its resources down. The constructor copies the driver's abilities, and `initialize` then builds
 * the format table and the size limit that textures depend on. The registers hold plain pointers
 * to objects owned elsewhere, so these have to be told when the context goes. `releaseGLResources`
 * gives up GL objects but leaves the context in place, while the destructor also cuts the ties of
 * whatever outlives it.
 */
#include "render/gpu/draw/GLDrawContext.h"

#include <algorithm>
#include <cstring>

#include "render/gpu/context/GLContext.h"
#include "render/gpu/context/GLES2DisplayContext.h"
#include "render/gpu/draw/GLLayerSurface.h"
#include "render/gpu/draw/GLVertexBuffer.h"
#include "render/gpu/textures/GLBitmapTexture.h"
#include "render/gpu/textures/GLTexture.h"

namespace render {

uint32_t applyColorTransform(const Zunder::ColorTransform& transform, uint32_t argb) {
    if (transform.flags == 0) return argb;
    const int32_t channels[4] = {int32_t(argb >> 24), int32_t(argb >> 16 & 0xFF), int32_t(argb >> 8 & 0xFF),
                                 int32_t(argb & 0xFF)};
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        const Zunder::ColorTransform::Pair& pair = transform.pairs[c];
        // A multiplier of 256 leaves the channel as it is. With 128 and an offset of 10, a channel
        // of 200 becomes 100 + 10 = 110; results outside 0 to 255 are clamped. The pairs are read
        // in the order alpha, red, green, blue.
        const int32_t value = ((int32_t(pair.multiplier) * channels[c]) >> 8) + pair.offset;
        out = out << 8 | uint32_t(std::clamp(value, 0, 255));
    }
    return out;
}

GLDrawContext::GLDrawContext(GLContext* glContext, GLES2DisplayContext* displayContext)
    : glContext(glContext), displayContext(displayContext) {
    unpackSubimage = glContext->unpackSubimage != 0;
    framebufferFetch = glContext->framebufferFetch != 0;
    coverageSample = glContext->coverageSample != 0;
    maskFill.setColor(0xFF000000u);
    maskFill.translucent = 0;
    // Without a display context the stage surfaces stay null, so code that walks them has to
    // check.
    if (displayContext)
        for (std::unique_ptr<GLLayerSurface>& surface : stageSurfaces)
            surface = std::make_unique<GLLayerSurface>(displayContext, 0);
    meshCache.setLimit(MeshCache::kDrawContextLimit);
}

GLDrawContext::~GLDrawContext() {
    // The caches go first, while the registers their textures and buffers may still refer to
    // exist.
    deviceTextCaches.clear();
    deviceGlyphs.clear();
    meshCache.clear();
    gradientCache.clear();
    // Bitmaps that outlive the context forget their textures here.
    while (!bitmapTextures.empty()) {
        GLBitmapTexture* texture = bitmapTextures.back();
        texture->detachFromBitmap();
        delete texture;
    }
    // Buffers that outlive the context keep no pointer to it: they become released
    // ones (their names go with the GL context).
    const std::vector<GLVertexBuffer*> registered = vertexBuffers;
    for (GLVertexBuffer* buffer : registered) {
        buffer->context = nullptr;
        buffer->name = 0;
    }
}

void GLDrawContext::ensureCurrent() {
    // Inside a frame the context is taken to be current already, which saves the switch.
    if (displayContext && !inFrame) displayContext->makeCurrent();
}

const GLFunctions& GLDrawContext::gl() const {
    return glContext->gl();
}

GLenum GLDrawContext::drainGLErrors() {
    return displayContext ? displayContext->drainGLErrors() : takeGLErrors(gl());
}

bool GLDrawContext::initialize() {
    // The table is copied because the changes below depend on this context's driver.
    std::memcpy(formatTable, kTextureFormatTable, sizeof(formatTable));
    if (glContext->bgraTexture != 0) {
        for (uint32_t i = 0; i < kTextureFormatCount; ++i) {
            TextureFormatEntry& entry = formatTable[i];
            // Only layouts whose bytes are in B, G, R order are uploaded as BGRA;
            // RGBA bytes (15) would reach GL with red and blue exchanged.
            const bool bytesInBGROrder = i == kFormatBGRA8888 || i == kFormatBGRA8888Alt;
            if (bytesInBGROrder && entry.type == GL_UNSIGNED_BYTE && entry.swappable &&
                entry.format == GL_RGBA && entry.internalFormat == GL_RGBA) {
                entry.internalFormat = entry.format = GL_BGRA_EXT;
                entry.swappable = 0;
            }
        }
    }
    // Runs after the BGRA changes, so that an alias also takes over a flag cleared there.
    for (uint32_t i = 0; i < kTextureFormatCount; ++i)
        if (formatTable[i].alias != i) formatTable[i].swappable = formatTable[formatTable[i].alias].swappable;
    // A negative limit becomes 0 before the cast; -1 would otherwise turn into 4294967295 and
    // clamp nothing.
    maxTextureSize = uint32_t(std::max(glContext->maxSurfaceSize, 0));
    return true;
}

std::unique_ptr<GLTexture> GLDrawContext::createTexture(TextureSource* owner) {
    return std::make_unique<GLTexture>(owner);
}

// Registering twice has no effect, so one `unregisterTexture` is enough.
void GLDrawContext::registerTexture(TextureSource* source) {
    if (!isTextureRegistered(source)) textures.push_back(source);
}

void GLDrawContext::unregisterTexture(TextureSource* source) {
    textures.erase(std::remove(textures.begin(), textures.end(), source), textures.end());
}

bool GLDrawContext::isTextureRegistered(TextureSource* source) const {
    return std::find(textures.begin(), textures.end(), source) != textures.end();
}

void GLDrawContext::clampTextureSize(uint32_t* width, uint32_t* height) const {
    *width = std::min(*width, maxTextureSize);
    *height = std::min(*height, maxTextureSize);
}

GradientRampEntry* GLDrawContext::gradientRamp(const GradientStops& stops,
                                               const Zunder::ColorTransform* transform) {
    return gradientCache.find(stops, transform ? transform : &identityColorTransform,
                              glContext->vendor == kVendorQualcomm);
}

void GLDrawContext::releaseGLResources() {
    ensureCurrent();
    // Cleared before the register is copied, so that the copy is not left pointing at entries
    // destroyed here.
    deviceTextCaches.clear();
    deviceGlyphs.clear();
    meshCache.clear();
    // A copy is walked because a release may change the register during the loop.
    const std::vector<TextureSource*> registered = textures;
    for (TextureSource* source : registered) source->release();
    const std::vector<GLVertexBuffer*> buffers = vertexBuffers;
    for (GLVertexBuffer* buffer : buffers) buffer->release();
    // Deleted after the buffers are released, so that names given back by then go too.
    if (!freeBufferNames.empty())
        gl().glDeleteBuffers(GLsizei(freeBufferNames.size()), freeBufferNames.data());
    freeBufferNames.clear();
    forgetVertexAttributes();
    gradientCache.clear();
    displacementMaps.release(gl());
    programCache.clear();
    // The program it pointed to went with the cache.
    currentProgram = nullptr;
    blendStateId = -1;
    layerPool.clear();
    screenLayerPool.clear();
    // Filter targets are destroyed, but the stage surfaces stay as objects and give up only their
    // GL side.
    for (std::unique_ptr<GLLayerSurface>& target : filterTargets) target.reset();
    for (std::unique_ptr<GLLayerSurface>& surface : stageSurfaces)
        if (surface) surface->renderTarget.releaseGL();
}

}  // namespace render
