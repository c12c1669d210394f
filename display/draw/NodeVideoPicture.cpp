/*
 * Fills the node's frame bitmap from a decoded stream frame, a 32-bit canvas or a camera picture.
 * Each path asks `prepareVideoBitmap` for an ARGB32 bitmap of the picture's size and writes
 * nothing when it gets none. Canvas and camera rows are copied between `lockBits` and
 * `unlockBits`, then the textures are marked stale; YUV pictures go through
 * `convertPictureToBitmap` instead.
 */
#include "display/draw/NodeVideoPicture.h"

#include <cstring>

#include "display/draw/VideoDraw.h"
#include "display/node/SObject.h"
#include "media/video/MediaDecoder.h"
#include "media/video/VideoFrameSource.h"
#include "media/video/YuvFrameBuffer.h"
#include "player/core/CorePlayer.h"
#include "render/bitmaps/Canvas.h"
#include "render/bitmaps/SBitmapCore.h"

namespace coreplayer {

void NodeVideoPicture::showStreamFrame(const DecodedFrame& frame) {
    // The canvas counts only without a YUV buffer; a frame that carries both is shown from the YUV
    // one.
    if (!frame.yuv && frame.canvas) {
        showCanvas(*frame.canvas);
        return;
    }
    YuvFrameBuffer* yuv = frame.yuv;
    if (!yuv || yuv->layout() == YuvFrameBuffer::kLayoutEmpty) return;
    const SoftwareVideoHandle picture = yuv->softwareHandle();
    if (!picture.converter) return;
    const bool alpha = yuv->layout() == YuvFrameBuffer::kLayoutWithAlpha;
    render::SBitmapCore* bitmap =
        prepareVideoBitmap(m_node, picture.width, picture.height, alpha, render::SBitmapCore::kARGB32);
    if (bitmap)
        convertPictureToBitmap(picture, *bitmap,
                               m_node.player ? m_node.player->backgroundThreads() : nullptr);
}

void NodeVideoPicture::showCanvas(render::Canvas& canvas) {
    const int32_t width = canvas.width.get(), height = canvas.height.get();
    // The depth is tested first, so a canvas of another depth is never locked; past this line
    // every path must reach `unlock`.
    if (render::Canvas::bitsPerPixel(canvas.kind.get()) != 32 || !canvas.lock(nullptr, 0)) return;
    const uint8_t* base = canvas.getBaseAddress();
    int64_t rowBytes = canvas.getRowBytes();
    // Bottom-up rows are read backwards from the last one: with 3 rows of 400 bytes, `base` moves
    // on 800 and y = 2 reads offset 0.
    if (base && canvas.isBottomUp()) {
        base += (height - 1) * rowBytes;
        rowBytes = -rowBytes;
    }
    render::SBitmapCore* bitmap =
        base ? prepareVideoBitmap(m_node, width, height, false, render::SBitmapCore::kARGB32) : nullptr;
    if (bitmap) {
        bitmap->lockBits(true);
        if (uint8_t* rows = bitmap->getBits())
            for (int32_t y = 0; y < height; ++y)
                std::memcpy(rows + int64_t(y) * bitmap->rowBytes.get(), base + y * rowBytes,
                            size_t(width) * 4);
        bitmap->unlockBits();
        bitmap->markTexturesStale();
    }
    canvas.unlock(render::Canvas::kUnchanged);
}

void NodeVideoPicture::showCameraPicture(const uint32_t* pixels, int32_t width, int32_t height) {
    render::SBitmapCore* bitmap =
        prepareVideoBitmap(m_node, width, height, false, render::SBitmapCore::kARGB32);
    if (!bitmap) return;
    bitmap->lockBits(true);
    // The source rows are packed, `width` words each, while the bitmap has its own row stride,
    // hence one copy per row.
    if (uint8_t* rows = bitmap->getBits())
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(rows + int64_t(y) * bitmap->rowBytes.get(), pixels + int64_t(y) * width,
                        size_t(width) * 4);
    bitmap->unlockBits();
    bitmap->markTexturesStale();
}

void NodeVideoPicture::drop() {
    render::SBitmapCore* bitmap = m_node.aux().videoBitmap.get();
    // A repeated drop ends here, without freeing the node's cache again.
    if (!bitmap || !bitmap->hasBits()) return;
    m_node.freeCache();
    bitmap->releaseBits(true);
}

}  // namespace coreplayer
