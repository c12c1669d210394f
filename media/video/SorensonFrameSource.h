#pragma once
// The frame source of embedded Sorenson Spark video (DefineVideoStream codec 2): one
// Spark decoder, made at 320 x 240 and made again at the size of a picture that
// differs, decoding straight into the display object's 32-bit frame bitmap. The
// deblocking filter follows the video character's flag byte (bits 1-3: 0 leaves it to
// each picture's header, 1 turns it off, 2-7 turn it on). It holds the shared inverse
// quantisation table while it lives and gives up the shared code trees when the heap
// runs out of memory.

#include <cstdint>
#include <string>

#include "base/memory/OOMListener.h"
#include "media/video/VideoFrameSource.h"

namespace Zunder {
class GCHeap;
}

namespace coreplayer {

class SparkDecoder;

class SorensonFrameSource final : public VideoFrameSource, public Zunder::OOMListener {
public:
    static constexpr int32_t kInitialWidth = 320, kInitialHeight = 240;

    SorensonFrameSource(std::atomic<int32_t>* runningVideos, Zunder::BackgroundThreadManager* threads);

    uint32_t layerCodec(int32_t layer) const override;
    bool decodeFrame(VideoFrameTarget* target, const uint8_t* data, uint32_t length) override;
    bool checkFrameHeader(const uint8_t* data, uint32_t length) override;
    bool isKeyFrame(const uint8_t* data, uint32_t length) override;
    const SoftwareVideoHandle* currentPicture() const override;
    bool getDescription(std::string& description) const override;
    void memoryStatusChange(Zunder::MemoryStatus oldStatus, Zunder::MemoryStatus newStatus) override;

    // The Spark deblocking mode of a character flag byte: 0 as the header asks, 1 off,
    // 2 on.
    static uint32_t deblockingOption(uint8_t videoFlags);

private:
    ~SorensonFrameSource() override;

    SparkDecoder* m_core = nullptr;
    Zunder::GCHeap* m_heap = nullptr;
};

}  // namespace coreplayer
