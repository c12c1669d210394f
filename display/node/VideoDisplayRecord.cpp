/*
 * Connects a video display object to the source that feeds it and passes incoming pictures on to
 * the node's stored picture. Attaching replaces the previous source, and detaching also forgets
 * the stream's frame size. Each change of picture ends in markChanged(), which marks the node
 * dirty.
 */
#include "display/node/VideoDisplayRecord.h"

#include <algorithm>
#include <memory>
#include <new>

#include "display/draw/NodeVideoPicture.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "media/video/MediaDecoder.h"
#include "render/bitmaps/SBitmapCore.h"

namespace coreplayer {

VideoDisplayRecord::VideoDisplayRecord(SObject& node, uint8_t settings) : m_node(node), m_settings(settings) {
    m_viewer.watch(Zunder::GC::gcOf(&node), &node);
}

// The viewer stops passing anything on first: detaching makes the source clear the
// viewer's image, and the node may be in its finalizer.
VideoDisplayRecord::~VideoDisplayRecord() {
    m_viewer.stopWatching();
    detach();
}

// Creates the record on first use and returns the same one afterwards. The result is null for a
// node that is not a video stream or when memory runs out, so callers must check it; a later call
// tries again.
VideoDisplayRecord* VideoDisplayRecord::ensureFor(SObject& node) {
    if (node.characterType != int32_t(CharacterType::VideoStream)) return nullptr;
    if (VideoDisplayRecord* known = node.aux().videoDisplay.get()) return known;
    SObjectAuxiliaryData* own = node.ensureOwnAuxiliaryData();
    if (!own) return nullptr;
    const uint8_t settings = node.character ? node.character->videoFlags : 0;
    own->videoDisplay.reset(new (std::nothrow) VideoDisplayRecord(node, settings));
    return own->videoDisplay.get();
}

void VideoDisplayRecord::setDeblocking(int32_t level) {
    // Clamping before the shift keeps the level inside its own bits, and the mask preserves the
    // other settings.
    const int32_t clamped = std::clamp(level, 0, kMaxDeblocking);
    m_settings = uint8_t((m_settings & ~kDeblockingMask) | clamped << kDeblockingShift);
}

void VideoDisplayRecord::attach(VideoSource& source, bool isStream, bool exclusive) {
    // Attaching the current source again changes nothing, not even `isStream` or `exclusive`.
    if (&source == m_source) return;
    detach();
    // Set after detach(), which clears it. The source receives the address of m_source, which this
    // method does not write itself.
    m_sourceIsStream = isStream;
    source.attachVideo(&m_viewer, &m_source, exclusive);
}

void VideoDisplayRecord::detach() {
    // With no source attached this only resets fields, so detaching twice does no harm.
    if (m_source) m_source->detachVideo(&m_viewer);
    m_source = nullptr;
    m_sourceIsStream = false;
    m_streamWidth = m_streamHeight = 0;
}

int32_t VideoDisplayRecord::frameWidth() const {
    // A stream's reported size wins over the bitmap's; before its first frame with a size, the
    // width comes from the bitmap, or is 0 if that has no pixels.
    if (m_source && m_sourceIsStream && m_streamWidth != 0) return int32_t(m_streamWidth);
    const render::SBitmapCore* bitmap = m_node.aux().videoBitmap.get();
    return bitmap && bitmap->hasBits() ? bitmap->getWidth() : 0;
}

int32_t VideoDisplayRecord::frameHeight() const {
    if (m_source && m_sourceIsStream && m_streamHeight != 0) return int32_t(m_streamHeight);
    const render::SBitmapCore* bitmap = m_node.aux().videoBitmap.get();
    return bitmap && bitmap->hasBits() ? bitmap->getHeight() : 0;
}

void VideoDisplayRecord::clear() {
    NodeVideoPicture(m_node).drop();
    // Unlike clearStreamImage(), this also invalidates the area the node was drawn in.
    m_node.invalidateDrawnArea();
    markChanged();
}

void VideoDisplayRecord::showStreamFrame(const DecodedFrame& frame) {
    // A frame without a size leaves the last known size in place, so the reported dimensions do
    // not drop to 0 in mid-stream.
    if (frame.width != 0 && frame.height != 0) {
        m_streamWidth = frame.width;
        m_streamHeight = frame.height;
    }
    NodeVideoPicture(m_node).showStreamFrame(frame);
    markChanged();
}

void VideoDisplayRecord::showCameraPicture(const uint32_t* pixels, int32_t width, int32_t height) {
    NodeVideoPicture(m_node).showCameraPicture(pixels, width, height);
    markChanged();
}

void VideoDisplayRecord::clearStreamImage() {
    NodeVideoPicture(m_node).drop();
    markChanged();
}

void VideoDisplayRecord::markChanged() {
    m_node.setDirty(SObject::kDirty);
}

}  // namespace coreplayer
