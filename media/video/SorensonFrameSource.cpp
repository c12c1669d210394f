#include "media/video/SorensonFrameSource.h"

#include "base/memory/GCHeap.h"
#include "media/video/MediaDecoder.h"
#include "media/video/codec/CodeTree.h"
#include "media/video/codec/QuantTables.h"
#include "media/video/codec/SparkDecoder.h"
#include "render/bitmaps/SBitmapCore.h"

namespace coreplayer {

SorensonFrameSource::SorensonFrameSource(std::atomic<int32_t>* runningVideos,
                                         Zunder::BackgroundThreadManager* threads)
    : VideoFrameSource(runningVideos, threads) {
    m_heap = Zunder::GCHeap::instance();
    if (m_heap) m_heap->addOOMListener(this);
    acquireDequantTable();
    m_core = SparkDecoder::create(kInitialWidth, kInitialHeight);
    resetColourMatrix();
}

SorensonFrameSource::~SorensonFrameSource() {
    SparkDecoder::destroy(m_core);
    releaseDequantTable();
    if (m_heap) m_heap->removeOOMListener(this);
}

uint32_t SorensonFrameSource::layerCodec(int32_t layer) const {
    return layer == 0 ? VideoCodec::kSorenson : 0xFFFFFFFFu;
}

uint32_t SorensonFrameSource::deblockingOption(uint8_t videoFlags) {
    const uint32_t field = videoFlags & 14u;
    return field == 2 ? 1u : field ? 2u : 0u;
}

bool SorensonFrameSource::decodeFrame(VideoFrameTarget* target, const uint8_t* data, uint32_t length) {
    if (!m_core || !data || length == 0) return false;
    SparkDecoder::Option option{8, target ? deblockingOption(target->videoFlags()) : 0u};
    if (m_core->setOption(option) != SparkResult::kSuccess) return false;
    for (;;) {
        int32_t width = 0, height = 0;
        if (m_core->parseHeader(data, length, nullptr, &width, &height) != SparkResult::kSuccess)
            return false;
        render::SBitmapCore* bitmap =
            target ? prepareOutput(*target, width, height, false, render::SBitmapCore::kARGB32) : nullptr;
        int32_t result;
        if (bitmap) {
            LockedBitmapPixels pixels(*bitmap);
            result = m_core->decode(data, length, pixels.desc());
        } else {
            result = m_core->decode(data, length);
        }
        if (result == SparkResult::kSizeChanged) {
            SparkDecoder::destroy(m_core);
            m_core = nullptr;
            if (width > kMaxSide - 1 || height >= kMaxSide) return false;
            m_core = SparkDecoder::create(width, height);
            if (!m_core || m_core->setOption(option) != SparkResult::kSuccess) return false;
            continue;
        }
        if (result != SparkResult::kSuccess) return false;
        countFrame();
        return true;
    }
}

bool SorensonFrameSource::checkFrameHeader(const uint8_t* data, uint32_t length) {
    if (!m_core) return true;
    int32_t width = 0, height = 0;
    return m_core->parseHeader(data, length, nullptr, &width, &height) == SparkResult::kSuccess;
}

bool SorensonFrameSource::isKeyFrame(const uint8_t* data, uint32_t length) {
    if (!m_core) return false;
    uint32_t type = 0;
    int32_t width = 0, height = 0;
    return m_core->parseHeader(data, length, &type, &width, &height) == SparkResult::kSuccess && type == 0;
}

const SoftwareVideoHandle* SorensonFrameSource::currentPicture() const {
    return m_core;
}

bool SorensonFrameSource::getDescription(std::string& description) const {
    description = "Software,Sorenson,Sorenson,,";
    return true;
}

void SorensonFrameSource::memoryStatusChange(Zunder::MemoryStatus, Zunder::MemoryStatus newStatus) {
    if (newStatus != Zunder::MemoryStatus::kAbort) return;
    while (releaseDecoderCodeTrees() > 0) {
    }
}

}  // namespace coreplayer
