#pragma once
// The video display record of a video node that a legacy movie placed: the source whose
// pictures the node shows (a NetStream's or a camera's, and whether it is a stream), the
// settings byte, and the node's frame surface (SObjectAuxiliaryData::videoBitmap, which
// the draw code fills the video's rectangle from).
//
// - Settings: bit 0 smoothing, bits 1-3 the deblocking level 0..7, starting as the
//   video character's flag byte. The stream's decoder follows them (the first Video
//   viewer of a stream gives its flags).
// - Frame size: the size of the last frame the attached stream's decoder gave; without
//   a stream frame, the frame surface's size (0 x 0 without pictures).
// - Lifetime: the node's side record owns the record, so it goes with the node, on
//   removal or in the node's finalizer; going, it detaches from its source. A source that
//   goes first lets the record go and clears its source slot. The source reaches the
//   node only while the node lives (a weak handle), so a dead node whose finalizer has
//   yet to run is left alone, and the record touches no collected object as it goes.

#include <cstdint>

#include "media/stream/OwnedStreamViewer.h"

namespace coreplayer {

struct DecodedFrame;
struct SObject;

class VideoDisplayRecord {
public:
    static constexpr uint8_t kSmoothing = 0x01;
    static constexpr uint8_t kDeblockingMask = 0x0E;
    static constexpr int kDeblockingShift = 1;
    static constexpr int32_t kMaxDeblocking = 7;

    VideoDisplayRecord(SObject& node, uint8_t settings);
    ~VideoDisplayRecord();
    VideoDisplayRecord(const VideoDisplayRecord&) = delete;
    VideoDisplayRecord& operator=(const VideoDisplayRecord&) = delete;

    // The record of a video node, made with its settings from the character when missing;
    // null for a node of another kind or when memory runs out.
    static VideoDisplayRecord* ensureFor(SObject& node);

    uint8_t settings() const { return m_settings; }
    bool smoothing() const { return m_settings & kSmoothing; }
    void clearSmoothing() { m_settings &= uint8_t(~kSmoothing); }
    int32_t deblocking() const { return (m_settings & kDeblockingMask) >> kDeblockingShift; }
    // Clamped to 0..7.
    void setDeblocking(int32_t level);

    const VideoSource* source() const { return m_source; }
    bool sourceIsStream() const { return m_sourceIsStream; }
    // Detaches the current source and attaches `source` (a stream when `isStream`), which
    // shows only in this video when `exclusive`; nothing when it is the current one.
    void attach(VideoSource& source, bool isStream, bool exclusive);
    void detach();

    int32_t frameWidth() const;
    int32_t frameHeight() const;
    // The frame surface loses its picture until the source's next one; the node is
    // marked changed.
    void clear();

    // ----- what the source's viewer passes on while the node lives
    void showStreamFrame(const DecodedFrame& frame);
    void showCameraPicture(const uint32_t* pixels, int32_t width, int32_t height);
    void clearStreamImage();
    uint32_t streamVideoFlags() const { return m_settings; }

private:
    void markChanged();

    SObject& m_node;
    uint8_t m_settings;
    bool m_sourceIsStream = false;
    uint32_t m_streamWidth = 0;
    uint32_t m_streamHeight = 0;
    // Cleared by the source when it lets the viewer go.
    VideoSource* m_source = nullptr;
    OwnedStreamViewer<VideoDisplayRecord> m_viewer{*this, true};
};

}  // namespace coreplayer
