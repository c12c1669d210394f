#include "media/video/SorensonStreamDecoder.h"

#include "base/memory/GCHeap.h"
#include "media/stream/MediaMarker.h"
#include "media/video/codec/CodeTree.h"
#include "media/video/codec/QuantTables.h"
#include "media/video/codec/SparkDecoder.h"

namespace coreplayer {

SorensonStreamDecoder::SorensonStreamDecoder(CorePlayer* player) : SoftwareVideoDecoder(player) {
    acquireDequantTable();
    m_heap = Zunder::GCHeap::instance();
    if (m_heap) m_heap->addOOMListener(this);
}

SorensonStreamDecoder::~SorensonStreamDecoder() {
    if (m_heap) m_heap->removeOOMListener(this);
    SparkDecoder::destroy(m_core);
    releaseDequantTable();
}

bool SorensonStreamDecoder::getDescription(std::string& description) {
    description = "Software,Sorenson,Sorenson,,";
    return true;
}

void SorensonStreamDecoder::memoryStatusChange(Zunder::MemoryStatus, Zunder::MemoryStatus newStatus) {
    if (newStatus != Zunder::MemoryStatus::kAbort) return;
    while (releaseDecoderCodeTrees() > 0) {
    }
}

bool SorensonStreamDecoder::acceptsCodec() {
    if (m_config.videoCodec != VideoCodec::kSorenson) return false;
    int32_t width = int32_t(m_config.widthHint), height = int32_t(m_config.heightHint);
    if (width == 0 || height == 0) width = 320, height = 240;
    SparkDecoder::destroy(m_core);
    m_core = SparkDecoder::create(width, height);
    return true;
}

bool SorensonStreamDecoder::decodeInto(const MediaMarker& marker, DecodedFrame& frame) {
    const uint32_t size = marker.payloadSize();
    const uint8_t* payload = marker.payload() + marker.payloadOffset();
    if (size == 0 || payload[0] < 16 || !m_core) return false;
    const uint32_t deblocking = m_videoFlags & 14;
    const SparkDecoder::Option option{8, deblocking == 2 ? 1u : (deblocking ? 2u : 0u)};
    if (m_core->setOption(option) != SparkResult::kSuccess) return false;
    const uint8_t* data = payload + 1;
    const uint32_t length = size - 1;
    int32_t result = m_core->decode(data, length);
    if (result == SparkResult::kSizeChanged) {
        int32_t width = 0, height = 0;
        m_core->parseHeader(data, length, nullptr, &width, &height);
        SparkDecoder::destroy(m_core);
        m_core = nullptr;
        if (width > kMaximumSide || height > kMaximumSide) return false;
        m_core = SparkDecoder::create(width, height);
        if (!m_core || m_core->setOption(option) != SparkResult::kSuccess) return false;
        result = m_core->decode(data, length);
    }
    if (result != SparkResult::kSuccess) return false;
    if (beforeSkipTime(marker)) return false;
    writeFrameOutput(frame, *m_core, 0, 0);
    frame.width = uint32_t(m_core->width);
    frame.height = uint32_t(m_core->height);
    frame.timestamp = marker.timestamp();
    countFrame();
    return true;
}

}  // namespace coreplayer
