#pragma once
// The Sorenson Spark video decoder: H.263 baseline pictures with a short picture
// header of their own, I, P and disposable P pictures, and two escape formats for
// coefficients. A core decodes pictures of one size into two frames that take turns
// as the picture being decoded and the reference; a disposable picture never becomes
// the reference. Every frame plane has a 16-pixel border, which each P picture fills by
// repeating the reference's edge pixels, so that motion compensation never clips a
// coordinate: any vector in range stays inside the border.
//
// The optional deblocking filter works on the delivered picture only: a filtered I or
// P picture is delivered in the other frame, the unfiltered one staying the reference.

#include <cstdint>
#include <memory>

#include "media/video/codec/CodeTree.h"
#include "media/video/codec/CodecBitstream.h"
#include "media/video/codec/YuvRgbConverter.h"

namespace coreplayer {

namespace SparkResult {
constexpr int32_t kSuccess = 0, kCreationFailed = 1, kDataExhausted = 4, kInvalidData = 12,
                  kBadOptionRecord = 16, kSizeChanged = 30, kBadMacroblock = 44, kNoCore = 49;
}

struct SparkPictureHeader {
    uint32_t version = 0;
    uint32_t pictureType = 0;  // 0 I, 1 P, 2 disposable P, 3 no macroblock data
    int32_t width = 0;
    int32_t height = 0;
    bool deblocking = false;
    int32_t quantiser = 0;
};

class SparkDecoderCore {
public:
    // A core for pictures of this size; null (with `result` 1) when the size is below 1
    // or memory runs out.
    static std::unique_ptr<SparkDecoderCore> create(int32_t width, int32_t height, int32_t* result = nullptr);
    ~SparkDecoderCore();

    // Decodes one compressed picture; on success gives the delivered frame's planes and
    // its two strides. Nothing is written on failure.
    int32_t decodePicture(const uint8_t* data, uint32_t length, PlaneTable& planes, uint32_t& lumaStride,
                          uint32_t& chromaStride);
    // Start code, version and header of a picture: 0, 4 or 12.
    int32_t readPictureHeader(const uint8_t* data, uint32_t length, SparkPictureHeader& header);

    void setDeblockingMode(uint32_t mode) { m_deblockingMode = mode; }
    uint32_t deblockingMode() const { return m_deblockingMode; }
    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }

private:
    struct Frame {
        uint8_t* planes[3] = {};  // first visible pixel of Y, U, V
    };
    struct Vector {
        int32_t x = 0, y = 0;
    };

    SparkDecoderCore() = default;
    int32_t readHeaderFields(SparkPictureHeader& header);
    void decodeIntraPicture(int32_t quantiser);
    int32_t decodeInterPicture(int32_t quantiser);
    void decodeIntraMacroblock(uint32_t column, uint32_t row, int32_t mcbpc, int32_t cbpy, int32_t quantiser);
    void decodeIntraBlock(uint8_t* pixels, uint32_t stride, bool coded, int32_t quantiser);
    // The raster index and the last scan position of the events read, or false on an
    // error.
    bool readBlockCoefficients(int32_t* coefficients, uint32_t firstPosition, int32_t quantiser,
                               uint32_t& lastPosition);
    bool readCoefficient(bool& last, uint32_t& run, int32_t& level);
    void decodeInterBlock(int16_t* residual, uint32_t stride, int32_t quantiser);
    void decodeMotionVectors(uint32_t column, uint32_t row, bool fourVectors);
    Vector predictVector(uint32_t column, uint32_t row, uint32_t block) const;
    Vector neighbourVector(int32_t column, int32_t row, uint32_t slot) const;
    void reconstructInter(uint32_t column, uint32_t row, uint32_t codedBlocks, bool fourVectors);
    void copyMacroblock(uint32_t column, uint32_t row);
    void extendBorders(const Frame& frame);
    void deblockPicture(const Frame& current, const Frame& output);

    uint32_t m_paddedWidth = 0, m_paddedHeight = 0;
    uint32_t m_columns = 0, m_rows = 0;
    uint32_t m_macroblockCount = 0;
    CodecBitstream m_reader;
    int32_t m_width = 0, m_height = 0;
    std::unique_ptr<int16_t[]> m_types;
    std::unique_ptr<int32_t[]> m_quantisers;
    std::unique_ptr<Vector[]> m_vectors;  // four per macroblock
    uint32_t m_currentFrame = 0;
    Frame m_frames[2];
    uint8_t* m_blocks[2][3] = {};  // the aligned allocations behind the planes
    uint32_t m_lumaStride = 0, m_chromaStride = 0;
    uint32_t m_deblockingMode = 0;
    int16_t m_residual[384] = {};
    uint32_t m_version = 0;
    const int16_t* m_dequant = nullptr;
    std::shared_ptr<const SparkCodeTrees> m_trees;
};

// The decoder handle: a core, its converter and the planes of the last delivered
// picture. A handle whose core could not be made answers `kNoCore`.
class SparkDecoder : public SoftwareVideoHandle {
public:
    static SparkDecoder* create(int32_t width, int32_t height);
    static void destroy(SparkDecoder* decoder);

    // Decodes, then converts into `dest` when one is given and the decode succeeded.
    int32_t decode(const uint8_t* data, uint32_t length, const PixelBufferDesc* dest = nullptr);
    int32_t parseHeader(const uint8_t* data, uint32_t length, uint32_t* pictureType, int32_t* width,
                        int32_t* height);
    struct Option {
        uint32_t size = 8;
        uint32_t value = 0;
    };
    int32_t setOption(const Option& option);
    SparkDecoderCore* core() const { return m_core.get(); }

private:
    SparkDecoder() = default;
    ~SparkDecoder();

    std::unique_ptr<SparkDecoderCore> m_core;
};

}  // namespace coreplayer
