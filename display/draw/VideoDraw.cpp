/*
 * Draws a video object by stretching its frame bitmap over the character's rectangle, in software
 * or on the GPU, after bringing embedded video up to the node's frame. decodeEmbeddedVideo chooses
 * which frames to feed to the node's source; the source writes through NodeFrameTarget, whose
 * bitmap comes from prepareVideoBitmap, and both drawing functions then read that bitmap. The
 * bitmap, the source and the number of the last decoded frame sit in the node's auxiliary data, so
 * each draw continues from the state the previous one left.
 */
#include "display/draw/VideoDraw.h"

#include <cstring>
#include <new>

#include "base/geom/CoordinateUnits.h"
#include "display/draw/BitmapDisplay.h"
#include "display/draw/RenderClipState.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "media/video/MediaDecoder.h"
#include "media/video/VideoFrameSource.h"
#include "player/core/CorePlayer.h"
#include "render/bitmaps/SBitmapCore.h"
#include "render/gpu/draw/GLDrawContext.h"
#include "render/gpu/textures/GLBitmapTexture.h"

namespace coreplayer {

namespace {

// Null covers each way a frame can lack data: an unset or empty span, no movie, or a movie without
// a buffer. decodeEmbeddedVideo passes over such frames, so the picture before them stays up.
const uint8_t* frameBytes(const SCharacter& video, uint32_t frame) {
    const SCharacter::DataSpan& span = video.videoFrames[frame];
    if (!span.isSet() || span.length == 0 || !video.movie || !video.movie->parser.buffer) return nullptr;
    return video.movie->parser.bytesAt(span.pos);
}

bool hasFrame(const SCharacter& video, uint32_t frame) {
    return frameBytes(video, frame) != nullptr;
}

// The node as its frame source sees it.
class NodeFrameTarget final : public VideoFrameTarget {
public:
    explicit NodeFrameTarget(SObject& node) : m_node(node) {}
    render::SBitmapCore* prepareBitmap(int32_t width, int32_t height, bool alpha, int32_t format) override {
        return prepareVideoBitmap(m_node, width, height, alpha, format);
    }
    uint8_t videoFlags() const override { return m_node.character ? m_node.character->videoFlags : 0; }
    // The character's bounds are twips and the division truncates: a width of 6410 twips gives 320
    // pixels.
    int32_t displayWidth() const override {
        return m_node.character
                   ? (m_node.character->bounds.xmax - m_node.character->bounds.xmin) / kTwipsPerPixel
                   : 0;
    }
    int32_t displayHeight() const override {
        return m_node.character
                   ? (m_node.character->bounds.ymax - m_node.character->bounds.ymin) / kTwipsPerPixel
                   : 0;
    }

private:
    SObject& m_node;
};

}  // namespace

render::SBitmapCore* prepareVideoBitmap(SObject& node, int32_t width, int32_t height, bool alpha,
                                        int32_t format) {
    SObjectAuxiliaryData* record = node.ensureOwnAuxiliaryData();
    if (!record) return nullptr;
    render::SBitmapCore* bitmap = record->videoBitmap.get();
    if (width >= VideoFrameSource::kMaxSide || height >= VideoFrameSource::kMaxSide || width <= 0 ||
        height <= 0) {
        // A refused size also drops the old pixels, so later draws find no bits and show nothing.
        if (bitmap && bitmap->hasBits()) {
            node.freeCache();
            bitmap->releaseBits(true);
        }
        return nullptr;
    }
    // A bitmap that already matches is returned with its pixels untouched, so the last picture
    // stays in place until the next frame is written over it.
    if (bitmap && bitmap->hasBits() && bitmap->getWidth() == width && bitmap->getHeight() == height &&
        bool(bitmap->transparent) == alpha && bitmap->format.get() == format)
        return bitmap;
    node.freeCache();
    if (!bitmap) {
        record->videoBitmap.reset(new (std::nothrow) render::SBitmapCore());
        bitmap = record->videoBitmap.get();
        if (!bitmap) return nullptr;
    } else {
        bitmap->releaseBits(true);
        bitmap->reset(false);
    }
    if (!bitmap->allocBits(format, width, height, nullptr, false, true)) return nullptr;
    bitmap->lockBits(true);
    uint8_t* pixels = bitmap->getBits();
    // Clears whole rows by their stride, which may be wider than the visible pixels.
    if (pixels) std::memset(pixels, 0, size_t(bitmap->rowBytes.get()) * size_t(height));
    bitmap->unlockBits();
    bitmap->transparent = alpha;
    // The lock has ended by now, so `pixels` only tells whether there was memory to clear.
    return pixels ? bitmap : nullptr;
}

void decodeEmbeddedVideo(SObject& node) {
    SCharacter* video = node.character;
    if (!video || video->codecId < VideoCodec::kSorenson || video->codecId > VideoCodec::kVp6Alpha ||
        video->frameCount == 0 || !video->videoFrames)
        return;
    VideoFrameSource* source = node.aux().videoSource.get();
    if (!source) {
        SObjectAuxiliaryData* record = node.ensureOwnAuxiliaryData();
        CorePlayer* player = node.player;
        if (!record || !player) return;
        // The source is created on first need and kept in the node's record. A codec that yields
        // none leaves the slot empty, and the next call tries again.
        record->videoSource.reset(VideoFrameSource::createForCodec(
            video->codecId, &player->primaryActivityCount, player->backgroundThreads()));
        source = record->videoSource.get();
    }
    if (!source) return;
    const uint32_t count = video->frameCount;
    // The ratio wraps at the frame count: with 12 frames, ratio 14 means frame 2. The loop below
    // then steps back over frames without data and ends at -1 when there is none to show.
    int32_t target = int32_t(node.aux().ratio % count);
    while (target >= 0 && !hasFrame(*video, uint32_t(target))) --target;
    const uint16_t lastDecoded = node.aux().decodedFrame;
    if (target < 0 || target == lastDecoded) return;
    int32_t start = target;
    // 0xFFFF means nothing has been decoded yet. The -1 it gives here matches no frame, so the
    // search below must find a key frame or reach frame 0.
    const int32_t next = lastDecoded == 0xFFFF ? -1 : int32_t(lastDecoded) + 1;
    if (target != next) {
        // Searches backwards for a place to start. With frame 4 decoded and 9 wanted, it stops at
        // a key frame among 9 to 6, or else at 5, where decoding simply continues. After a jump
        // back from 9 to 3, `next` is 10 and is never met, so only a key frame or frame 0 ends it.
        for (; start > 0; --start) {
            if (start == next && next < target) break;
            const uint8_t* bytes = frameBytes(*video, uint32_t(start));
            if (bytes && source->isKeyFrame(bytes, video->videoFrames[start].length)) break;
        }
    }
    // Keeps the source while its decoding may rebuild the object's bitmap.
    NodeFrameTarget output(node);
    source->addRef();
    for (int32_t frame = start; frame <= target; ++frame) {
        const uint8_t* bytes = frameBytes(*video, uint32_t(frame));
        if (!bytes) continue;
        source->decodeFrame(&output, bytes, video->videoFrames[frame].length);
        // Stored after each decoded frame, so the number matches what the source last consumed;
        // frames without data leave it alone.
        if (SObjectAuxiliaryData* record = node.ensureOwnAuxiliaryData())
            record->decodedFrame = uint16_t(frame);
    }
    source->release();
}

void drawVideoFrame(SObject& node, const RenderClipState& state, bool forHitTest) {
    // A hit test leaves the video where it is and works on the picture already decoded.
    if (!forHitTest) decodeEmbeddedVideo(node);
    render::SBitmapCore* bitmap = node.aux().videoBitmap.get();
    if (!bitmap || !bitmap->hasBits() || bitmap->getWidth() <= 0 || bitmap->getHeight() <= 0) return;
    const Zunder::SRECT pixels{0, bitmap->getWidth(), 0, bitmap->getHeight()};
    // A 160 x 120 bitmap over bounds of 6400 x 4800 twips gets 40 twips per pixel on both axes.
    Zunder::MATRIX pixelsToTwips;
    pixelsToTwips.setRectMapping(pixels, node.character->bounds, node.player);
    render::RasterContext* rasterContext = node.getRasterContext();
    BitmapRectangle rectangle{bitmap, node.character->bounds,    state.matrix,  &state.colorTransform,
                              false,  node.aux().clipDepth != 0, &pixelsToTwips};
    addBitmapRectangle(node.player, node.paintList(), rasterContext, rectangle, !forHitTest, &node.colorList,
                       &node.edgeCache);
}

bool drawVideoWithGPU(render::GLDrawContext& gpu, SObject& node, const render::DrawState& state) {
    decodeEmbeddedVideo(node);
    render::SBitmapCore* bitmap = node.aux().videoBitmap.get();
    // Having no picture is no refusal by the context, so the answer is true; false is kept for a
    // texture, fill or rectangle that failed.
    if (!bitmap || !bitmap->hasBits() || bitmap->getWidth() <= 0 || bitmap->getHeight() <= 0) return true;
    const Zunder::SRECT& bounds = node.character->bounds;
    if (bounds.isEmpty()) return true;
    render::SolidFillStyle coverage;
    render::BitmapFillStyle fill;
    render::FillStyle* style = &coverage;
    // A mask needs only its shape, so it keeps the plain coverage style and no texture is
    // requested for it.
    if (node.aux().clipDepth == 0 && !(node.flags & SObject::kIsMask)) {
        render::GLBitmapTexture* texture = render::GLBitmapTexture::of(gpu, *bitmap);
        if (!texture) return false;
        Zunder::MATRIX pixelsToTwips;
        pixelsToTwips.setRectMapping(Zunder::SRECT{0, bitmap->getWidth(), 0, bitmap->getHeight()}, bounds,
                                     node.player);
        fill.setMatrix(pixelsToTwips);
        fill.bitmap = texture;
        fill.smoothing = 0;
        fill.translucent = bitmap->transparent ? 1 : 0;
        style = &fill;
    }
    // setupFill takes a pointer to a state it may change, so it gets a copy and the caller's state
    // stays as it was.
    render::DrawState drawn = state;
    if (!gpu.setupFill(&drawn, nullptr, 0, style, nullptr, 0, nullptr)) return false;
    return gpu.drawRect(float(bounds.xmin), float(bounds.ymin), float(bounds.xmax), float(bounds.ymax));
}

}  // namespace coreplayer
