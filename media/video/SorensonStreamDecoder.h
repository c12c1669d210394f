#pragma once
// The software decoder of Sorenson Spark video (FLV codec 2). It holds the shared
// inverse quantisation table while it lives and one Spark decoder for the stream's
// current picture size: a picture of another size replaces the decoder and is decoded
// again by the new one. When the heap runs out of memory it gives up the shared code
// trees, which the next decoder creation builds again.

#include <cstdint>

#include "base/memory/OOMListener.h"
#include "media/video/SoftwareVideoDecoder.h"

namespace Zunder {
class GCHeap;
}

namespace coreplayer {

class SparkDecoder;

class SorensonStreamDecoder final : public SoftwareVideoDecoder, public Zunder::OOMListener {
public:
    // The largest picture side a stream may switch to.
    static constexpr int32_t kMaximumSide = 32766;

    explicit SorensonStreamDecoder(CorePlayer* player);
    bool getDescription(std::string& description) override;
    void memoryStatusChange(Zunder::MemoryStatus oldStatus, Zunder::MemoryStatus newStatus) override;
    SparkDecoder* core() const { return m_core; }

protected:
    ~SorensonStreamDecoder() override;
    bool decodeInto(const MediaMarker& marker, DecodedFrame& frame) override;
    bool acceptsCodec() override;

private:
    SparkDecoder* m_core = nullptr;
    Zunder::GCHeap* m_heap = nullptr;
};

}  // namespace coreplayer
